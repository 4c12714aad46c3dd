// The account sheet through its real widgets: every control writes its key
// to "Zavo.ini", the enable rules, Cancel, the SMTP-AUTH dialog and the
// remembered dial-up logins.
#include "ui/account_sheet.h"

#include <QApplication>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>

#include "ui/settings_test_util.h"

namespace rorur {
namespace {

using testing_support::ControlAs;
using testing_support::ControlOf;
using testing_support::SetControl;
using testing_support::StoredValue;

// Every test gets its own folder and one account. Tests edit that account through box(), write it
// with Save() and read the ini text back with Stored(), so a check on Stored() covers the sheet
// and the settings writer together.
class AccountSheetTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's folder. Since ids can come round again, whatever an earlier run left there is
        // removed before the folder is made.
        dir_ = std::filesystem::temp_directory_path() / ("rorur-account-sheet-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        box().Name = u"Home";
        box().Server = u"pop.example.com";
        box().User = u"joe";
        box().Pass = u"secret";
        box().SmtpServer = u"smtp.example.com";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    MailBox& box() { return table_[index_]; }
    // A failed ASSERT_TRUE leaves just this helper, not the test that called it. The test goes on
    // after marking the failure, and its later Stored() checks may then fail as well.
    void Save() { ASSERT_TRUE(SettingsSave(dir_, settings_, table_, rasInfo_, false)); }
    // The one account that index_ adds is saved in section MAILBOX-0, so the section name is fixed
    // here. A test that added a second account would need another section.
    QString Stored(const QString& key) { return StoredValue(dir_, u"MAILBOX-0", key); }

    std::filesystem::path dir_;
    Settings settings_;
    MailBoxTable table_;
    // This initialiser changes table_, so it must stay declared below it: members are initialised
    // in declaration order, and the account has to be added to a table that already exists.
    int index_ = MailBoxTableAdd(table_);
    RasInfoList rasInfo_;
};

// One row of the field test. The name becomes part of the test's name, the key finds the control
// on the page and the value in the ini file, and stored is the text expected there, which may
// differ from what was entered.
struct FieldCase {
    const char* name;
    int page;
    const char* key;
    const char* input;
    const char* stored;
};

// Tab positions as Page() takes them. They follow the order of titles that CaptionPagesAndLabels
// checks, so moving a tab means changing these numbers too.
constexpr int kPop3 = 0, kSmtp = 1, kSignature = 2, kFilter = 3, kConnection = 4;

// Input and stored text differ where the sheet or the writer converts. A security choice is saved
// as a number (STARTTLS as 2, TLS as 1), NoPipelining is shown inverted so that clearing the
// control stores 1, and line feeds and tabs in the signature become the two-character escapes \n
// and \t.
const FieldCase kFieldCases[] = {
    {"AccountName", kPop3, "Name", "Work", "Work"},
    {"Server", kPop3, "Server", "pop.example.org", "pop.example.org"},
    {"Port", kPop3, "Port", "2110", "2110"},
    {"User", kPop3, "User", "ann", "ann"},
    {"Apop", kPop3, "APOP", "1", "1"},
    {"ExemptFromCheckAll", kPop3, "CyclicFlag", "1", "1"},
    {"PopSecurity", kPop3, "PopSecurity", "STARTTLS", "2"},
    {"PipeliningOff", kPop3, "NoPipelining", "0", "1"},
    {"PopFingerprint", kPop3, "PopCertFingerprint", "ab", "ab"},
    {"SenderName", kSmtp, "UserName", "Ann Lee", "Ann Lee"},
    {"SenderAddress", kSmtp, "MailAddress", "ann@example.org", "ann@example.org"},
    {"SmtpServer", kSmtp, "SmtpServer", "mail.example.org", "mail.example.org"},
    {"SmtpPort", kSmtp, "SmtpPort", "2525", "2525"},
    {"SmtpAuth", kSmtp, "SmtpAuth", "1", "1"},
    {"PopBeforeSmtp", kSmtp, "PopBeforeSmtp", "1", "1"},
    {"SendCopyToSelf", kSmtp, "MyAddr2Bcc", "1", "1"},
    {"SmtpSecurity", kSmtp, "SmtpSecurity", "TLS", "1"},
    {"Signature", kSignature, "Signature", "Regards\n\tAnn", "Regards\\n\\tAnn"},
    {"FilterEnable", kFilter, "FilterEnable", "1", "1"},
    {"ReconnectDialUp", kConnection, "RasReCon", "1", "0"},  // disabled without a connection
};

class AccountFieldTest : public AccountSheetTest, public testing::WithParamInterface<FieldCase> {};

// The value takes the whole route: control, accept() into the account, Save() into the file, and
// back as text. A control tied to the wrong key or the wrong field therefore fails in its own row.
TEST_P(AccountFieldTest, ControlWritesItsKey) {
    const FieldCase& c = GetParam();
    auto sheet = MakeAccountSettingsSheet(box(), rasInfo_, nullptr);
    SettingsPage* page = sheet->Page(c.page);
    QWidget* control = ControlOf(page, QString::fromLatin1(c.key));
    // A user cannot change a disabled control, so the test leaves it alone and the row expects the
    // value the account already had. This is how RasReCon, with input 1, comes to expect 0.
    if (control->isEnabled()) {
        ASSERT_TRUE(SetControl(control, QString::fromUtf8(c.input)));
    }
    sheet->accept();
    Save();
    EXPECT_EQ(Stored(QString::fromLatin1(c.key)).toStdString(), c.stored);
}

// The name function gives readable test names such as ControlWritesItsKey/Port in place of a
// number. GoogleTest requires these names to be unique and free of spaces and punctuation, which a
// new row must respect.
INSTANTIATE_TEST_SUITE_P(Fields, AccountFieldTest, testing::ValuesIn(kFieldCases),
                         [](const testing::TestParamInfo<FieldCase>& row) { return std::string(row.param.name); });

// BuiltPage() reports a page without creating it, so it can show that page 1 does not exist until
// its tab is selected. Page(), used by the other tests, gives a page that can be worked with at
// once.
TEST_F(AccountSheetTest, CaptionPagesAndLabels) {
    auto sheet = MakeAccountSettingsSheet(box(), rasInfo_, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Account Settings"));
    QStringList titles;
    for (int i = 0; i < sheet->Tabs()->count(); ++i) titles << sheet->Tabs()->tabText(i);
    EXPECT_EQ(titles, QStringList({"POP3", "SMTP", "Signature", "Filter", "Connection", "Sign-in"}));
    EXPECT_EQ(sheet->Tabs()->currentIndex(), 0);
    EXPECT_NE(sheet->BuiltPage(0), nullptr);
    EXPECT_EQ(sheet->BuiltPage(1), nullptr);  // built when first shown
    sheet->Tabs()->setCurrentIndex(1);
    EXPECT_NE(sheet->BuiltPage(1), nullptr);
}

// The SMTP and Filter pages are never opened here, so accept() must not write blank or default
// values over port 587 or the filter. Both addresses start as nonzero so that a reset to 0 shows:
// the new POP3 server name clears its own address and the typed password, while the SMTP address
// stays.
TEST_F(AccountSheetTest, OkAfterOnlyThePop3PageChangesNothingElse) {
    box().SmtpPort = 587;
    box().Filters.push_back(std::make_unique<Filter>());
    box().Filters.back()->Header1 = u"From:";
    box().ServerAddress = 0x7f000001;
    box().TmpPass = u"typed";
    box().SmtpServerAddress = 0x7f000001;
    auto sheet = MakeAccountSettingsSheet(box(), rasInfo_, nullptr);
    SetControl(ControlOf(sheet->Page(0), QStringLiteral("Server")), QStringLiteral("pop2.example.com"));
    sheet->accept();
    EXPECT_EQ(box().Server, u"pop2.example.com");
    EXPECT_EQ(box().ServerAddress, 0u);  // resolved again at the next check
    EXPECT_FALSE(box().TmpPass);
    EXPECT_EQ(box().SmtpPort, 587);
    EXPECT_EQ(box().SmtpServerAddress, 0x7f000001u);
    ASSERT_EQ(box().Filters.size(), 1u);
    EXPECT_EQ(box().Filters[0]->Header1, u"From:");
}

// Both pages are opened and edited before reject(), so the test shows that edits wait in the
// controls and do not reach the account while the user types.
TEST_F(AccountSheetTest, CancelChangesNothing) {
    auto sheet = MakeAccountSettingsSheet(box(), rasInfo_, nullptr);
    SetControl(ControlOf(sheet->Page(0), QStringLiteral("Name")), QStringLiteral("Other"));
    SetControl(ControlOf(sheet->Page(1), QStringLiteral("SmtpServer")), QStringLiteral("x"));
    sheet->reject();
    EXPECT_EQ(box().Name, u"Home");
    EXPECT_EQ(box().SmtpServer, u"smtp.example.com");
}

TEST_F(AccountSheetTest, PasswordIsHiddenAndStoredScrambled) {
    auto sheet = MakeAccountSettingsSheet(box(), rasInfo_, nullptr);
    auto* pass = ControlAs<QLineEdit>(sheet->Page(0), QStringLiteral("Pass"));
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->echoMode(), QLineEdit::Password);
    pass->setText(QStringLiteral("n3w pass"));
    sheet->accept();
    Save();
    EXPECT_NE(Stored(QStringLiteral("Pass")), QStringLiteral("n3w pass"));
    // Loading into fresh objects proves that the password comes from the file and not from the
    // account still in memory. Together with the check above, the stored text differs from the
    // password yet reads back to it.
    Settings settings;
    MailBoxTable table;
    RasInfoList ras;
    SettingsLoad(dir_, settings, table, ras, [](MailBox&, const std::filesystem::path&) { return true; });
    EXPECT_EQ(table[kFirstAccountIndex].Pass, u"n3w pass");
}

// The port follows the security choice while it holds a usual value: TLS gives 995, and STARTTLS
// brings it back to 110. After 1110 is typed, choosing TLS again leaves it alone. The SMTP page
// does the same with its own pair, 587 for STARTTLS and 465 for TLS.
TEST_F(AccountSheetTest, SecurityChoiceMovesAUsualPort) {
    auto sheet = MakeAccountSettingsSheet(box(), rasInfo_, nullptr);
    SettingsPage* pop = sheet->Page(0);
    auto* port = ControlAs<QLineEdit>(pop, QStringLiteral("Port"));
    SetControl(ControlOf(pop, QStringLiteral("PopSecurity")), QStringLiteral("TLS"));
    EXPECT_EQ(port->text(), QStringLiteral("995"));
    SetControl(ControlOf(pop, QStringLiteral("PopSecurity")), QStringLiteral("STARTTLS"));
    EXPECT_EQ(port->text(), QStringLiteral("110"));
    port->setText(QStringLiteral("1110"));  // a port of the user's own stays
    SetControl(ControlOf(pop, QStringLiteral("PopSecurity")), QStringLiteral("TLS"));
    EXPECT_EQ(port->text(), QStringLiteral("1110"));
    SettingsPage* smtp = sheet->Page(1);
    auto* smtpPort = ControlAs<QLineEdit>(smtp, QStringLiteral("SmtpPort"));
    SetControl(ControlOf(smtp, QStringLiteral("SmtpSecurity")), QStringLiteral("STARTTLS"));
    EXPECT_EQ(smtpPort->text(), QStringLiteral("587"));
    SetControl(ControlOf(smtp, QStringLiteral("SmtpSecurity")), QStringLiteral("TLS"));
    EXPECT_EQ(smtpPort->text(), QStringLiteral("465"));
}

TEST_F(AccountSheetTest, TrustedFingerprintIsKeptInTheRefusalsForm) {
    auto sheet = MakeAccountSettingsSheet(box(), rasInfo_, nullptr);
    QString hex;
    // Builds a0a1a2 and so on, 64 hex digits without separators and in lower case. The kept form
    // is upper case with a colon between pairs, so its length is 64 digits plus 31 colons, 95 in
    // all.
    for (int i = 0; i < 32; ++i) hex += QStringLiteral("a%1").arg(i % 10);
    SetControl(ControlOf(sheet->Page(1), QStringLiteral("SmtpCertFingerprint")), hex);
    sheet->accept();
    ASSERT_TRUE(box().SmtpCertFingerprint);
    EXPECT_EQ(box().SmtpCertFingerprint->size(), 95u);  // 32 pairs joined by colons
    EXPECT_EQ(Q(*box().SmtpCertFingerprint).left(6), QStringLiteral("A0:A1:"));
}

TEST_F(AccountSheetTest, SetupFollowsSmtpAuthAndItsDialogWritesAtOnce) {
    auto sheet = MakeAccountSettingsSheet(box(), rasInfo_, nullptr);
    SettingsPage* smtp = sheet->Page(1);
    auto* setup = smtp->findChild<QPushButton*>(QStringLiteral("setup"));
    ASSERT_NE(setup, nullptr);
    EXPECT_FALSE(setup->isEnabled());
    SetControl(ControlOf(smtp, QStringLiteral("SmtpAuth")), QStringLiteral("1"));
    EXPECT_TRUE(setup->isEnabled());

    // The dialog is built directly on the account instead of through the setup button, while the
    // sheet is still open. Its accept() writes straight to the account, so the later reject() of
    // the sheet has nothing of the dialog's to take back.
    SmtpAuthDialog dialog(box(), nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("SMTP-AUTH"));
    EXPECT_TRUE(dialog.UsePop3()->isChecked());
    EXPECT_FALSE(dialog.User()->isEnabled());
    // Clearing this box means that SMTP has a login of its own. It unlocks the user field and ends
    // up as smtpOwnLogin being true.
    dialog.UsePop3()->setChecked(false);
    EXPECT_TRUE(dialog.User()->isEnabled());
    dialog.User()->setText(QStringLiteral("ann@example.org"));
    dialog.Pass()->setText(QStringLiteral("smtp pw"));
    dialog.Method()->setCurrentIndex(dialog.Method()->findText(QStringLiteral("LOGIN")));
    dialog.accept();
    sheet->reject();  // the dialog's values stay
    EXPECT_TRUE(box().smtpOwnLogin);
    EXPECT_EQ(box().SmtpUser, u"ann@example.org");
    EXPECT_EQ(box().SmtpPass, u"smtp pw");
    EXPECT_EQ(box().SmtpAuthType, SMTP_AUTH_TYPE_LOGIN);
    Save();
    EXPECT_EQ(Stored(QStringLiteral("SmtpAuthType")), QStringLiteral("2"));
}

TEST_F(AccountSheetTest, SmtpAuthUserFieldHoldsTheWholeAddress) {
    const QFont desktop = QApplication::font();
    for (const double scale : {1.0, 1.5}) {
        QFont font = desktop;
        // The size is worked out from the saved desktop font in each round, so the factors do not
        // multiply. That same copy is put back at the end because the application font is shared
        // with later tests.
        font.setPointSizeF(desktop.pointSizeF() * scale);
        QApplication::setFont(font);
        for (const char16_t* address : {u"joe.miller@example.com", u"firstname.lastname@mail.example-company.com"}) {
            box().SmtpUser = address;
            SmtpAuthDialog dialog(box(), nullptr);
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            const QLineEdit* user = dialog.User();
            // The field's width includes its frame on the left and right, so the text's pixel
            // width plus both frames must fit. The dialog has to be on screen first, because the
            // layout gives the field its real width when shown.
            const int frame = 2 * user->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
            EXPECT_GE(user->width(), user->fontMetrics().horizontalAdvance(user->text()) + frame)
                << scale << " " << user->text().toStdString();
        }
    }
    QApplication::setFont(desktop);
}

TEST_F(AccountSheetTest, DialUpLoginsAreRememberedPerConnection) {
    box().connectMode = ConnectMode::DialUp;
    // Stands in for the system's list of connections, so the test does not depend on the machine.
    // The flag says whether dial-up is available at all; LanDisablesTheDialUpControls passes false
    // for it.
    auto lister = [] { return DialUpEntries{true, {u"Office", u"Mobile"}}; };
    auto sheet = MakeAccountSettingsSheet(box(), rasInfo_, nullptr, lister);
    SettingsPage* page = sheet->Page(kConnection);
    auto* entry = ControlAs<QComboBox>(page, QStringLiteral("RasEntry"));
    auto* user = ControlAs<QLineEdit>(page, QStringLiteral("RasUser"));
    ASSERT_EQ(entry->count(), 3);  // the two and an empty one
    EXPECT_EQ(entry->currentText(), QString());
    EXPECT_FALSE(user->isEnabled());  // no connection chosen
    // Qt sends activated() when a user picks an item, not when code calls setCurrentIndex(), so
    // the signal is emitted by hand to act as a real choice.
    auto choose = [entry](int i) {
        entry->setCurrentIndex(i);
        emit entry->activated(i);
    };
    // Index 0 is Office and 1 is Mobile. The login typed for Office must vanish when Mobile is
    // chosen and return with Office, which shows that the sheet keeps one login per connection
    // until OK.
    choose(0);
    EXPECT_TRUE(user->isEnabled());
    user->setText(QStringLiteral("dial-joe"));
    choose(1);
    EXPECT_EQ(user->text(), QString());
    choose(0);
    EXPECT_EQ(user->text(), QStringLiteral("dial-joe"));
    EXPECT_TRUE(rasInfo_.empty());  // nothing reaches the account before OK
    sheet->accept();
    ASSERT_EQ(RasInfoFind(rasInfo_, u"Office"), 0);
    EXPECT_EQ(rasInfo_[0].RasUser, u"dial-joe");
    EXPECT_EQ(box().RasEntry, u"Office");
    EXPECT_EQ(box().connectMode, ConnectMode::DialUp);
}

TEST_F(AccountSheetTest, LanDisablesTheDialUpControls) {
    auto sheet = MakeAccountSettingsSheet(box(), rasInfo_, nullptr, [] { return DialUpEntries{true, {u"Office"}}; });
    SettingsPage* page = sheet->Page(kConnection);
    QWidget* entry = ControlOf(page, QStringLiteral("RasEntry"));
    EXPECT_FALSE(entry->isEnabled());
    SetControl(ControlOf(page, QStringLiteral("RasMode")), QStringLiteral("1"));
    EXPECT_TRUE(entry->isEnabled());
    // With no dial-up available, even the control that switches away from LAN is disabled, so a
    // user cannot choose a mode that has no connections to offer.
    auto unavailable = MakeAccountSettingsSheet(box(), rasInfo_, nullptr, [] { return DialUpEntries{false, {}}; });
    EXPECT_FALSE(ControlOf(unavailable->Page(kConnection), QStringLiteral("RasMode"))->isEnabled());
}

}  // namespace
}  // namespace rorur

