/*
 * Edits the header fields of one mail item through a main dialog and three smaller ones. The main
 * dialog copies Cc, Bcc, Attach and ReplyTo into scratch_ when it is built; the smaller ones hold
 * a reference to that copy, fill their widgets from it and write it back in their own accept().
 * Cancel in a smaller dialog therefore leaves the scratch as it was, and Cancel in the main one
 * leaves the item as it was. The smaller dialogs run modally as temporaries inside the main one,
 * which keeps their reference valid.
 */
#include "ui/mail_property_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/compose.h"
#include "core/mail_commands.h"

#include "ui/address_book_dialog.h"
#include "ui/compose_util.h"
#include "ui/qt_text.h"

namespace rorur {
namespace {

// Priority values and the texts of the list, in list order.
constexpr MailPriority kPriorities[] = {MailPriority::Highest, MailPriority::Normal, MailPriority::Lowest};
// Counts the characters of the whole input field, not of one entry. Rows built from the stored
// lists do not pass through the field and are not cut.
constexpr int kAddressLimit = 254;

// The text in column 0 is a row's only record of its kind. TakeBack and accept compare it with
// kBccType and treat any other text as Cc.
const QString kCcType = QStringLiteral("Cc:");
const QString kBccType = QStringLiteral("Bcc:");

bool HasText(const std::optional<std::u16string>& s) { return s && !s->empty(); }

// The reverse of kPriorities: the row returned here must hold the same priority there and the
// matching text in the combo box. A value other than the two named ones shows as Normal, and OK
// then stores Normal.
int PriorityRow(MailPriority priority) {
    if (priority == MailPriority::Highest) return 0;
    if (priority == MailPriority::Lowest) return 2;
    return 1;
}

// The account a new message starts on: its own, else the one shown, else the first.
int InitialAccountRow(const AppState& app, const MailItem& item) {
    // An item that names a box never falls back to the account shown: if the name is not found, or
    // belongs to a box before the accounts, row 0 is taken. Otherwise the row is the table index
    // less kFirstAccountIndex, so the third account gives row 2.
    if (item.MailBoxName) {
        const int index = MailBoxFindByName(app.table, *item.MailBoxName);
        return index >= kFirstAccountIndex ? index - kFirstAccountIndex : 0;
    }
    return app.current >= kFirstAccountIndex ? app.current - kFirstAccountIndex : 0;
}

// The slots are virtual, so a click on OK runs the accept() of the dialog's own class, which may
// return without closing.
QDialogButtonBox* OkCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

}  // namespace

// --- Property ---------------------------------------------------------------------

MailPropertyDialog::MailPropertyDialog(AppState& app, MailItem& item, bool quoteOffered, QWidget* parent)
    : QDialog(parent), app_(app), item_(item) {
    setWindowTitle(QStringLiteral("Property"));
    // Filled by position, in the order the struct declares its fields. All four have the same
    // type, so a changed order would still compile and swap the fields.
    scratch_ = {item.Cc, item.Bcc, item.Attach, item.ReplyTo};

    account_ = new QComboBox(this);
    // Row n stands for table entry kFirstAccountIndex + n. accept() turns the row back into an
    // index the same way, so the table must keep its order while the dialog is open.
    for (int i = kFirstAccountIndex; i < app.table.Count(); ++i) account_->addItem(Q(BoxDisplayName(app.table[i])));
    if (account_->count() > 0) account_->setCurrentIndex(std::min(InitialAccountRow(app, item), account_->count() - 1));
    auto* toButton = new QPushButton(QStringLiteral("To:"), this);
    to_ = new QLineEdit(Q(item.To), this);
    subject_ = new QLineEdit(Q(item.Subject), this);
    ccBcc_ = new QPushButton(this);
    attach_ = new QPushButton(this);
    other_ = new QPushButton(this);
    quote_ = new QCheckBox(QStringLiteral("Quote text"), this);
    // When no quote is offered the box is both hidden and unchecked, so Quote() answers false
    // whatever the setting says.
    quote_->setVisible(quoteOffered);
    quote_->setChecked(quoteOffered && app.settings.AutoQuotation);
    priority_ = new QComboBox(this);
    priority_->addItems({QStringLiteral("High"), QStringLiteral("Normal"), QStringLiteral("Low")});
    priority_->setCurrentIndex(PriorityRow(item.priority));
    readReceipt_ = new QCheckBox(QStringLiteral("Read Receipt"), this);
    readReceipt_->setChecked(item.readReceipt);
    deliveryReceipt_ = new QCheckBox(QStringLiteral("Delivery Receipt"), this);
    deliveryReceipt_->setChecked(item.deliveryReceipt);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Account:"), this), 0, 0);
    grid->addWidget(account_, 0, 1);
    grid->addWidget(toButton, 1, 0);
    grid->addWidget(to_, 1, 1);
    auto* subjectLabel = new QLabel(QStringLiteral("Subject:"), this);
    subjectLabel->setBuddy(subject_);
    grid->addWidget(subjectLabel, 2, 0);
    grid->addWidget(subject_, 2, 1);
    grid->setColumnStretch(1, 1);
    auto* subButtons = new QHBoxLayout;
    subButtons->addWidget(ccBcc_);
    subButtons->addWidget(attach_);
    subButtons->addWidget(other_);
    subButtons->addStretch(1);
    auto* options = new QHBoxLayout;
    auto* priorityLabel = new QLabel(QStringLiteral("Priority:"), this);
    priorityLabel->setBuddy(priority_);
    options->addWidget(priorityLabel);
    options->addWidget(priority_);
    options->addSpacing(12);
    options->addWidget(readReceipt_);
    options->addWidget(deliveryReceipt_);
    options->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(subButtons);
    layout->addWidget(quote_);
    layout->addLayout(options);
    layout->addWidget(OkCancel(this));
    // The three buttons were made without a text and get their first one here, which needs
    // scratch_ to be filled already.
    RefreshCaptions();
    setMinimumWidth(460);

    connect(toButton, &QPushButton::clicked, this, &MailPropertyDialog::PickTo);
    connect(ccBcc_, &QPushButton::clicked, this, &MailPropertyDialog::OpenCcBcc);
    connect(attach_, &QPushButton::clicked, this, &MailPropertyDialog::OpenAttach);
    connect(other_, &QPushButton::clicked, this, &MailPropertyDialog::OpenOther);
    (item.To && !item.To->empty() ? subject_ : to_)->setFocus();
}

bool MailPropertyDialog::Quote() const { return quote_->isChecked(); }

// Reads the scratch, not the item, so the marks follow what the smaller dialogs have accepted even
// before this dialog's OK. Cc and Bcc share one button, and either is enough to mark it.
void MailPropertyDialog::RefreshCaptions() {
    ccBcc_->setText(MarkedCaption(QStringLiteral("Cc, Bcc"), HasText(scratch_.Cc) || HasText(scratch_.Bcc)));
    attach_->setText(MarkedCaption(QStringLiteral("Attach"), HasText(scratch_.Attach)));
    other_->setText(MarkedCaption(QStringLiteral("Other"), HasText(scratch_.ReplyTo)));
}

void MailPropertyDialog::PickTo() {
    // Moved before the address book opens, so that after a pick the user goes on with the subject.
    // Without a pick the focus returns to To. A pick replaces the whole To text.
    subject_->setFocus();
    if (const auto picked = AddressBookPick(app_, this)) to_->setText(Q(*picked));
    else to_->setFocus();
}

void MailPropertyDialog::OpenCcBcc() {
    // The result of exec() is not needed: after Cancel the scratch is unchanged and the captions
    // come out the same.
    CcBccDialog(app_, scratch_, this).exec();
    RefreshCaptions();
}

void MailPropertyDialog::OpenAttach() {
    AttachDialog(scratch_, this).exec();
    RefreshCaptions();
}

void MailPropertyDialog::OpenOther() {
    OtherHeadersDialog(scratch_, this).exec();
    RefreshCaptions();
}

void MailPropertyDialog::accept() {
    // Both checks come before the first write to the item, so a refused text keeps the dialog open
    // with the item untouched. The subject is checked only once To has passed.
    if (!ModelCharsAccepted(app_.settings, to_) || !ModelCharsAccepted(app_.settings, subject_)) return;
    if (account_->count() > 0) {
        const MailBox& account = app_.table[kFirstAccountIndex + account_->currentIndex()];
        // The item refers to its account by name and not by index; InitialAccountRow looks that
        // name up when the item is opened again.
        item_.MailBoxName = account.Name ? *account.Name : BoxDisplayName(account);
        item_.From = ComposeFromAddress(account);
    } else {
        // With no account to choose, the name is cleared and From keeps its old value.
        item_.MailBoxName.reset();
    }
    item_.priority = kPriorities[priority_->currentIndex()];
    item_.readReceipt = readReceipt_->isChecked();
    item_.deliveryReceipt = deliveryReceipt_->isChecked();
    item_.To = HeaderFieldText(to_->text());
    item_.Subject = HeaderFieldText(subject_->text());
    item_.Cc = scratch_.Cc;
    item_.Bcc = scratch_.Bcc;
    item_.Attach = scratch_.Attach;
    item_.ReplyTo = scratch_.ReplyTo;
    // Derived from Attach, so it has to be set after the line that copies it. An empty text counts
    // as no attachment, just like a missing one.
    item_.hasAttachments = HasText(item_.Attach);
    QDialog::accept();
}

// --- Cc, Bcc ----------------------------------------------------------------------

CcBccDialog::CcBccDialog(AppState& app, MailPropertyScratch& scratch, QWidget* parent)
    : QDialog(parent), app_(app), scratch_(scratch) {
    setWindowTitle(QStringLiteral("Cc, Bcc"));
    auto* pick = new QPushButton(QStringLiteral("Address:"), this);
    address_ = new QLineEdit(this);
    address_->setMaxLength(kAddressLimit);
    cc_ = new QRadioButton(QStringLiteral("Cc"), this);
    bcc_ = new QRadioButton(QStringLiteral("Bcc"), this);
    // The two radio buttons share a parent and so exclude each other; one is checked from the
    // start, and Add() needs to read only bcc_.
    cc_->setChecked(true);
    auto* add = new QPushButton(QStringLiteral("Add"), this);
    add->setDefault(true);
    auto* remove = new QPushButton(QStringLiteral("Delete"), this);
    rows_ = new QTreeWidget(this);
    rows_->setColumnCount(2);
    rows_->setHeaderLabels({QStringLiteral("Type"), QStringLiteral("Mail address")});
    rows_->setRootIsDecorated(false);
    rows_->setAllColumnsShowFocus(true);
    rows_->setColumnWidth(0, 48);
    rows_->header()->setStretchLastSection(true);

    auto* top = new QHBoxLayout;
    top->addWidget(pick);
    top->addWidget(address_, 1);
    auto* kind = new QHBoxLayout;
    kind->addWidget(cc_);
    kind->addWidget(bcc_);
    kind->addStretch(1);
    kind->addWidget(add);
    kind->addWidget(remove);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(kind);
    layout->addWidget(rows_, 1);
    auto* buttons = OkCancel(this);
    // Enter in the address field adds it; OK is a click.
    buttons->button(QDialogButtonBox::Ok)->setAutoDefault(false);
    layout->addWidget(buttons);
    resize(420, 320);

    // Cc rows come first, then Bcc rows. Since accept() stores two separate lists, a mixed order
    // of the two kinds is not kept when the dialog is opened again.
    if (scratch.Cc) AddRows(*scratch.Cc, false);
    if (scratch.Bcc) AddRows(*scratch.Bcc, true);
    connect(add, &QPushButton::clicked, this, [this] { Add(); });
    connect(remove, &QPushButton::clicked, this, &CcBccDialog::DeleteRow);
    connect(pick, &QPushButton::clicked, this, &CcBccDialog::PickAddress);
    connect(rows_, &QTreeWidget::itemDoubleClicked, this, &CcBccDialog::TakeBack);
    // Bound to the list alone, so the Delete key removes a row only while the list has the focus
    // and still erases characters in the address field.
    auto* del = new QShortcut(QKeySequence::Delete, rows_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, this, &CcBccDialog::DeleteRow);
    address_->setFocus();
}

// Appends one row for each entry that AddressEntries finds, so a single typed text can add several
// rows. The tree owns the new items.
void CcBccDialog::AddRows(const std::u16string& list, bool bcc) {
    for (const std::u16string& entry : AddressEntries(list))
        new QTreeWidgetItem(rows_, {bcc ? kBccType : kCcType, Q(entry)});
}

// On false the text stays in the field for correction, and accept() relies on that answer to keep
// the dialog open.
bool CcBccDialog::Add() {
    if (!ModelCharsAccepted(app_.settings, address_)) return false;
    if (address_->text().isEmpty()) {
        ErrorBoxAt(this, QStringLiteral("No mail address set"));
        address_->setFocus();
        return false;
    }
    AddRows(W16(address_->text()), bcc_->isChecked());
    address_->clear();
    // The kind goes back to Cc after each add, so Bcc has to be chosen again for the next address.
    cc_->setChecked(true);
    address_->setFocus();
    return true;
}

void CcBccDialog::DeleteRow() {
    QTreeWidgetItem* row = rows_->currentItem();
    // The current row can be unselected, and then the Delete key or button must not remove a row
    // that is not highlighted.
    if (!row || !row->isSelected()) return;
    if (!AskYesNoBox(this, QStringLiteral("Delete it?"), QStringLiteral("Delete"), false, false)) return;
    // The index has to be read before the delete, which takes the row out of the tree.
    const int index = rows_->indexOfTopLevelItem(row);
    delete row;
    // Selects the row that moved up, or the new last one: deleting index 2 of three rows leaves
    // two, and min(2, 1) picks index 1. With no row left the index is -1, topLevelItem gives null
    // and the block is skipped.
    if (QTreeWidgetItem* next = rows_->topLevelItem(std::min(index, rows_->topLevelItemCount() - 1))) {
        rows_->setCurrentItem(next);
        next->setSelected(true);
        rows_->setFocus();
    }
}

// Moves a row back into the input field for editing, replacing what was typed there. The row is
// out of the list until it is added again, by Add or by OK.
void CcBccDialog::TakeBack() {
    QTreeWidgetItem* row = rows_->currentItem();
    if (!row) return;
    (row->text(0) == kBccType ? bcc_ : cc_)->setChecked(true);
    address_->setText(row->text(1));
    delete row;
    address_->setFocus();
}

void CcBccDialog::PickAddress() {
    address_->setFocus();
    // The pick only fills the field, so the kind can still be chosen before Add.
    if (const auto picked = AddressBookPick(app_, this)) address_->setText(Q(*picked));
}

void CcBccDialog::accept() {
    // An address still in the field is added as if Add had been clicked, so OK does not lose it.
    // If it is refused, nothing is stored and the dialog stays open.
    if (!address_->text().isEmpty() && !Add()) return;
    std::vector<std::u16string> cc, bcc;
    for (int i = 0; i < rows_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = rows_->topLevelItem(i);
        (row->text(0) == kBccType ? bcc : cc).push_back(W16(row->text(1)));
    }
    // Both lists are written anew from the rows, so deleting every row of a kind also replaces the
    // old list.
    scratch_.Cc = AddressJoin(cc);
    scratch_.Bcc = AddressJoin(bcc);
    QDialog::accept();
}

// --- Attach files -------------------------------------------------------------------

AttachDialog::AttachDialog(MailPropertyScratch& scratch, QWidget* parent) : QDialog(parent), scratch_(scratch) {
    setWindowTitle(QStringLiteral("Attach files"));
    files_ = new QListWidget(this);
    files_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const std::u16string& path : AttachPaths(scratch.Attach)) files_->addItem(Q(path));
    auto* add = new QPushButton(QStringLiteral("Add"), this);
    auto* remove = new QPushButton(QStringLiteral("Delete"), this);
    auto* side = new QVBoxLayout;
    side->addWidget(add);
    side->addWidget(remove);
    side->addStretch(1);
    auto* middle = new QHBoxLayout;
    middle->addWidget(files_, 1);
    middle->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(middle, 1);
    layout->addWidget(OkCancel(this));
    resize(480, 260);
    connect(add, &QPushButton::clicked, this, &AttachDialog::AddFile);
    connect(remove, &QPushButton::clicked, this, &AttachDialog::DeleteFiles);
    auto* del = new QShortcut(QKeySequence::Delete, files_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, this, &AttachDialog::DeleteFiles);
}

