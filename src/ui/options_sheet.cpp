// The pages "Recv", "Send", "Reply", "Check", "Dial-up" and "Other" of
// "Global Options".
#include "ui/options_sheet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace rorur {
namespace {

// An edit with its unit after it ("characters", "min", "sec").
QWidget* WithUnit(QLineEdit* edit, const QString& unit) {
    // The row takes over the edit's old parent, so it lands where the edit was and is destroyed
    // along with that parent.
    auto* row = new QWidget(edit->parentWidget());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // From here the row owns the edit. The caller must place the returned row in its layout, not
    // the edit.
    edit->setParent(row);
    layout->addWidget(edit);
    layout->addWidget(new QLabel(unit, row));
    // Takes the remaining width, so the unit stays right behind the number.
    layout->addStretch(1);
    return row;
}

}  // namespace

// Puts a "..." button behind the edit and returns the row that holds both. The edit becomes a
// child of the row but stays the same object, so callbacks and connections already made on it go
// on working.
QWidget* WithFilePicker(QLineEdit* edit, const QString& caption, const QString& filter) {
    auto* row = new QWidget(edit->parentWidget());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    edit->setParent(row);
    layout->addWidget(edit, 1);
    auto* pick = new QPushButton(QStringLiteral("..."), row);
    // The name is copied at this moment, so the edit must have its object name before the call. An
    // edit named "URLApp" gets a button named "URLApp-pick".
    pick->setObjectName(edit->objectName() + QStringLiteral("-pick"));
    // Keeps Enter in a field of the sheet from pressing this button and opening a file dialog.
    pick->setAutoDefault(false);
    pick->setMaximumWidth(40);
    layout->addWidget(pick);
    // The texts are captured by value because they are used long after this function returns. With
    // edit as the context, the connection ends when the edit is destroyed.
    QObject::connect(pick, &QPushButton::clicked, edit, [edit, caption, filter] {
        // Opens at the path now in the edit, so a second pick starts from the first.
        const QString file = QFileDialog::getOpenFileName(edit->window(), caption, edit->text(), filter);
        // A cancelled dialog returns an empty name, and the old path stays. Clearing the field is
        // done by typing.
        if (!file.isEmpty()) edit->setText(file);
    });
    return row;
}

// Builds the settings for how much of a mail is fetched when checking and how much of it is saved.
SettingsPage* MakeRecvPage(Settings& s) {
    auto* page = new SettingsPage;
    auto* layout = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    QLineEdit* lines = page->AddNumber(QStringLiteral("ListGetLine"), s.ListGetLine);
    form->addRow(QStringLiteral("Lines to be downloaded:"), lines);
    layout->addLayout(form);
    QCheckBox* whole = page->AddCheck(QStringLiteral("ListDownload"),
                                      QStringLiteral("Download entire body when checking"), s.fetchWhole);
    // Set by hand because toggled is sent only when the box changes, not for the state it starts
    // in.
    lines->setEnabled(!whole->isChecked());
    // The state is inverted, which is why this needs a lambda: a line count has no use when whole
    // bodies are fetched, so checking the box disables it.
    QObject::connect(whole, &QCheckBox::toggled, lines, [lines](bool on) { lines->setEnabled(!on); });
    layout->addWidget(whole);
    layout->addWidget(
        page->AddCheck(QStringLiteral("ShowHeader"), QStringLiteral("Include header lines"), s.keepHeader));

    auto* saving = new QGroupBox(page);
    auto* savingLayout = new QVBoxLayout(saving);
    // The three buttons share one parent, and Qt makes radio buttons of the same parent exclusive,
    // so no button group is needed.
    auto* none = new QRadioButton(QStringLiteral("Do not save"), saving);
    auto* header = new QRadioButton(QStringLiteral("Only header is saved"), saving);
    auto* body = new QRadioButton(QStringLiteral("Header and body are saved"), saving);
    for (QRadioButton* r : {none, header, body}) savingLayout->addWidget(r);
    // Each button is compared on its own, so a stored mode outside the three leaves them all
    // unchecked.
    none->setChecked(s.ListSaveMode == kSaveNothing);
    header->setChecked(s.ListSaveMode == kSaveHeaderOnly);
    body->setChecked(s.ListSaveMode == kSaveWithBody);
    // With no button checked none of the branches applies and ListSaveMode keeps its value, so an
    // unrecognised mode survives an accepted sheet untouched.
    page->AddField(QStringLiteral("ListSaveMode"), saving, [&s, none, header, body] {
        if (none->isChecked()) s.ListSaveMode = kSaveNothing;
        else if (header->isChecked()) s.ListSaveMode = kSaveHeaderOnly;
        else if (body->isChecked()) s.ListSaveMode = kSaveWithBody;
    });
    layout->addWidget(saving);
    layout->addStretch(1);
    return page;
}

