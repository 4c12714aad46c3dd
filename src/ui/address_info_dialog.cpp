/*
 * Lists the addresses from a mail's headers as rows and passes the selected ones on to the
 * composer or the address book. The constructor splits the header fields into rows, and the
 * buttons later read the selection back from the row widget. New mail and Reply join the selection
 * into one text, keep what the composer answers in opened_, and close the dialog only when
 * something opened. Adding to the book takes the rows one by one and leaves the dialog open.
 */
#include "ui/address_info_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <new>

#include "store/address_book.h"

#include "core/compose.h"

#include "ui/address_book_dialog.h"
#include "ui/compose_util.h"
#include "ui/composer.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"

namespace rorur {
namespace {

const QString kNoAddressSelected = QStringLiteral("No address selected");

}  // namespace

AddressInfoDialog::AddressInfoDialog(MainWindow& main, MailItemPtr mail, int mailBox, QWidget* parent)
    : QDialog(parent), main_(main), mail_(std::move(mail)), mailBox_(mailBox), opened_(EditOpenResult::None) {
    setWindowTitle(QStringLiteral("Address information"));
    rows_ = new QTreeWidget(this);
    rows_->setColumnCount(2);
    rows_->setHeaderLabels({QStringLiteral("Header"), QStringLiteral("Mail address")});
    rows_->setRootIsDecorated(false);
    rows_->setAllColumnsShowFocus(true);
    rows_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    rows_->setColumnWidth(0, 80);
    // Reads through mail_, since the parameter `mail` has been moved from by now; the mail must
    // not be null.
    const std::pair<const char*, const OptionalText*> fields[] = {
        {"From:", &mail_->From}, {"Reply-To:", &mail_->ReplyTo}, {"To:", &mail_->To}, {"Cc:", &mail_->Cc}};
    for (const auto& [header, value] : fields) {
        // An absent header gives no row. A header with two entries gives two rows, and an address
        // that stands in both From and Reply-To is listed twice.
        if (!*value) continue;
        for (const std::u16string& entry : AddressEntries(**value))
            new QTreeWidgetItem(rows_, {QString::fromLatin1(header), Q(entry)});
    }
    // Making a row current also selects it, so the buttons work without a click first. An empty
    // list has no row 0.
    if (QTreeWidgetItem* first = rows_->topLevelItem(0)) rows_->setCurrentItem(first);

    auto* newMail = new QPushButton(QStringLiteral("New mail"), this);
    auto* reply = new QPushButton(QStringLiteral("Reply"), this);
    auto* book = new QPushButton(QStringLiteral("Address book"), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    newMail->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(newMail);
    buttons->addWidget(reply);
    buttons->addWidget(book);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rows_, 1);
    layout->addLayout(buttons);
    resize(460, 260);

    connect(newMail, &QPushButton::clicked, this, [this] { NewMail(false); });
    connect(reply, &QPushButton::clicked, this, &AddressInfoDialog::Reply);
    connect(book, &QPushButton::clicked, this, &AddressInfoDialog::AddToBook);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Quiet, because a double click with Ctrl held can leave nothing selected.
    connect(rows_, &QTreeWidget::itemDoubleClicked, this, [this] { NewMail(true); });
}

// Joins in row order, not in the order of the clicks: rows A and C selected give "A, C". Reply and
// NewMail take an empty result as no selection.
std::u16string AddressInfoDialog::SelectedAddresses() const {
    std::u16string joined;
    for (int i = 0; i < rows_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = rows_->topLevelItem(i);
        if (!row->isSelected()) continue;
        if (!joined.empty()) joined += u", ";
        joined += W16(row->text(1));
    }
    return joined;
}

// Collects the rows before asking, as the question states their number.
void AddressInfoDialog::AddToBook() {
    QList<QTreeWidgetItem*> picked;
    for (int i = 0; i < rows_->topLevelItemCount(); ++i)
        if (rows_->topLevelItem(i)->isSelected()) picked << rows_->topLevelItem(i);
    if (picked.isEmpty()) {
        ErrorBoxAt(this, kNoAddressSelected);
        return;
    }
    const QString question = QStringLiteral("Add %1 mail addresses to the address book?").arg(picked.size());
    if (!AskYesNoBox(this, question, QStringLiteral("Rorur"), false, false)) return;
    AppState& app = main_.App();
    for (const QTreeWidgetItem* row : picked) {
        try {
            // A failed allocation ends the loop: rows already added stay in the book in memory,
            // and the save below is not reached.
            app.addressBook.entries.push_back({HeaderFieldText(row->text(1)), u""});
        } catch (const std::bad_alloc&) {
            ErrorBoxAt(this, QStringLiteral("Address not added"));
            return;
        }
    }
    if (!AddressBookAutoSave(app)) ErrorBoxAt(this, QStringLiteral("Save File error"));
}

void AddressInfoDialog::Reply() {
    const std::u16string addresses = SelectedAddresses();
    if (addresses.empty()) {
        ErrorBoxAt(this, kNoAddressSelected);
        return;
    }
    // The chosen addresses replace Reply-To in a copy, so the received mail keeps its own header.
    MailItemPtr copy = MailItemCopy(*mail_);
    copy->ReplyTo = addresses;
    opened_ = main_.TheComposer().Open(EditMode::Reply, copy, mailBox_);
    // On None, such as a cancelled property dialog, this dialog stays open with its selection.
    if (opened_ != EditOpenResult::None) accept();
}

void AddressInfoDialog::NewMail(bool quiet) {
    const std::u16string addresses = SelectedAddresses();
    if (addresses.empty()) {
        if (!quiet) ErrorBoxAt(this, kNoAddressSelected);
        return;
    }
    opened_ = main_.TheComposer().OpenFromText(addresses);
    if (opened_ != EditOpenResult::None) accept();
}

}  // namespace rorur