namespace rorur {
namespace {

// The keys of an account's section that no control of the sheet sets: the
// server's counts and the last message seen (the check keeps them; the
// Initialise dialog resets LastNo), and the Reply-To and copy address that
// the sheet leaves alone.
const std::set<std::string> kAccountKeysWithoutControl = {
    "MailCnt", "MailSize", "LastMessageId", "LastNo", "ReplyTo", "BccAddr",
};

// Compares the keys the writer stores with the keys the controls carry, in both directions. The
// account is filled first so that a key left out for an empty or default value would still appear
// in the section.
TEST_F(AccountSheetTest, EveryKeyOfTheAccountIsReachedOrListed) {
    MailBox& b = box();
    b.PopSecurity = b.SmtpSecurity = SECURITY_TLS;
    b.PopCertFingerprint = b.SmtpCertFingerprint = u"x";
    b.oauthMode = OAuthMode::XOAuth2;
    b.NoPipelining = true;
    b.Signature = u"x";
    for (auto* text : {&b.OAuthTokenCommand, &b.OAuthProvider, &b.OAuthClientId, &b.OAuthClientSecret, &b.OAuthScope,
                       &b.OAuthRefreshToken})
        *text = u"x";
    b.Filters.push_back(std::make_unique<Filter>());
    ASSERT_TRUE(SettingsSave(dir_, settings_, table_, rasInfo_, true, [](auto&&...) { return true; }));
    std::set<std::string> stored;
    for (const std::string& key : testing_support::SectionKeys(dir_, u"MAILBOX-0"))
        stored.insert(key.rfind("FILTER-", 0) == 0 || key == "FilterCnt" ? "FILTER-%d_%s" : key);

    auto sheet = MakeAccountSettingsSheet(b, rasInfo_, nullptr);
    std::set<std::string> reached = testing_support::SheetKeys(*sheet);
    SmtpAuthDialog auth(b, nullptr);
    // These controls live in a separate dialog, so their keys are added from the object names.
    // Each object name therefore has to equal the ini key exactly.
    for (QWidget* w : {static_cast<QWidget*>(auth.UsePop3()), static_cast<QWidget*>(auth.User()),
                       static_cast<QWidget*>(auth.Pass()), static_cast<QWidget*>(auth.Method())})
        reached.insert(w->objectName().toStdString());
    reached.erase("RasUser");  // remembered per connection in RASINFO
    reached.erase("RasPass");

    std::set<std::string> without;
    for (const std::string& key : stored)
        if (!reached.count(key)) without.insert(key);
    // The sets must be equal, so a new key without a control fails here, and so does a listed key
    // that has since gained one. The loop below catches the reverse, a control whose key the
    // writer never stores.
    EXPECT_EQ(without, kAccountKeysWithoutControl);
    for (const std::string& key : reached) EXPECT_TRUE(stored.count(key)) << key << " is not a key of the account";
}

}  // namespace
}  // namespace rorur
