// The main window's commands for writing mail: New message, Reply and
// Forward (Property in the Outbox), the address book, and the message
// request of the command line.
#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTreeView>

#include "text/strings.h"

#include "core/command_line.h"
#include "core/compose.h"
#include "core/cycle.h"

#include "ui/address_book_dialog.h"
#include "ui/composer.h"
#include "ui/mail_list_model.h"
#include "ui/mail_list_view.h"
#include "ui/mail_property_dialog.h"
#include "ui/main_window.h"

namespace rorur {

void MainWindow::AddComposeFileActions(QMenu* file) {
    // Qt shows the text after the tab in the menu's shortcut column, but it binds no key. The keys
    // have actions of their own (CreateKeys).
    AddCommand(file, Command::NewMessage, QStringLiteral("&New message...\tCtrl+W"));
    AddCommand(file, Command::AddressBook, QStringLiteral("&Address book..."));
    file->addSeparator();
}

void MainWindow::AddComposeMailActions(QMenu* mail) {
    // Forward stands above Reply.
    AddCommand(mail, Command::Forward, QStringLiteral("&Forward...\tCtrl+O"));
    AddCommand(mail, Command::Reply, QStringLiteral("&Reply...\tCtrl+R"));
}

void MainWindow::ComposeMenusFollowBox() {
    // Forward has no place in the Outbox; there its key opens the property
    // dialog, as Reply's does.
    const bool outbox = app_.current == kOutboxIndex;
    commands_[Command::Reply]->setText(outbox ? QStringLiteral("&Property...") : QStringLiteral("&Reply...\tCtrl+R"));
    commands_[Command::Forward]->setVisible(!outbox);
}

// The main window hides only when the edit window is really shown. After any other result it
// stays, so the user is not left without a window.
EditOpenResult MainWindow::OpenEditWindow(EditMode mode, const MailItemPtr& source, int sourceBox, bool replyAll) {
    const EditOpenResult result = composer_->Open(mode, source, sourceBox, replyAll);
    if (result == EditOpenResult::Shown) hide();
    return result;
}

// Unlike OpenEditWindow this does not hide the main window; ApplyCommandLine and
// AddressBookCommand do so themselves on Shown.
EditOpenResult MainWindow::OpenMessageRequest(const std::u16string& text) { return composer_->OpenFromText(text); }

// The account is shown before the message is opened, so the composer starts with that box as the
// current one. An unknown account name changes nothing, and the message is still opened.
void MainWindow::ApplyCommandLine(const std::u16string& line) {
    const CommandLineRequest request = ProcessCommandLine(line);
    if (request.account) {
        const int index = MailBoxFindByName(app_.table, *request.account);
        if (index >= 0) ShowMailBox(index);
    }
    // A URL with a space in it comes as one quoted word of the command line.
    std::u16string message = request.message;
    // The quotes come off only around a mailto: URL: the 12 characters "mailto:x y" become the 10
    // between the quotes. Other quoted text is passed on unchanged.
    if (message.size() > 2 && message.front() == u'"' && message.back() == u'"' &&
        StrStartsNoCase(std::u16string_view(message).substr(1), u"mailto:"))
        message = message.substr(1, message.size() - 2);
    if (!message.empty() && OpenMessageRequest(message) == EditOpenResult::Shown) hide();
}

void MainWindow::SelectOnlyRow(const MailItem& item) {
    const int row = model_->RowOf(item);
    // A negative row means that the item is not in the list on show, and selection and focus then
    // stay as they are.
    if (row < 0) return;
    model_->ItemChanged(item);
    const QModelIndex index = model_->index(row, 0);
    list_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list_->scrollTo(index);
    list_->setFocus();
}

// A new message has no source, hence the null item and the box index -1.
void MainWindow::NewMessage() { OpenEditWindow(EditMode::New, nullptr, -1); }

void MainWindow::ReplyCommand() {
    const QModelIndex focused = list_->currentIndex();
    if (!focused.isValid() || !list_->selectionModel()->isSelected(focused)) return;
    // The row number depends on the sort order, so the model gives the position in Items.
    const int slot = model_->SlotOf(focused.row());
    if (slot < 0) return;
    const MailItemPtr item = app_.table[app_.current].Items[static_cast<std::size_t>(slot)];
    if (app_.current != kOutboxIndex) {
        OpenEditWindow(EditMode::Reply, item, app_.current);
        return;
    }
    MailPropertyDialog dialog(app_, *item, false, this);
    // The row is repainted only after the dialog was accepted.
    if (dialog.exec() == QDialog::Accepted) model_->ItemChanged(*item);
}

void MainWindow::ForwardCommand() {
    if (app_.current == kOutboxIndex) {
        ReplyCommand();
        return;
    }
    const QModelIndex focused = list_->currentIndex();
    if (!focused.isValid() || !list_->selectionModel()->isSelected(focused)) return;
    const int slot = model_->SlotOf(focused.row());
    if (slot < 0) return;
    OpenEditWindow(EditMode::Forward, app_.table[app_.current].Items[static_cast<std::size_t>(slot)], app_.current);
}

void MainWindow::AddressBookCommand() {
    AddressBookDialog dialog(app_, false, this);
    // Accepting the dialog is not enough: a message is opened only if mail was asked for there.
    // The picked text takes the same path as a command line's message request.
    if (dialog.exec() == QDialog::Accepted && dialog.MailRequested()) {
        if (OpenMessageRequest(dialog.Picked()) == EditOpenResult::Shown) hide();
    }
}

}  // namespace rorur
