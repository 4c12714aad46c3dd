// The pages "Display", "Programs" and "Advanced" of "Global Options": the
// settings that have no page on the device.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <ctime>

#include "text/date.h"
#include "text/encoded_word.h"

#include "ui/options_sheet.h"
#include "ui/qt_text.h"

namespace rorur {
namespace {

// Used where the stored size is zero or negative, meaning that no size has been chosen.
constexpr int kDefaultPoints = 9;

// Adds one font chooser whose callback writes back to the given face and size. Both are held by
// reference, so the Settings they belong to must outlive the page.
void AddFontRow(SettingsPage* page, QFormLayout* form, const QString& label, const QString& key, std::u16string& face,
                int& points) {
    // With face "Serif" and a stored size of 0 the chooser opens at 9 points, and 9 is what the
    // callback then stores.
    auto* chooser = new FontChooser(Q(face), points > 0 ? points : kDefaultPoints, page);
    page->AddField(key, chooser, [chooser, &face, &points] {
        if (chooser->DesktopDefault()) {
            face.clear();  // the size stays for the next named font
            return;
        }
        // Only the family and the size are kept; a bold or italic style picked in the font dialog
        // is not stored.
        face = W16(chooser->Font().family());
        // pointSize() is -1 for a font sized in pixels, in which case the old size is kept.
        if (chooser->Font().pointSize() > 0) points = chooser->Font().pointSize();
    });
    form->addRow(label, chooser);
}

// The local time, broken into the fields that the date preview formats.
DateTime Now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    DateTime dt;
    // The C library counts years from 1900 and months from 0: tm_year 100 with tm_mon 0 becomes
    // year 2000, month 1.
    dt.Year = static_cast<std::uint16_t>(local.tm_year + 1900);
    dt.Month = static_cast<std::uint16_t>(local.tm_mon + 1);
    dt.Day = static_cast<std::uint16_t>(local.tm_mday);
    dt.Hour = static_cast<std::uint16_t>(local.tm_hour);
    dt.Minute = static_cast<std::uint16_t>(local.tm_min);
    dt.Second = static_cast<std::uint16_t>(local.tm_sec);
    return dt;
}

// The value travels as item data of the combo box, so the rows may be reordered or relabelled
// without changing what is stored.
struct EncodingText {
    int value;
    const char* text;
};
constexpr EncodingText kEncodings[] = {
    {ENCODING_NONE, "None (7bit)"},
    {ENCODING_8BIT, "8bit"},
    {ENCODING_BASE64, "Base64"},
    {ENCODING_QP, "Quoted-printable"},
};

// Builds a combo box over kEncodings and registers a callback that writes the chosen value to
// field, which is captured by reference and must outlive the page.
QComboBox* AddEncoding(SettingsPage* page, const QString& key, int& field) {
    auto* box = new QComboBox(page);
    for (const EncodingText& e : kEncodings) box->addItem(QString::fromLatin1(e.text), e.value);
    const int at = box->findData(field);
    // A stored value that has no row is shown as quoted-printable, and the callback then writes
    // that value in its place.
    box->setCurrentIndex(at < 0 ? box->findData(ENCODING_QP) : at);
    page->AddField(key, box, [box, &field] { field = box->currentData().toInt(); });
    return box;
}

}  // namespace

// Shows a font with a button to pick another and one to return to the desktop's. An empty face
// means the desktop's font, and the size passed with it is then ignored.
FontChooser::FontChooser(const QString& face, int points, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    shown_ = new QLabel(this);
    auto* choose = new QPushButton(QStringLiteral("Font..."), this);
    // Push buttons in a dialog are auto-default, so without this Enter in a nearby field could
    // open the font dialog instead of accepting the sheet.
    choose->setAutoDefault(false);
    default_ = new QPushButton(QStringLiteral("Default"), this);
    default_->setAutoDefault(false);
    default_->setToolTip(QStringLiteral("The desktop's font"));
    layout->addWidget(shown_, 1);
    layout->addWidget(choose);
    layout->addWidget(default_);
    // Either call also fills the label and sets the state of the Default button, so both widgets
    // must exist by now.
    if (face.isEmpty()) UseDesktopDefault();
    else SetFont(QFont(face, points));
    connect(choose, &QPushButton::clicked, this, [this] {
        bool ok = false;
        // Starts from the font now shown. Cancelling leaves ok false, and the choice stays as it
        // was, including whether it was the desktop default.
        const QFont picked = QFontDialog::getFont(&ok, font_, window());
        if (ok) SetFont(picked);
    });
    connect(default_, &QPushButton::clicked, this, &FontChooser::UseDesktopDefault);
}