void AttachDialog::AddPath(const QString& path) {
    // Runs backwards because taking an item out shifts those after it. takeItem gives up
    // ownership, hence the delete. Paths are compared as exact text: adding "a" to a, b gives b,
    // a.
    for (int i = files_->count() - 1; i >= 0; --i)
        if (files_->item(i)->text() == path) delete files_->takeItem(i);
    files_->addItem(path);
}

void AttachDialog::AddFile() {
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Open"), QString(), QStringLiteral("All Files (*)"));
    // The path is empty when the file dialog was cancelled.
    if (!path.isEmpty()) AddPath(path);
}

void AttachDialog::DeleteFiles() {
    const QList<QListWidgetItem*> picked = files_->selectedItems();
    if (picked.isEmpty()) return;
    if (!AskYesNoBox(this, QStringLiteral("Release the link to the attached file?"), QStringLiteral("Delete"), false,
                     false))
        return;
    // Deleting an item also takes it out of the list widget. The selection was returned as a list
    // of its own, so it can be walked meanwhile. Only the entries go; the files on disk stay.
    qDeleteAll(picked);
}

void AttachDialog::accept() {
    std::vector<std::u16string> paths;
    for (int i = 0; i < files_->count(); ++i) paths.push_back(W16(files_->item(i)->text()));
    // Stored in list order, the order in which the paths are listed when the dialog is opened
    // again.
    scratch_.Attach = AttachJoin(paths);
    QDialog::accept();
}

// --- Other headers ------------------------------------------------------------------

OtherHeadersDialog::OtherHeadersDialog(MailPropertyScratch& scratch, QWidget* parent)
    : QDialog(parent), scratch_(scratch) {
    setWindowTitle(QStringLiteral("Other headers"));
    replyTo_ = new QLineEdit(Q(scratch.ReplyTo), this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Reply-To:"), replyTo_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(OkCancel(this));
    setMinimumWidth(380);
}

void OtherHeadersDialog::accept() {
    // Goes to the scratch only; the item receives it with the property dialog's OK.
    scratch_.ReplyTo = HeaderFieldText(replyTo_->text());
    QDialog::accept();
}

}  // namespace rorur
