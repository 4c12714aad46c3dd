/*
 * Shows the address book as rows of a list and lets the user edit, reorder, pick from or mail to
 * them. The rows are the working state; Rebuild copies them into app.addressBook and is reached
 * from OK and from Mail, so Cancel leaves the book as it was. In picking mode OK also gathers the
 * selected addresses, which AddressBookPick hands to its caller. Outside that mode Mail closes the
 * dialog with the addresses and a flag, and sending is left to the caller.
 */
#include "ui/address_book_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <new>

#include "store/address_book.h"

#include "core/app_files.h"

#include "ui/compose_util.h"
#include "ui/qt_text.h"

namespace rorur {
namespace {

// Counted in UTF-16 units, as QString does, so a character outside the basic plane takes two.
constexpr int kEntryLimit = 254;
const QString kNoAddressSelected = QStringLiteral("No address selected");

QString Limited(const QString& text) { return text.left(kEntryLimit); }

}  // namespace

// With AutoSave off nothing is written and the answer is still true, so that Rebuild reports only
// real write errors.
bool AddressBookAutoSave(const AppState& app) {
    if (!app.settings.AutoSave) return true;
    return AddressBookSave(app.dataFolder / kAddressBookFileName, app.addressBook);
}

// OK in picking mode also saves any edits made to the rows, since accept() rebuilds the book. A
// returned string stands for at least one selected row, because accept() refuses an empty
// selection.
std::optional<std::u16string> AddressBookPick(AppState& app, QWidget* parent) {
    AddressBookDialog dialog(app, true, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Picked();
}

// --- Address book -------------------------------------------------------------------

AddressBookDialog::AddressBookDialog(AppState& app, bool picking, QWidget* parent)
    : QDialog(parent), app_(app), picking_(picking) {
    setWindowTitle(QStringLiteral("Address book"));
    rows_ = new QTreeWidget(this);
    rows_->setColumnCount(2);
    rows_->setHeaderLabels({QStringLiteral("Mail address"), QStringLiteral("Comment")});
    rows_->setRootIsDecorated(false);
    rows_->setAllColumnsShowFocus(true);
    rows_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    rows_->setColumnWidth(0, app.settings.AddColSize[0]);
    rows_->setColumnWidth(1, app.settings.AddColSize[1]);
    for (const AddressEntry& entry : app.addressBook.entries)
        new QTreeWidgetItem(rows_, {Q(entry.address), Q(entry.comment)});

    auto* up = new QPushButton(QStringLiteral("^"), this);
    auto* down = new QPushButton(QStringLiteral("v"), this);
    up->setToolTip(QStringLiteral("Move up"));
    down->setToolTip(QStringLiteral("Move down"));
    auto* add = new QPushButton(QStringLiteral("Add"), this);
    auto* edit = new QPushButton(QStringLiteral("Edit"), this);
    auto* remove = new QPushButton(QStringLiteral("Delete"), this);
    auto* mail = new QPushButton(QStringLiteral("Mail"), this);
    mail->setEnabled(!picking);
    // Buttons in a QDialog are auto-default unless told otherwise; Enter could then press one of
    // these instead of OK.
    for (QPushButton* b : {up, down, add, edit, remove, mail}) b->setAutoDefault(false);
    auto* side = new QVBoxLayout;
    auto* moves = new QHBoxLayout;
    moves->addWidget(up);
    moves->addWidget(down);
    side->addLayout(moves);
    side->addSpacing(8);
    for (QPushButton* b : {add, edit, remove}) side->addWidget(b);
    side->addSpacing(8);
    side->addWidget(mail);
    side->addStretch(1);
    auto* middle = new QHBoxLayout;
    middle->addWidget(rows_, 1);
    middle->addLayout(side);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(middle, 1);
    layout->addWidget(buttons);
    constexpr int kMostOfTheScreen = 90;  // per cent
    // Wide enough for both columns beside a vertical scroll bar, so that no
    // horizontal one shows until the user widens a column.
    rows_->ensurePolished();
    const int columns = app.settings.AddColSize[0] + app.settings.AddColSize[1];
    const int list =
        columns + 2 * rows_->frameWidth() + rows_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, rows_);
    // Takes the dialog's natural width and swaps the list's own hint for the wanted list width.
    // With columns of 200 and 150, a frame of 1 and a scroll bar of 16, list is 368; a layout hint
    // of 380 with a list hint of 256 then gives 380 - 256 + 368 = 492.
    int width = layout->sizeHint().width() - rows_->sizeHint().width() + list;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        width = std::min(width, screen->availableGeometry().width() * kMostOfTheScreen / 100);
    resize(width, std::max(360, layout->sizeHint().height()));

    // Through virtual dispatch this runs AddressBookDialog::accept, which rebuilds the book before
    // closing.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(up, &QPushButton::clicked, this, [this] { MoveRows(true); });
    connect(down, &QPushButton::clicked, this, [this] { MoveRows(false); });
    connect(add, &QPushButton::clicked, this, [this] { EditRow(-1); });
    connect(edit, &QPushButton::clicked, this, &AddressBookDialog::EditFocused);
    connect(remove, &QPushButton::clicked, this, &AddressBookDialog::DeleteRows);
    connect(mail, &QPushButton::clicked, this, &AddressBookDialog::Mail);
    connect(rows_, &QTreeWidget::itemDoubleClicked, this, &AddressBookDialog::RowActivated);
    // WidgetShortcut limits the Delete key to the time the list itself has the focus.
    auto* del = new QShortcut(QKeySequence::Delete, rows_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, this, &AddressBookDialog::DeleteRows);
    rows_->setFocus();
}

// Walks the rows from top to bottom, so the addresses come in list order and not in the order they
// were clicked.
std::u16string AddressBookDialog::SelectedAddresses() const {
    std::u16string joined;
    for (int i = 0; i < rows_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = rows_->topLevelItem(i);
        if (!row->isSelected()) continue;
        if (!joined.empty()) joined += u", ";
        joined += W16(row->text(0));
    }
    return joined;
}

// A new row is created only after the editor is accepted, so Cancel leaves no blank row behind.
// The edited or added row ends up as the only selected one and is scrolled into view.
void AddressBookDialog::EditRow(int row) {
    QTreeWidgetItem* item = row >= 0 ? rows_->topLevelItem(row) : nullptr;
    AddressEditDialog editor(item ? item->text(0) : QString(), item ? item->text(1) : QString(), this);
    if (editor.exec() != QDialog::Accepted) return;
    if (!item) item = new QTreeWidgetItem(rows_);
    item->setText(0, editor.Address());
    item->setText(1, editor.Comment());
    rows_->clearSelection();
    item->setSelected(true);
    rows_->setCurrentItem(item);
    rows_->scrollToItem(item);
}

void AddressBookDialog::EditFocused() {
    QTreeWidgetItem* row = rows_->currentItem();
    // The current row need not be selected: Ctrl+click can deselect it and leave it current. With
    // several rows selected, only the current one is edited and the others lose their selection.
    if (!row || !row->isSelected()) {
        ErrorBoxAt(this, kNoAddressSelected);
        return;
    }
    rows_->clearSelection();
    row->setSelected(true);
    EditRow(rows_->indexOfTopLevelItem(row));
}

// A double click picks at once in picking mode and edits otherwise. A Ctrl+double click may leave
// nothing selected; that is ignored without a message.
void AddressBookDialog::RowActivated() {
    if (rows_->selectedItems().isEmpty()) return;
    if (picking_) accept();
    else if (rows_->currentItem() && rows_->currentItem()->isSelected()) EditFocused();
}

void AddressBookDialog::DeleteRows() {
    const QList<QTreeWidgetItem*> picked = rows_->selectedItems();
    if (picked.isEmpty()) {
        ErrorBoxAt(this, kNoAddressSelected);
        return;
    }
    if (!AskYesNoBox(this, QStringLiteral("Delete it?"), QStringLiteral("Delete"), false, false)) return;
    // Deleting a QTreeWidgetItem also takes it out of its tree. The book itself still holds the
    // entries until Rebuild.
    qDeleteAll(picked);
}

void AddressBookDialog::MoveRows(bool up) {
    const int count = rows_->topLevelItemCount();
    std::vector<int> picked;
    for (int i = 0; i < count; ++i)
        if (rows_->topLevelItem(i)->isSelected()) picked.push_back(i);
    // If a selected row is already at the edge, the whole move is refused, so the selected rows
    // keep their distances.
    if (picked.empty() || (up && picked.front() == 0) || (!up && picked.back() == count - 1)) return;
    // Moving down starts from the lowest row so that the remaining indexes stay valid. With A B C
    // D and A, B selected, moving index 1 gives A C B D, then index 0 gives C A B D; in ascending
    // order A would move twice and B would end up above it.
    if (!up) std::reverse(picked.begin(), picked.end());
    for (int from : picked) {
        QTreeWidgetItem* row = rows_->takeTopLevelItem(from);
        rows_->insertTopLevelItem(up ? from - 1 : from + 1, row);
        // Taking a row out of the tree drops its selection, so it is set again; the same rows can
        // then be moved repeatedly.
        row->setSelected(true);
        rows_->scrollToItem(row);
    }
}

void AddressBookDialog::Mail() {
    if (rows_->selectedItems().isEmpty()) {
        ErrorBoxAt(this, kNoAddressSelected);
        return;
    }
    const std::u16string addresses = SelectedAddresses();
    if (!Rebuild()) return;
    picked_ = addresses;
    mailRequested_ = true;
    // The base accept() is called directly, as the book has just been rebuilt and the class's own
    // accept() would do it a second time. The flag and the addresses are set only after Rebuild
    // succeeds.
    QDialog::accept();
}

// Returns false only when memory runs out, which keeps the dialog open. The column widths are
// stored here as well, so a width changed before Cancel is not remembered.
bool AddressBookDialog::Rebuild() {
    AddressBook& book = app_.addressBook;
    book.entries.clear();
    try {
        for (int i = 0; i < rows_->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = rows_->topLevelItem(i);
            // Cut here too, because rows filled from the book may never have passed through the
            // editor and its length limit.
            book.entries.push_back({W16(Limited(row->text(0))), W16(Limited(row->text(1)))});
        }
    } catch (const std::bad_alloc&) {
        ErrorBoxAt(this, QStringLiteral("Memory Allocation error"));
        return false;
    }
    // A failed write is reported but does not stop the closing: the book in memory already holds
    // the new rows.
    if (!AddressBookAutoSave(app_)) ErrorBoxAt(this, QStringLiteral("Save File error"));
    app_.settings.AddColSize[0] = rows_->columnWidth(0);
    app_.settings.AddColSize[1] = rows_->columnWidth(1);
    return true;
}

// Outside picking mode no selection is needed and picked_ stays empty. In picking mode an empty
// selection keeps the dialog open, before anything is written to the book.
void AddressBookDialog::accept() {
    if (picking_) {
        if (rows_->selectedItems().isEmpty()) {
            ErrorBoxAt(this, kNoAddressSelected);
            return;
        }
        picked_ = SelectedAddresses();
    }
    if (!Rebuild()) return;
    QDialog::accept();
}

// --- Entry editor --------------------------------------------------------------------

AddressEditDialog::AddressEditDialog(const QString& address, const QString& comment, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Address"));
    address_ = new QLineEdit(Limited(address), this);
    comment_ = new QLineEdit(Limited(comment), this);
    // Holds typing and pasting to the same limit that Limited applies to the initial text.
    address_->setMaxLength(kEntryLimit);
    comment_->setMaxLength(kEntryLimit);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Mail address:"), address_);
    form->addRow(QStringLiteral("Comment:"), comment_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(400);
}

// The rows receive the text as HeaderFieldText returns it, not the raw content of the edits.
QString AddressEditDialog::Address() const { return Q(HeaderFieldText(address_->text())); }
QString AddressEditDialog::Comment() const { return Q(HeaderFieldText(comment_->text())); }

// Only the address is required; the comment may stay empty. On refusal the focus goes back to the
// address field and the editor stays open.
void AddressEditDialog::accept() {
    if (address_->text().isEmpty()) {
        ErrorBoxAt(this, QStringLiteral("No mail address entered"));
        address_->setFocus();
        return;
    }
    QDialog::accept();
}

}  // namespace rorur