// Any font set here counts as a named choice, even when it equals the desktop's font. The flag
// must change before Show, which reads it.
void FontChooser::SetFont(const QFont& font) {
    font_ = font;
    desktopDefault_ = false;
    Show();
}

void FontChooser::UseDesktopDefault() {
    // font_ gets a real font in this state too, so the label can show it and the picker has
    // something to start from. Callers tell the states apart by the flag, not by the font.
    font_ = QApplication::font();
    desktopDefault_ = true;
    Show();
}

// Brings the label and button in line with font_ and desktopDefault_. A 10 point Sans reads "Sans,
// 10 pt" when named and "Desktop default (Sans, 10 pt)" when not.
void FontChooser::Show() {
    const QString name = QStringLiteral("%1, %2 pt").arg(font_.family()).arg(font_.pointSize());
    shown_->setText(desktopDefault_ ? QStringLiteral("Desktop default (%1)").arg(name) : name);
    // The label is drawn in the chosen font, so it doubles as a sample.
    shown_->setFont(font_);
    default_->setEnabled(!desktopDefault_);
}

// Builds the fonts, dates and list groups. Callbacks registered here hold references into s, so s
// must outlive the page.
SettingsPage* MakeDisplayPage(Settings& s) {
    auto* page = new SettingsPage;
    auto* layout = new QVBoxLayout(page);
    auto* fonts = new QGroupBox(QStringLiteral("Fonts"), page);
    auto* fontForm = new QFormLayout(fonts);
    // The same key names the field although the row also carries the size: one callback writes
    // both LvFontName and LvFontSize.
    AddFontRow(page, fontForm, QStringLiteral("Mail list:"), QStringLiteral("LvFontName"), s.LvFontName, s.LvFontSize);
    AddFontRow(page, fontForm, QStringLiteral("View and edit windows:"), QStringLiteral("FontName"), s.FontName,
               s.FontSize);
    layout->addWidget(fonts);

    auto* dates = new QGroupBox(QStringLiteral("Dates"), page);
    auto* dateForm = new QFormLayout(dates);
    QLineEdit* date = page->AddText(QStringLiteral("DateFormat"), s.DateFormat);
    date->setToolTip(QStringLiteral("d dd ddd dddd day, M MM MMM MMMM month, yy yyyy year, 'text' as it stands"));
    QLineEdit* time = page->AddText(QStringLiteral("TimeFormat"), s.TimeFormat);
    time->setToolTip(QStringLiteral("h hh H HH hour, m mm minute, s ss second, t tt AM/PM"));
    QLineEdit* zone = page->AddText(QStringLiteral("TimeZone"), s.TimeZone, 5);
    // The sign is optional and fewer than four digits are accepted, so +0930, 0930 and an empty
    // field all pass. The pattern checks the form of the entry, not the range of its hours and
    // minutes.
    zone->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[+-]?[0-9]{0,4}")), zone));
    zone->setToolTip(QStringLiteral("The offset from UTC as +HHMM or -HHMM"));
    auto* preview = new QLabel(dates);
    preview->setObjectName(QStringLiteral("datePreview"));
    // Captures the widget pointers by value because the lambda outlives this function inside the
    // two connections below. The clock is read on each call, so the preview shows the moment of
    // the last edit.
    auto update = [date, time, preview] {
        const DateTime now = Now();
        const DateNames& names = DateNames::Default();
        preview->setText(Q(DatePictureFormat(W16(date->text()), now, names)) + QLatin1Char(' ') +
                         Q(TimePictureFormat(W16(time->text()), now, names)));
    };
    // Fills the preview once by hand; textChanged comes only with a later edit.
    update();
    // preview is the context object, so the connection ends when the label is destroyed and the
    // lambda cannot run on a dead label.
    QObject::connect(date, &QLineEdit::textChanged, preview, update);
    QObject::connect(time, &QLineEdit::textChanged, preview, update);
    dateForm->addRow(QStringLiteral("Date format:"), date);
    dateForm->addRow(QStringLiteral("Time format:"), time);
    dateForm->addRow(QStringLiteral("Preview:"), preview);
    dateForm->addRow(QStringLiteral("Time zone:"), zone);
    layout->addWidget(dates);

    auto* list = new QGroupBox(QStringLiteral("Mail list and window"), page);
    auto* listLayout = new QVBoxLayout(list);
    auto* select = new QComboBox(list);
    select->addItem(QStringLiteral("the first mail"), static_cast<int>(SelectPos::First));
    select->addItem(QStringLiteral("the last mail"), static_cast<int>(SelectPos::Last));
    // The rows were added in this order, first mail at 0 and last at 1. Any value other than First
    // shows as the last mail.
    select->setCurrentIndex(s.LvDefSelectPos == SelectPos::First ? 0 : 1);
    // Reads the item data instead of the row, so only the line that sets the initial row depends
    // on the order.
    page->AddField(QStringLiteral("LvDefSelectPos"), select,
                   [select, &s] { s.LvDefSelectPos = static_cast<SelectPos>(select->currentData().toInt()); });
    // Created without a parent, as addLayout below hands it to the group's layout.
    auto* selectForm = new QFormLayout;
    selectForm->addRow(QStringLiteral("A list shows selected:"), select);
    listLayout->addLayout(selectForm);
    listLayout->addWidget(
        page->AddCheck(QStringLiteral("RecvScroll"), QStringLiteral("Scroll to mail as it arrives"), s.RecvScroll));
    // The key and the field have different names here and in several other rows. They are passed
    // separately, so renaming the field must leave the key string alone.
    listLayout->addWidget(page->AddCheck(
        QStringLiteral("SaveMsg"), QStringLiteral("Ask before copying mail to the Savebox"), s.confirmSaveboxCopy));
    listLayout->addWidget(
        page->AddCheck(QStringLiteral("StartHide"), QStringLiteral("Start hidden in the tray"), s.StartHide));
    listLayout->addWidget(page->AddCheck(QStringLiteral("MinsizeHide"),
                                         QStringLiteral("Minimising hides the window in the tray"), s.hideOnMinimize));
    layout->addWidget(list);
    // The stretch takes the spare height, so the groups stay together at the top of a tall sheet.
    layout->addStretch(1);
    return page;
}