// Builds the settings for writing and sending mail. Every row stands alone here: no field enables
// or disables another.
SettingsPage* MakeSendPage(Settings& s) {
    auto* page = new SettingsPage;
    auto* layout = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    // WithUnit takes the edit as soon as AddNumber has made it, and the form receives the finished
    // row.
    form->addRow(
        QStringLiteral("Word wrap at:"),
        WithUnit(page->AddNumber(QStringLiteral("WordBreakSize"), s.WordBreakSize), QStringLiteral("characters")));
    layout->addLayout(form);
    layout->addWidget(page->AddCheck(QStringLiteral("QuotationBreak"), QStringLiteral("Quoted lines do not word wrap"),
                                     s.QuotationBreak));
    layout->addWidget(
        page->AddCheck(QStringLiteral("SendMessageId"), QStringLiteral("Send 'Message-Id'"), s.SendMessageId));
    layout->addWidget(page->AddCheck(QStringLiteral("SendDate"), QStringLiteral("Send 'Date'"), s.SendDate));
    // The key keeps the name SelectSendBox while the field is showOutboxOnSave; the two are tied
    // together only by this call.
    layout->addWidget(page->AddCheck(QStringLiteral("SelectSendBox"),
                                     QStringLiteral("Show 'Outbox' on 'Save to Outbox'"), s.showOutboxOnSave));
    layout->addWidget(
        page->AddCheck(QStringLiteral("AutoMarkSend"), QStringLiteral("Automatically Mark to Send"), s.AutoMarkSend));
    layout->addStretch(1);
    return page;
}

// Builds the settings for the quotation, subject prefixes and header text of replies and forwarded
// mail.
SettingsPage* MakeReplyPage(Settings& s) {
    auto* page = new SettingsPage;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(
        page->AddCheck(QStringLiteral("AutoQuotation"), QStringLiteral("Quote orig. message"), s.AutoQuotation));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Quotation char:"), page->AddText(QStringLiteral("QuotationChar"), s.QuotationChar));
    form->addRow(QStringLiteral("Reply subject prefix:"), page->AddText(QStringLiteral("ReSubject"), s.ReSubject));
    form->addRow(QStringLiteral("Forward subject prefix:"), page->AddText(QStringLiteral("FwdSubject"), s.FwdSubject));
    layout->addLayout(form);
    // A label of its own above the editor, not a form row, so the editor can use the full width of
    // the page.
    layout->addWidget(new QLabel(QStringLiteral("Reply header:"), page));
    QPlainTextEdit* header = page->AddMultiLine(QStringLiteral("ReHeader"), s.ReHeader);
    // Tab leaves the editor, so a tab character cannot be typed from the keyboard, only pasted.
    header->setTabChangesFocus(true);
    header->setToolTip(QStringLiteral("%f the sender, %d the date, %s the subject, %t the recipients"));
    // The stretch factor gives the editor all the spare height, so this page needs no stretch at
    // its end.
    layout->addWidget(header, 1);
    return page;
}

