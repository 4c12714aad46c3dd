// "Global Options" through its real widgets: every control writes its key to
// "Zavo.ini", the conversions and enable rules of the pages, the keys left
// without a control, and OK taking effect in the main window at once.
#include "ui/options_sheet.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>

#include "ui/main_window.h"
#include "ui/settings_test_util.h"

namespace rorur {
namespace {

using testing_support::ControlAs;
using testing_support::ControlOf;
using testing_support::SetControl;

// The values are tab positions handed to Page() and BuiltPage(), so their order must match the
// titles listed in CaptionAndPages. kOther, for example, is 5, the sixth tab. A page inserted in
// the middle needs its entry at the same place here.
enum OptionsPage { kRecv, kSend, kReply, kCheck, kDialUp, kOther, kDisplay, kPrograms, kAdvanced };

// The sheets work on settings_: accept() puts the values of the controls into it, and Stored()
// takes it from there to disk. The parameterised fixtures below derive from this class, so each of
// their rows starts with default settings and an empty folder.
class OptionsSheetTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("rorur-options-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Saves settings_ itself before it reads the key back, so the value has passed through both
    // steps, from control to Settings and from Settings to the file. It overwrites the profile in
    // dir_, and it shows a control's value only after the sheet was accepted.
    QString Stored(const QString& key) {
        MailBoxTable table;
        EXPECT_TRUE(SettingsSave(dir_, settings_, table, {}, false));
        return testing_support::StoredValue(dir_, u"GENERAL", key);
    }

    std::filesystem::path dir_;
    Settings settings_;
};

// One control with the text to enter and the text expected in the file. The two differ where a
// page or the file converts the value.
struct OptionCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* name;
    int page;
    // Used twice: to find the control on its page and to look up the value in the GENERAL section.
    const char* key;
    // Given as text whatever the kind of control: "1" or "0" for a check box, the visible entry
    // for a choice.
    const char* input;
    // The raw text in the file. "Base64" is stored as 2, an empty line count as 0, and a line
    // break in a reply header as a backslash followed by n.
    const char* stored;
};

// An input equal to the default would prove little, since the key would read the same if the
// control were ignored. Keys that appear in the file without a control belong in
// kGeneralKeysWithoutControl instead.
const OptionCase kOptionCases[] = {
    {"LinesToDownload", kRecv, "ListGetLine", "25", "25"},
    {"LinesNotANumber", kRecv, "ListGetLine", "", "0"},
    {"DownloadEntireBody", kRecv, "ListDownload", "1", "1"},
    {"IncludeHeaderLines", kRecv, "ShowHeader", "1", "1"},
    {"WordWrapAt", kSend, "WordBreakSize", "72", "72"},
    {"QuotedLinesDoNotWrap", kSend, "QuotationBreak", "0", "0"},
    {"SendMessageId", kSend, "SendMessageId", "0", "0"},
    {"SendDate", kSend, "SendDate", "0", "0"},
    {"ShowOutbox", kSend, "SelectSendBox", "0", "0"},
    {"AutoMarkSend", kSend, "AutoMarkSend", "1", "1"},
    {"QuoteOriginal", kReply, "AutoQuotation", "0", "0"},
    {"QuotationChar", kReply, "QuotationChar", "| ", "| "},
    {"ReplyHeader", kReply, "ReHeader", "On %d %f wrote:\n", "On %d %f wrote:\\n"},
    {"ReplyPrefix", kReply, "ReSubject", "AW: ", "AW: "},
    {"ForwardPrefix", kReply, "FwdSubject", "WG: ", "WG: "},
    {"NewMailMessage", kCheck, "ShowNewMailMessage", "0", "0"},
    {"NoMailMessage", kCheck, "ShowNoMailMessage", "1", "1"},
    {"NewMailToFront", kCheck, "ActiveNewMailMessage", "0", "0"},
    {"Sound", kCheck, "NewMailSound", "0", "0"},
    {"SoundFile", kCheck, "NewMailSoundFile", "/usr/share/sounds/new.oga", "/usr/share/sounds/new.oga"},
    {"AutoCheck", kCheck, "AutoCheck", "1", "1"},
    {"AutoCheckMinutesDisabled", kCheck, "AutoCheckTime", "3", "10"},  // disabled while Auto Check is off
    {"CheckOnStart", kCheck, "StartCheck", "1", "1"},
    {"CheckAfterUpdate", kCheck, "CheckAfterUpdate", "1", "1"},
    {"IgnoreReceiveError", kCheck, "SocIgnoreError", "1", "1"},
    {"IgnoreSendError", kCheck, "SendIgnoreError", "1", "1"},
    {"ForceConnection", kDialUp, "RasCon", "0", "0"},
    {"DisconnectOnExit", kDialUp, "RasCheckEndDisCon", "0", "0"},
    {"DisconnectWhenEnding", kDialUp, "RasEndDisCon", "0", "0"},
    {"AutoCheckIfConnected", kDialUp, "RasNoCheck", "0", "0"},
    {"DialUpPause", kDialUp, "RasWaitSec", "12", "12"},
    {"LanOnly", kDialUp, "EnableLAN", "1", "1"},
    {"TrayIcon", kOther, "ShowTrayIcon", "0", "0"},
    {"ScanAllAccounts", kOther, "MoveAllMailBox", "0", "0"},
    {"ExpertMode", kOther, "ExpertMode", "1", "1"},
    {"DateFormat", kDisplay, "DateFormat", "yyyy-MM-dd", "yyyy-MM-dd"},
    {"TimeFormat", kDisplay, "TimeFormat", "h:mm tt", "h:mm tt"},
    {"TimeZone", kDisplay, "TimeZone", "+0100", "+0100"},
    {"SelectFirst", kDisplay, "LvDefSelectPos", "the first mail", "0"},
    {"RecvScroll", kDisplay, "RecvScroll", "0", "0"},
    {"AskBeforeSavebox", kDisplay, "SaveMsg", "0", "0"},
    {"StartHidden", kDisplay, "StartHide", "1", "1"},
    {"MinimiseHides", kDisplay, "MinsizeHide", "1", "1"},
    {"Viewer", kPrograms, "ViewApp", "/usr/bin/less", "/usr/bin/less"},
    {"ViewerCommandLine", kPrograms, "ViewAppCmdLine", "-f %1", "-f %1"},
    {"ViewerSuffix", kPrograms, "ViewFileSuffix", "eml", "eml"},
    {"ViewerHeader", kPrograms, "ViewFileHeader", "From: %f\n\n", "From: %f\\n\\n"},
    {"ViewerByDefault", kPrograms, "DefViewApp", "1", "1"},
    {"ViewerCloses", kPrograms, "ViewAppClose", "1", "1"},
    {"Editor", kPrograms, "EditApp", "/usr/bin/gedit", "/usr/bin/gedit"},
    {"EditorCommandLine", kPrograms, "EditAppCmdLine", "--wait", "--wait"},
    {"EditorSuffix", kPrograms, "EditFileSuffix", "eml", "eml"},
    {"EditorByDefault", kPrograms, "DefEditApp", "1", "1"},
    {"LinkProgram", kPrograms, "URLApp", "firefox", "firefox"},
    {"Timeout", kAdvanced, "TimeoutInterval", "5", "5"},
    {"LargestMessage", kAdvanced, "MaxMessageSize", "20", "20"},
    {"Helo", kAdvanced, "SendHelo", "laptop.example.org", "laptop.example.org"},
    {"Ehlo", kAdvanced, "ESMTP", "1", "1"},
    {"AddressCache", kAdvanced, "IPCache", "0", "0"},
    {"PopBeforeSmtpLoginOnly", kAdvanced, "PopBeforeSmtpIsLoginOnly", "0", "0"},
    {"PopBeforeSmtpWait", kAdvanced, "PopBeforeSmtpWait", "500", "500"},
    {"SocketLog", kAdvanced, "SocLog", "1", "1"},
    {"HeadCharset", kAdvanced, "HeadCharset", "UTF-8", "UTF-8"},
    {"HeadEncoding", kAdvanced, "HeadEncoding", "Base64", "2"},
    {"BodyCharset", kAdvanced, "BodyCharset", "UTF-8", "UTF-8"},
    {"BodyEncoding", kAdvanced, "BodyEncoding", "8bit", "1"},
    {"AutoSave", kAdvanced, "AutoSave", "0", "0"},
    {"StartAfresh", kAdvanced, "StartInit", "1", "1"},
};

class OptionFieldTest : public OptionsSheetTest, public testing::WithParamInterface<OptionCase> {};

TEST_P(OptionFieldTest, ControlWritesItsKey) {
    const OptionCase& c = GetParam();
    auto sheet = MakeGlobalOptionsSheet(settings_, nullptr);
    QWidget* control = ControlOf(sheet->Page(c.page), QString::fromLatin1(c.key));
    // A disabled control is left alone, as a user could not change it either.
    // AutoCheckMinutesDisabled relies on this: Auto Check is off, so the 3 is not entered and the
    // file keeps 10.
    if (control->isEnabled()) {
        ASSERT_TRUE(SetControl(control, QString::fromUtf8(c.input)));
    }
    // Has to come before Stored(), because the entered value reaches settings_ through accept().
    sheet->accept();
    EXPECT_EQ(Stored(QString::fromLatin1(c.key)).toStdString(), c.stored);
}

// The generator puts the row's name into the test's name, as in
// Fields/OptionFieldTest.ControlWritesItsKey/LinesToDownload, so that one row can be run by
// itself.
INSTANTIATE_TEST_SUITE_P(Fields, OptionFieldTest, testing::ValuesIn(kOptionCases),
                         [](const testing::TestParamInfo<OptionCase>& row) { return std::string(row.param.name); });

// The GENERAL keys that no control sets: the data folder, the platform font
// character sets, values kept only to be written back, the list's style bits
// and column widths (taken from the list), the view and edit windows' menu
// toggles and the find dialog's choices, the line-break characters, the
// attachment name encoding, the end-of-run sound and close-to-tray (left
// unchanged by the pages), the after-check update, and the counts.
const std::set<std::string> kGeneralKeysWithoutControl = {
    "DataFileDir",
    "FontCharset",
    "LvFontCharset",
    "TrayIconToggle",
    "StartPass",
    "ShowPass",
    "pw",
    "ViewClose",
    "LvThreadView",
    "LvStyle",
    "LvStyleEx",
    "LvColSize-0",
    "LvColSize-1",
    "LvColSize-2",
    "LvColSize-3",
    "AddColSize-0",
    "AddColSize-1",
    "WordBreakFlag",
    "EditWordBreakFlag",
    "ViewShowDate",
    "PreferPlainText",  // the view window's View menu
    "MatchCase",
    "AllFind",
    "SubjectFind",
    "Bura",
    "Oida",
    "sBura",
    "sOida",
    "EncodeType",
    "ExecEndSound",
    "ExecEndSoundFile",
    "CloseHide",
    "CheckEndExec",
    "CheckEndExecNoDelMsg",
    "RasInfoCnt",
    "MailBoxCnt",
};

// Compares the keys in the file with the keys of the controls in both directions. A new GENERAL
// key fails here until it gets a control or an entry in the list, and a control whose key is not
// written fails in the last loop.
TEST_F(OptionsSheetTest, EveryGeneralKeyIsReachedOrListed) {
    // Without this the key would be missing from the file, and the last loop would report its
    // control as having no GENERAL key.
    settings_.MaxMessageSize = 50;  // written once it differs from the default
    MailBoxTable table;
    ASSERT_TRUE(SettingsSave(dir_, settings_, table, {}, false));
    const std::set<std::string> stored = testing_support::SectionKeys(dir_, u"GENERAL");
    auto sheet = MakeGlobalOptionsSheet(settings_, nullptr);
    std::set<std::string> reached = testing_support::SheetKeys(*sheet);
    // A font chooser goes by the key of the font's name but sets the size as well, so the two size
    // keys are added by hand.
    reached.insert("LvFontSize");  // with LvFontName
    reached.insert("FontSize");    // with FontName
    std::set<std::string> without;
    for (const std::string& key : stored)
        if (!reached.count(key)) without.insert(key);
    // The sets must be equal, so an entry also fails here once its key has gained a control or is
    // no longer written.
    EXPECT_EQ(without, kGeneralKeysWithoutControl);
    for (const std::string& key : reached) EXPECT_TRUE(stored.count(key)) << key << " is not a GENERAL key";
}

TEST_F(OptionsSheetTest, CaptionAndPages) {
    auto sheet = MakeGlobalOptionsSheet(settings_, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Global Options"));
    QStringList titles;
    // Reads the titles in tab order, which ties the values of OptionsPage to the pages they stand
    // for.
    for (int i = 0; i < sheet->Tabs()->count(); ++i) titles << sheet->Tabs()->tabText(i);
    EXPECT_EQ(titles,
              QStringList({"Recv", "Send", "Reply", "Check", "Dial-up", "Other", "Display", "Programs", "Advanced"}));
}

TEST_F(OptionsSheetTest, CheckBoxesSayWhatTheyDoOnTheDesktop) {
    auto sheet = MakeGlobalOptionsSheet(settings_, nullptr);
    struct Label {
        int page;
        const char* key;
        const char* text;
    };
    const Label kLabels[] = {
        {kOther, "ShowTrayIcon", "Show tray icon"},
        {kCheck, "SocIgnoreError", "Ignore receive error"},
        {kCheck, "SendIgnoreError", "Ignore send error"},
    };
    for (const Label& l : kLabels)
        EXPECT_EQ(ControlAs<QCheckBox>(sheet->Page(l.page), QString::fromLatin1(l.key))->text(),
                  QString::fromLatin1(l.text));
}

// A page is built when it is first asked for, and accept() stores only pages that were built. Here
// just the Recv page exists, so the word wrap value set below must come through OK untouched.
TEST_F(OptionsSheetTest, PagesNeverShownChangeNothing) {
    settings_.WordBreakSize = 0;  // the Send page would store it as typed
    auto sheet = MakeGlobalOptionsSheet(settings_, nullptr);
    SetControl(ControlOf(sheet->Page(kRecv), QStringLiteral("ShowHeader")), QStringLiteral("1"));
    sheet->accept();
    EXPECT_TRUE(settings_.keepHeader);
    EXPECT_EQ(settings_.WordBreakSize, 0);
    // Starts with the box ticked by the first sheet and clears it. After reject() keepHeader must
    // still be true, so the control may not write to the settings before OK.
    auto cancelled = MakeGlobalOptionsSheet(settings_, nullptr);
    SetControl(ControlOf(cancelled->Page(kRecv), QStringLiteral("ShowHeader")), QStringLiteral("0"));
    cancelled->reject();
    EXPECT_TRUE(settings_.keepHeader);
}

TEST_F(OptionsSheetTest, KeepsItsSizeAsEveryPageIsVisited) {
    auto sheet = MakeGlobalOptionsSheet(settings_, nullptr);
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    // Taken once the window is on screen, when the layout has settled; the later sizes are
    // compared with this one.
    const QSize first = sheet->size();
    // BuiltPage() reports a page without creating it, unlike Page(), so it can tell whether the
    // page exists yet.
    EXPECT_EQ(sheet->BuiltPage(kAdvanced), nullptr);  // measured, not built
    for (int index = 0; index < sheet->PageCount(); ++index) {
        // Selecting the tab builds its page. The pending events are handled next, so that any
        // resize this causes has happened before the size is compared.
        sheet->Tabs()->setCurrentIndex(index);
        QCoreApplication::processEvents();
        EXPECT_EQ(sheet->size(), first) << sheet->Tabs()->tabText(index).toStdString();
        const SettingsPage* page = sheet->BuiltPage(index);
        ASSERT_NE(page, nullptr);
        // A constant sheet size is not enough: a page lower than its minimum hint would have its
        // controls squeezed or cut off.
        EXPECT_GE(page->height(), page->minimumSizeHint().height()) << sheet->Tabs()->tabText(index).toStdString();
    }
}

// The rules work on the controls while the sheet is open, without OK. Downloading the entire body
// makes the line count pointless, the minutes need Auto Check, and the sound file needs the sound.
// The checks before each change rely on the defaults: entire body off, Auto Check off, sound on.
TEST_F(OptionsSheetTest, EnableRules) {
    auto sheet = MakeGlobalOptionsSheet(settings_, nullptr);
    SettingsPage* recv = sheet->Page(kRecv);
    QWidget* lines = ControlOf(recv, QStringLiteral("ListGetLine"));
    EXPECT_TRUE(lines->isEnabled());
    SetControl(ControlOf(recv, QStringLiteral("ListDownload")), QStringLiteral("1"));
    EXPECT_FALSE(lines->isEnabled());
    SettingsPage* check = sheet->Page(kCheck);
    QWidget* minutes = ControlOf(check, QStringLiteral("AutoCheckTime"));
    EXPECT_FALSE(minutes->isEnabled());
    SetControl(ControlOf(check, QStringLiteral("AutoCheck")), QStringLiteral("1"));
    EXPECT_TRUE(minutes->isEnabled());
    QWidget* soundFile = ControlOf(check, QStringLiteral("NewMailSoundFile"));
    EXPECT_TRUE(soundFile->isEnabled());
    SetControl(ControlOf(check, QStringLiteral("NewMailSound")), QStringLiteral("0"));
    EXPECT_FALSE(soundFile->isEnabled());
}

TEST_F(OptionsSheetTest, SaveModeTakesTheCheckedRadio) {
    auto sheet = MakeGlobalOptionsSheet(settings_, nullptr);
    auto* group = ControlAs<QGroupBox>(sheet->Page(kRecv), QStringLiteral("ListSaveMode"));
    // The children come in the order they were created, and the checks below tie index 1 and 2 to
    // their meaning before index 1 is used.
    const QList<QRadioButton*> radios = group->findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 3);
    EXPECT_TRUE(radios[2]->isChecked());  // "Header and body are saved" by default
    EXPECT_EQ(radios[1]->text(), QStringLiteral("Only header is saved"));
    // Radio buttons in one group exclude each other, so this also clears the default, radios[2].
    radios[1]->setChecked(true);
    sheet->accept();
    EXPECT_EQ(settings_.ListSaveMode, kSaveHeaderOnly);
}

// A sort order and how the Other page shows it. A negative value is the same column in reverse, so
// -SORT_SIZE is shown as "Size" with the reverse box ticked.
struct SortCase {
    const char* name;
    // Set before the sheet is built. It may be an order that the page has no radio for.
    int before;
    const char* column;  // the radio shown checked, "" for none
    bool reverse;
    // What OK leaves in the settings when no control is touched. It differs from the first value
    // where the page cannot show that value.
    int after;  // confirmed unchanged
};

class SortOrderTest : public OptionsSheetTest, public testing::WithParamInterface<SortCase> {};

TEST_P(SortOrderTest, ShownAndStored) {
    const SortCase& c = GetParam();
    settings_.LvSortItem = c.before;
    auto sheet = MakeGlobalOptionsSheet(settings_, nullptr);
    auto* column = ControlAs<QGroupBox>(sheet->Page(kOther), QStringLiteral("LvSortItem"));
    // Stays null when no radio is checked. Qt treats null and empty strings as equal, so this
    // matches a column of "".
    QString checked;
    for (QRadioButton* r : column->findChildren<QRadioButton*>())
        if (r->isChecked()) checked = r->text();
    EXPECT_EQ(checked, QString::fromLatin1(c.column));
    // The reverse box sits in the same group as the radios and is checked apart from them: it
    // stays ticked even when no radio fits.
    EXPECT_EQ(column->findChild<QCheckBox*>()->isChecked(), c.reverse);
    sheet->accept();
    EXPECT_EQ(settings_.LvSortItem, c.after);
}

// The first two rows come through unchanged. The icon and thread orders have no radio, so OK
// replaces them with SORT_FROM but keeps the direction: -SORT_ICON becomes -SORT_FROM, and
// SORT_THREAD becomes SORT_FROM.
const SortCase kSortCases[] = {
    {"Date", SORT_DATE, "Date", false, SORT_DATE},
    {"SizeReversed", -SORT_SIZE, "Size", true, -SORT_SIZE},
    {"ReverseIconOrder", -SORT_ICON, "", true, -SORT_FROM},
    {"ThreadOrder", SORT_THREAD, "", false, SORT_FROM},
};
INSTANTIATE_TEST_SUITE_P(Cases, SortOrderTest, testing::ValuesIn(kSortCases),
                         [](const testing::TestParamInfo<SortCase>& row) { return std::string(row.param.name); });

TEST_F(OptionsSheetTest, AutoSortRadios) {
    // The settings carry over from round to round: the second starts from None and the third from
    // Savebox, so in both the radio has to change something.
    for (const auto& [radio, value] : {std::pair{"As server", AutoSort::None}, std::pair{"SaveBox", AutoSort::Savebox},
                                       std::pair{"All", AutoSort::All}}) {
        auto sheet = MakeGlobalOptionsSheet(settings_, nullptr);
        auto* group = ControlAs<QGroupBox>(sheet->Page(kOther), QStringLiteral("LvAutoSort"));
        for (QRadioButton* r : group->findChildren<QRadioButton*>())
            if (r->text() == QLatin1String(radio)) r->setChecked(true);
        sheet->accept();
        EXPECT_EQ(settings_.LvAutoSort, value) << radio;
    }
}

TEST_F(OptionsSheetTest, FontsAndTheDatePreview) {
    auto sheet = MakeGlobalOptionsSheet(settings_, nullptr);
    SettingsPage* display = sheet->Page(kDisplay);
    // One chooser, found by the key of the name, sets both LvFontName and LvFontSize.
    ControlAs<FontChooser>(display, QStringLiteral("LvFontName"))->SetFont(QFont(QStringLiteral("DejaVu Sans"), 11));
    // The preview is not a setting and has no key, so it is found by its object name.
    auto* preview = display->findChild<QLabel*>(QStringLiteral("datePreview"));
    ASSERT_NE(preview, nullptr);
    // Text in single quotes is literal. In 2026 at nine o'clock the two formats together give
    // "year 2026 at 09". The checks look for "year 2" and " at ", so they do not depend on the day
    // or hour of the run.
    SetControl(ControlOf(display, QStringLiteral("DateFormat")), QStringLiteral("'year' yyyy"));
    SetControl(ControlOf(display, QStringLiteral("TimeFormat")), QStringLiteral("'at' HH"));
    EXPECT_TRUE(preview->text().startsWith(QStringLiteral("year 2"))) << preview->text().toStdString();
    EXPECT_TRUE(preview->text().contains(QStringLiteral(" at "))) << preview->text().toStdString();
    // The preview was read before this call, so it must follow the fields as they change and not
    // wait for OK.
    sheet->accept();
    EXPECT_EQ(settings_.LvFontName, u"DejaVu Sans");
    EXPECT_EQ(settings_.LvFontSize, 11);
    EXPECT_EQ(Stored(QStringLiteral("LvFontSize")), QStringLiteral("11"));
}

TEST_F(OptionsSheetTest, AnEmptyFontNameIsTheDesktopsFont) {
    settings_.LvFontName = u"Courier New";  // a stored name is kept as it is
    settings_.LvFontSize = 10;
    auto sheet = MakeGlobalOptionsSheet(settings_, nullptr);
    SettingsPage* display = sheet->Page(kDisplay);
    auto* text = ControlAs<FontChooser>(display, QStringLiteral("FontName"));
    auto* list = ControlAs<FontChooser>(display, QStringLiteral("LvFontName"));
    const QLabel* shown = text->findChild<QLabel*>();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(text->DesktopDefault());
    // Built from the application's own font, so the expected text fits whatever desktop the test
    // runs on.
    EXPECT_EQ(shown->text(), QStringLiteral("Desktop default (%1, %2 pt)")
                                 .arg(QApplication::font().family())
                                 .arg(QApplication::font().pointSize()));
    // Nothing can be reset while the desktop's font is already in use.
    EXPECT_FALSE(text->DefaultButton()->isEnabled());
    EXPECT_FALSE(list->DesktopDefault());
    EXPECT_TRUE(list->findChild<QLabel*>()->text().startsWith(QStringLiteral("Courier New, 10 pt")));
    sheet->accept();
    // The name must stay empty even though the sheet showed a real family. Storing that family
    // would tie the setting to it, and a later change of the desktop's font would have no effect.
    EXPECT_EQ(settings_.FontName, u"");
    EXPECT_EQ(settings_.LvFontName, u"Courier New");

    // A font picked, then the desktop's again.
    auto again = MakeGlobalOptionsSheet(settings_, nullptr);
    auto* chooser = ControlAs<FontChooser>(again->Page(kDisplay), QStringLiteral("LvFontName"));
    chooser->SetFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    // click() does nothing on a disabled button, so this also shows that picking a font leaves the
    // button enabled.
    chooser->DefaultButton()->click();
    EXPECT_TRUE(chooser->DesktopDefault());
    again->accept();
    EXPECT_EQ(settings_.LvFontName, u"");
    EXPECT_EQ(Stored(QStringLiteral("LvFontName")), QString());
}

// Drives the modal sheet that OptionsCommand opens, then presses OK; any
// other modal window is rejected, so that the test cannot hang.
void WhenSheetOpens(std::function<void(SettingsSheet&)> work) {
    // On the heap, because this function returns before the sheet is opened. The timer deletes
    // itself once it has found the sheet.
    auto* poll = new QTimer;
    poll->setInterval(5);
    // Captures work by value, since the parameter is gone by the time the timer fires.
    QObject::connect(poll, &QTimer::timeout, [poll, work] {
        QWidget* modal = QApplication::activeModalWidget();
        // The sheet is not open yet; the next tick looks again.
        if (!modal) return;
        auto* sheet = qobject_cast<SettingsSheet*>(modal);
        if (!sheet) {
            std::fprintf(stderr, "unexpected modal window %s\n", modal->metaObject()->className());
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
            return;
        }
        // Stopped before work runs: if that handles events, another tick would find the same sheet
        // still open and drive it a second time. deleteLater() is used because the timer is still
        // inside its own signal here.
        poll->stop();
        poll->deleteLater();
        work(*sheet);
        // Ends the modal call, so that OptionsCommand can return to the test.
        sheet->accept();
    });
    poll->start();
}

TEST_F(OptionsSheetTest, OkStartsTheAutomaticCheckAtOnce) {
    settings_.ShowTrayIcon = false;
    settings_.dialAtCheck = false;
    MailBoxTable table;
    table[MailBoxTableAdd(table)].Name = u"Home";
    ASSERT_TRUE(SettingsSave(dir_, settings_, table, {}, false));
    MainWindow window;
    ASSERT_TRUE(window.Start({"--profile-dir", dir_.string()}));
    // Recognises the automatic check by an active timer of 60000 ms among the window's children.
    // The interval is not the AutoCheckTime setting: with 2 minutes entered, the timer looked for
    // is still the one-minute one.
    auto autoCheckRunning = [&window] {
        for (QTimer* t : window.findChildren<QTimer*>())
            if (t->isActive() && t->interval() == 60000) return true;
        return false;
    };
    EXPECT_FALSE(autoCheckRunning());
    // Must come before OptionsCommand, which returns only after the sheet has been closed.
    WhenSheetOpens([](SettingsSheet& sheet) {
        SettingsPage* check = sheet.Page(kCheck);
        // Ticked first, because the minutes field stays disabled until Auto Check is on.
        SetControl(ControlOf(check, QStringLiteral("AutoCheck")), QStringLiteral("1"));
        SetControl(ControlOf(check, QStringLiteral("AutoCheckTime")), QStringLiteral("2"));
    });
    window.OptionsCommand();
    EXPECT_TRUE(window.App().settings.AutoCheck);
    EXPECT_EQ(window.App().settings.AutoCheckTime, 2);
    EXPECT_TRUE(autoCheckRunning());
    // Reads the file directly, so it shows that the window saved the options itself. Stored()
    // would first overwrite the file with the fixture's own settings_.
    EXPECT_EQ(testing_support::StoredValue(dir_, u"GENERAL", QStringLiteral("AutoCheckTime")), QStringLiteral("2"));
    // A new helper is needed for the second sheet, since the first one stopped its timer when it
    // found its sheet.
    WhenSheetOpens([](SettingsSheet& sheet) {
        SetControl(ControlOf(sheet.Page(kCheck), QStringLiteral("AutoCheck")), QStringLiteral("0"));
    });
    window.OptionsCommand();
    // Clearing the box must stop the running timer at once, not at its next tick or at the next
    // start.
    EXPECT_FALSE(autoCheckRunning());
}

}  // namespace
}  // namespace rorur