// Builds the settings for the external viewer, the external editor and the program that opens
// links. The three program fields share the same picker helper.
SettingsPage* MakeProgramsPage(Settings& s) {
    auto* page = new SettingsPage;
    auto* layout = new QVBoxLayout(page);
    // Matches every file, because programs on Unix have no common suffix to filter by.
    const QString programs = QStringLiteral("Programs (*)");

    auto* viewer = new QGroupBox(QStringLiteral("External viewer"), page);
    auto* viewerForm = new QFormLayout(viewer);
    QLineEdit* viewApp = page->AddText(QStringLiteral("ViewApp"), s.ViewApp);
    viewApp->setPlaceholderText(QStringLiteral("the desktop's program for the file"));
    // The helper moves the edit into a new row widget, so that row is what goes into the form.
    // viewApp still points to the edit itself.
    viewerForm->addRow(QStringLiteral("Program:"), WithFilePicker(viewApp, QStringLiteral("Viewer"), programs));
    QLineEdit* viewLine = page->AddText(QStringLiteral("ViewAppCmdLine"), s.ViewAppCmdLine);
    viewLine->setPlaceholderText(QStringLiteral("%1 stands for the file; empty: the file alone"));
    viewerForm->addRow(QStringLiteral("Command line:"), viewLine);
    viewerForm->addRow(QStringLiteral("File suffix:"),
                       page->AddText(QStringLiteral("ViewFileSuffix"), s.ViewFileSuffix));
    QPlainTextEdit* header = page->AddMultiLine(QStringLiteral("ViewFileHeader"), s.ViewFileHeader);
    // Tab moves on to the next field instead of typing a tab character, which keeps the page
    // usable from the keyboard.
    header->setTabChangesFocus(true);
    // Caps the height in pixels; a text edit would otherwise grow and push the other rows apart.
    header->setMaximumHeight(90);
    viewerForm->addRow(QStringLiteral("File header:"), header);
    // MainWindow::ViewWindowOpen reads this field, and holding Shift there reverses it for one
    // mail.
    viewerForm->addRow(
        page->AddCheck(QStringLiteral("DefViewApp"), QStringLiteral("Open mail in the viewer"), s.viewerFirst));
    viewerForm->addRow(page->AddCheck(QStringLiteral("ViewAppClose"),
                                      QStringLiteral("Close the view window when the viewer starts"), s.ViewAppClose));
    layout->addWidget(viewer);

    auto* editor = new QGroupBox(QStringLiteral("External editor"), page);
    auto* editorForm = new QFormLayout(editor);
    QLineEdit* editApp = page->AddText(QStringLiteral("EditApp"), s.EditApp);
    editApp->setPlaceholderText(QStringLiteral("the desktop's program for the file"));
    editorForm->addRow(QStringLiteral("Program:"), WithFilePicker(editApp, QStringLiteral("Editor"), programs));
    editorForm->addRow(QStringLiteral("Command line:"),
                       page->AddText(QStringLiteral("EditAppCmdLine"), s.EditAppCmdLine));
    editorForm->addRow(QStringLiteral("File suffix:"),
                       page->AddText(QStringLiteral("EditFileSuffix"), s.EditFileSuffix));
    // As with the viewer, the choice to use the external program is separate from its path, so a
    // path may be filled in while this is off.
    editorForm->addRow(
        page->AddCheck(QStringLiteral("DefEditApp"), QStringLiteral("Write mail in the editor"), s.editorFirst));
    layout->addWidget(editor);

    // A single row with no group box, so its form goes straight into the page's layout.
    auto* urlForm = new QFormLayout;
    QLineEdit* url = page->AddText(QStringLiteral("URLApp"), s.URLApp);
    url->setPlaceholderText(QStringLiteral("the desktop's web browser"));
    urlForm->addRow(QStringLiteral("Program for links:"), WithFilePicker(url, QStringLiteral("Web browser"), programs));
    layout->addLayout(urlForm);
    layout->addStretch(1);
    return page;
}