// Builds the settings for checking mail and for announcing what arrived. Two check boxes here
// control the fields that depend on them: the sound its file, and the automatic check its
// interval.
SettingsPage* MakeCheckPage(Settings& s) {
    auto* page = new SettingsPage;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(page->AddCheck(QStringLiteral("ShowNewMailMessage"),
                                     QStringLiteral("Display Message when new mail arrives"), s.ShowNewMailMessage));
    layout->addWidget(page->AddCheck(QStringLiteral("ShowNoMailMessage"),
                                     QStringLiteral("Display Message when no new mail"), s.ShowNoMailMessage));
    layout->addWidget(page->AddCheck(QStringLiteral("ActiveNewMailMessage"),
                                     QStringLiteral("Bring the new mail message to the front"),
                                     s.ActiveNewMailMessage));
    QCheckBox* sound =
        page->AddCheck(QStringLiteral("NewMailSound"), QStringLiteral("Sound when new mail"), s.NewMailSound);
    layout->addWidget(sound);
    auto* soundForm = new QFormLayout;
    QLineEdit* soundFile = page->AddText(QStringLiteral("NewMailSoundFile"), s.NewMailSoundFile);
    soundFile->setPlaceholderText(QStringLiteral("the desktop's new mail sound"));
    QWidget* soundPicker =
        WithFilePicker(soundFile, QStringLiteral("Sound file"), QStringLiteral("Sounds (*.wav *.ogg *.oga)"));
    soundForm->addRow(QStringLiteral("Sound file:"), soundPicker);
    // The whole row is disabled, which covers both the edit and its button; disabling soundFile
    // alone would leave the picker usable. The text is kept and can be used again when the sound
    // is turned back on.
    soundPicker->setEnabled(sound->isChecked());
    // toggled carries the new state, which fits setEnabled directly. It reports changes only,
    // hence the line above for the initial state.
    QObject::connect(sound, &QCheckBox::toggled, soundPicker, &QWidget::setEnabled);
    layout->addLayout(soundForm);

    // A row of its own, so that the check box and the number it controls read as one line.
    auto* autoRow = new QHBoxLayout;
    QCheckBox* autoCheck = page->AddCheck(QStringLiteral("AutoCheck"), QStringLiteral("Auto Check:"), s.AutoCheck);
    QLineEdit* minutes = page->AddNumber(QStringLiteral("AutoCheckTime"), s.AutoCheckTime);
    // Only the number is disabled, not its unit. The connection below keeps it in step, and the
    // minutes are not lost while the box is off.
    minutes->setEnabled(autoCheck->isChecked());
    QObject::connect(autoCheck, &QCheckBox::toggled, minutes, &QWidget::setEnabled);
    autoRow->addWidget(autoCheck);
    // Wrapping the edit after the connection was made does no harm, since moving it to another
    // parent leaves the object and its connections intact.
    autoRow->addWidget(WithUnit(minutes, QStringLiteral("min")));
    layout->addLayout(autoRow);
    layout->addWidget(
        page->AddCheck(QStringLiteral("StartCheck"), QStringLiteral("Check e-mail on start"), s.StartCheck));
    layout->addWidget(
        page->AddCheck(QStringLiteral("CheckAfterUpdate"), QStringLiteral("Check after update"), s.CheckAfterUpdate));
    layout->addWidget(
        page->AddCheck(QStringLiteral("SocIgnoreError"), QStringLiteral("Ignore receive error"), s.ignoreCheckErrors));
    layout->addWidget(
        page->AddCheck(QStringLiteral("SendIgnoreError"), QStringLiteral("Ignore send error"), s.ignoreSendErrors));
    layout->addStretch(1);
    return page;
}

// Builds the settings for when a dial-up connection is made and ended. The rows do not disable one
// another, not even when "LAN only" is checked.
SettingsPage* MakeDialUpPage(Settings& s) {
    auto* page = new SettingsPage;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(page->AddCheck(QStringLiteral("RasCon"),
                                     QStringLiteral("Force connection to check mail at start"), s.dialAtCheck));
    layout->addWidget(page->AddCheck(QStringLiteral("RasCheckEndDisCon"), QStringLiteral("Disconnect, on exit program"),
                                     s.RasCheckEndDisCon));
    layout->addWidget(
        page->AddCheck(QStringLiteral("RasEndDisCon"), QStringLiteral("Disconnect, when ending"), s.RasEndDisCon));
    layout->addWidget(
        page->AddCheck(QStringLiteral("RasNoCheck"), QStringLiteral("Auto check only if connected"), s.RasNoCheck));
    auto* form = new QFormLayout;
    // The number is in seconds, as the unit behind it says, unlike the minutes of the automatic
    // check.
    form->addRow(QStringLiteral("Pause time between dial-up attempts:"),
                 WithUnit(page->AddNumber(QStringLiteral("RasWaitSec"), s.RasWaitSec), QStringLiteral("sec")));
    layout->addLayout(form);
    layout->addWidget(
        page->AddCheck(QStringLiteral("EnableLAN"), QStringLiteral("LAN only: never dial up"), s.lanOnly));
    // Plain text that is bound to no setting.
    layout->addWidget(new QLabel(QStringLiteral("Every account has connection initialised"), page));
    layout->addStretch(1);
    return page;
}

// Builds the tray, warning and list order settings. The order is held in two fields: LvAutoSort
// says which boxes are sorted, LvSortItem by which column and in which direction.
SettingsPage* MakeOtherPage(Settings& s) {
    auto* page = new SettingsPage;
    auto* layout = new QVBoxLayout(page);
    // OptionsCommand creates or removes the icon from this field as soon as the sheet is accepted.
    layout->addWidget(page->AddCheck(QStringLiteral("ShowTrayIcon"), QStringLiteral("Show tray icon"), s.ShowTrayIcon));
    layout->addWidget(page->AddCheck(QStringLiteral("MoveAllMailBox"),
                                     QStringLiteral("Scan all accounts when seeking unread mail"), s.MoveAllMailBox));
    layout->addWidget(
        page->AddCheck(QStringLiteral("ExpertMode"), QStringLiteral("Disable Warning Popup Boxes"), s.ExpertMode));

    auto* groups = new QHBoxLayout;
    auto* sorting = new QGroupBox(QStringLiteral("Mail List Sorting"), page);
    auto* sortingLayout = new QVBoxLayout(sorting);
    auto* asServer = new QRadioButton(QStringLiteral("As server"), sorting);
    auto* savebox = new QRadioButton(QStringLiteral("SaveBox"), sorting);
    auto* all = new QRadioButton(QStringLiteral("All"), sorting);
    for (QRadioButton* r : {asServer, savebox, all}) sortingLayout->addWidget(r);
    asServer->setChecked(s.LvAutoSort == AutoSort::None);
    savebox->setChecked(s.LvAutoSort == AutoSort::Savebox);
    all->setChecked(s.LvAutoSort == AutoSort::All);
    // The buttons exclude each other, so at most one is checked. None checked gives Savebox, the
    // last branch, unlike ListSaveMode on the "Recv" page, which would keep its old value.
    page->AddField(QStringLiteral("LvAutoSort"), sorting, [&s, asServer, savebox, all] {
        s.LvAutoSort = asServer->isChecked()                       ? AutoSort::None
                       : all->isChecked() && !savebox->isChecked() ? AutoSort::All
                                                                   : AutoSort::Savebox;
    });
    groups->addWidget(sorting);

    auto* column = new QGroupBox(QStringLiteral("Column"), page);
    auto* columnLayout = new QGridLayout(column);
    // The sign of LvSortItem holds the direction and its size the column. A value of -SORT_DATE
    // therefore checks both "Date" and "Reverse Order".
    const int key = s.LvSortItem < 0 ? -s.LvSortItem : s.LvSortItem;
    struct Choice {
        const char* text;
        int key;
    };
    // Static, so the callback below can use the table after this function has returned and without
    // capturing it.
    static constexpr Choice kColumns[] = {
        {"Subject", SORT_SUBJECT}, {"From", SORT_FROM}, {"Date", SORT_DATE}, {"Size", SORT_SIZE}};
    // Filled in the order of kColumns, so the same index finds a button here and its sort key
    // there.
    std::vector<QRadioButton*> radios;
    for (const Choice& c : kColumns) {
        auto* r = new QRadioButton(QString::fromLatin1(c.text), column);
        r->setChecked(key == c.key);
        // Two buttons to a row, counted by those already added: 0 and 1 go to row 0, 2 and 3 to
        // row 1.
        columnLayout->addWidget(r, static_cast<int>(radios.size()) / 2, static_cast<int>(radios.size()) % 2);
        radios.push_back(r);
    }
    auto* reverse = new QCheckBox(QStringLiteral("Reverse Order"), column);
    reverse->setChecked(s.LvSortItem < 0);
    // Row 2 is the first one free below four buttons, and the box spans both columns. A fifth
    // entry in kColumns would land in this row too, so the number would have to move with it.
    columnLayout->addWidget(reverse, 2, 0, 1, 2);
    // The vector is captured by copy because the local one is gone by the time the callback runs;
    // the buttons it points to live on as children of the group.
    page->AddField(QStringLiteral("LvSortItem"), column, [&s, radios, reverse] {
        int chosen = SORT_FROM;  // none checked (the icon, number or thread order)
        for (std::size_t i = 0; i < radios.size(); ++i)
            if (radios[i]->isChecked()) {
                chosen = kColumns[i].key;
                break;
            }
        // Puts the sign back, the reverse of the split above: "Size" with "Reverse Order" checked
        // is stored as -SORT_SIZE.
        s.LvSortItem = reverse->isChecked() ? -chosen : chosen;
    });
    groups->addWidget(column);
    layout->addLayout(groups);
    layout->addStretch(1);
    return page;
}

// Assembles the sheet from the nine page makers. The settings are held by reference throughout, so
// they must outlive the sheet. The caller owns the result even when a parent is given: destroying
// it removes it from the parent, so it must go before the parent does.
std::unique_ptr<SettingsSheet> MakeGlobalOptionsSheet(Settings& settings, QWidget* parent) {
    auto sheet = std::make_unique<SettingsSheet>(QStringLiteral("Global Options"), parent);
    struct PageMaker {
        const char* title;
        // A plain function pointer, so a new page needs a maker with exactly this signature.
        SettingsPage* (*make)(Settings&);
    };
    // The pages are added to the sheet in this order. Makers from both page sources stand in the
    // one table.
    static constexpr PageMaker kPages[] = {
        {"Recv", MakeRecvPage},       {"Send", MakeSendPage},         {"Reply", MakeReplyPage},
        {"Check", MakeCheckPage},     {"Dial-up", MakeDialUpPage},    {"Other", MakeOtherPage},
        {"Display", MakeDisplayPage}, {"Programs", MakeProgramsPage}, {"Advanced", MakeAdvancedPage},
    };
    // AddPage is handed a function that builds the page, not the page itself. The pointer is
    // copied into the lambda by make = p.make, so nothing refers to the loop variable afterwards.
    for (const PageMaker& p : kPages)
        sheet->AddPage(QString::fromLatin1(p.title), [&settings, make = p.make] { return make(settings); });
    return sheet;
}

}  // namespace rorur