// Builds the connection settings, the charset and encoding of sent mail, and the switches for
// saving and starting. Numbers typed here are clamped by OptionsCommand after the sheet is
// accepted.
SettingsPage* MakeAdvancedPage(Settings& s) {
    auto* page = new SettingsPage;
    auto* layout = new QVBoxLayout(page);
    auto* connection = new QGroupBox(QStringLiteral("Connections"), page);
    auto* connForm = new QFormLayout(connection);
    // The unit stands in each label because it differs from row to row: minutes here, megabytes
    // for the message size and milliseconds for the pause further down.
    QLineEdit* timeout = page->AddNumber(QStringLiteral("TimeoutInterval"), s.TimeoutInterval);
    connForm->addRow(QStringLiteral("Time-out (min):"), timeout);
    QLineEdit* largest = page->AddNumber(QStringLiteral("MaxMessageSize"), s.MaxMessageSize);
    connForm->addRow(QStringLiteral("Largest message (MB):"), largest);
    connForm->addRow(QStringLiteral("Greeting host name:"), page->AddText(QStringLiteral("SendHelo"), s.SendHelo));
    connForm->addRow(
        page->AddCheck(QStringLiteral("ESMTP"), QStringLiteral("Greet the SMTP server with EHLO"), s.greetWithEhlo));
    connForm->addRow(page->AddCheck(QStringLiteral("IPCache"),
                                    QStringLiteral("Keep the servers' addresses while running"),
                                    s.cacheServerAddresses));
    connForm->addRow(page->AddCheck(QStringLiteral("PopBeforeSmtpIsLoginOnly"),
                                    QStringLiteral("POP before SMTP only logs in"), s.PopBeforeSmtpIsLoginOnly));
    QLineEdit* wait = page->AddNumber(QStringLiteral("PopBeforeSmtpWait"), s.PopBeforeSmtpWait);
    connForm->addRow(QStringLiteral("Pause after POP before SMTP (ms):"), wait);
    // Takes effect without a restart: OptionsCommand passes the field to SetLogging once the sheet
    // is accepted.
    connForm->addRow(
        page->AddCheck(QStringLiteral("SocLog"), QStringLiteral("Write the log \"Zavo.log\""), s.logServerReplies));
    layout->addWidget(connection);

    auto* charsets = new QGroupBox(QStringLiteral("Sent mail"), page);
    auto* charsetForm = new QFormLayout(charsets);
    // Charsets are typed as free text, whereas the encodings beside them come from the fixed list
    // in kEncodings.
    charsetForm->addRow(QStringLiteral("Header charset:"), page->AddText(QStringLiteral("HeadCharset"), s.HeadCharset));
    charsetForm->addRow(QStringLiteral("Header encoding:"),
                        AddEncoding(page, QStringLiteral("HeadEncoding"), s.HeadEncoding));
    charsetForm->addRow(QStringLiteral("Body charset:"), page->AddText(QStringLiteral("BodyCharset"), s.BodyCharset));
    charsetForm->addRow(QStringLiteral("Body encoding:"),
                        AddEncoding(page, QStringLiteral("BodyEncoding"), s.BodyEncoding));
    layout->addWidget(charsets);

    // OptionsCommand tests this after the sheet has been accepted. Turning it on therefore saves
    // the profile right away, while turning it off means that this very change is not saved by
    // that command.
    layout->addWidget(
        page->AddCheck(QStringLiteral("AutoSave"), QStringLiteral("Save the files after every change"), s.AutoSave));
    layout->addWidget(page->AddCheck(QStringLiteral("StartInit"),
                                     QStringLiteral("List every account's mail afresh at start"), s.startAfresh));
    layout->addStretch(1);
    return page;
}

}  // namespace rorur
