// The main window's menu bar and the one place every command of its menus,
// toolbar, keys and popups is run from.
#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTreeView>

#include "core/cycle.h"

#include "ui/mail_list_view.h"
#include "ui/mail_move_dialog.h"
#include "ui/main_toolbar.h"
#include "ui/main_window.h"

namespace rorur {
namespace {

// Builds the menu bar and, with it, the toolbar, keys and tray menu, and runs the chosen commands.
// AddCommand ties a menu entry to a command id and files its action in commands_, where
// UpdateMenus and DialUpMenusFollow later find it to gray, check or rename it. Triggering an entry
// or a key leads to RunCommand, which hands connection commands to the cycle and the others to the
// window's own methods. CreateActions therefore has to run before the first update of the menus.
bool ShiftHeld() { return QGuiApplication::keyboardModifiers() & Qt::ShiftModifier; }

}  // namespace

QAction* MainWindow::AddCommand(QMenu* menu, Command id, const QString& text) {
    // The text after a tab is the key the menu shows; the keys themselves
    // live on actions of their own (CreateKeys), so that graying an item
    // does not silence its key.
    QAction* action = menu->addAction(text);
    // The lambda drops the checked state that Qt passes. For a checkable entry Qt flips the mark
    // first, then the command changes its setting, and the mark has to be set again from that
    // setting, as DialUpMenusFollow does for LAN.
    connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
    // One action is kept per id. A second entry with the same id would replace the first, which
    // would then no longer be grayed or renamed.
    commands_[id] = action;
    return action;
}

void MainWindow::CreateActions() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    AddComposeFileActions(file);
    AddCommand(file, Command::Options, QStringLiteral("&Options..."));
    file->addSeparator();
    // Ends with a separator of its own, so none is added after it.
    AddDialUpFileActions(file);
    AddCommand(file, Command::ImportMail, QStringLiteral("&Import mail..."));
    AddCommand(file, Command::ExportMail, QStringLiteral("E&xport mail..."));
    AddCommand(file, Command::SaveAll, QStringLiteral("&Save All"));
    file->addSeparator();
    AddCommand(file, Command::About, QStringLiteral("&About..."));
    file->addSeparator();
    AddCommand(file, Command::Exit, QStringLiteral("&Exit"));

    QMenu* account = menuBar()->addMenu(QStringLiteral("&Account"));
    AddCommand(account, Command::AddAccount, QStringLiteral("&Add..."));
    AddCommand(account, Command::EditAccount, QStringLiteral("&Edit..."));
    AddCommand(account, Command::DeleteAccount, QStringLiteral("&Delete"));
    account->addSeparator();
    AddCommand(account, Command::MoveAccountUp, QStringLiteral("Move &up"));
    AddCommand(account, Command::MoveAccountDown, QStringLiteral("Move d&own"));
    account->addSeparator();
    AddCommand(account, Command::SortByIcon, QStringLiteral("&Sort by icon"));
    // Ctrl+T triggers the separate action from CreateKeys, which does not flip this entry's mark;
    // the mark has to be set in code.
    AddCommand(account, Command::ThreadMode, QStringLiteral("&Thread mode\tCtrl+T"))->setCheckable(true);
    account->addSeparator();
    AddCommand(account, Command::Initialise, QStringLiteral("&Initialise..."));
    AddCommand(account, Command::SwitchAccounts, QStringLiteral("&Switch accounts"));

    QMenu* connectMenu = menuBar()->addMenu(QStringLiteral("&Connect"));
    AddCommand(connectMenu, Command::CheckAccount, QStringLiteral("&Check account\tCtrl+N"));
    AddCommand(connectMenu, Command::CheckAll, QStringLiteral("Check &all accounts\tCtrl+J"));
    AddCommand(connectMenu, Command::UpdateAccount, QStringLiteral("&Update account\tCtrl+E"));
    AddCommand(connectMenu, Command::UpdateAll, QStringLiteral("U&pdate all accounts\tCtrl+G"));
    connectMenu->addSeparator();
    AddCommand(connectMenu, Command::Stop, QStringLiteral("&Stop\tCtrl+S"));

    mailMenu_ = menuBar()->addMenu(QStringLiteral("&Mail"));
    AddCommand(mailMenu_, Command::Open, QStringLiteral("&Open"));
    AddComposeMailActions(mailMenu_);
    mailMenu_->addSeparator();
    // The texts of the Outbox's own (sending, copies) follow the shown box.
    AddCommand(mailMenu_, Command::MarkForDownload, QStringLiteral("&Mark for download\tCtrl+D"));
    AddCommand(mailMenu_, Command::MarkForDelete, QStringLiteral("Mark for &delete\tCtrl+Del"));
    AddCommand(mailMenu_, Command::CancelMark, QStringLiteral("&Cancel mark\tCtrl+U"));
    AddCommand(mailMenu_, Command::MarkRead, QStringLiteral("Mark as r&ead\tCtrl+B"));
    AddCommand(mailMenu_, Command::MarkUnread, QStringLiteral("Mark as &unread\tCtrl+Shift+B"));
    mailMenu_->addSeparator();
    AddCommand(mailMenu_, Command::CopyToSavebox, QStringLiteral("Copy to &Savebox\tCtrl+C"));
    AddCommand(mailMenu_, Command::DeleteFromList, QStringLiteral("Delete from &list"));
    mailMenu_->addSeparator();
    AddCommand(mailMenu_, Command::SelectAll, QStringLiteral("Select &all\tCtrl+A"));

    // Comes after the menus because it is handed commands_, which they have filled by now.
    toolBar_ = MainToolBarCreate(*this, commands_);
    // Installs event filters on the mail list and its viewport, so list_ must exist before
    // CreateActions is called.
    CreateKeys();
    CreateTrayMenu();
}

// Does not ask whether the menu entry is enabled, and a key can arrive while its entry is gray.
// Each command has to test its own conditions, as DialUpConnectCommand does for an open session
// and FindCommand for the Outbox.
void MainWindow::RunCommand(Command id) {
    // The watcher, if set, sees each command first; when it returns true the command goes no
    // further.
    if (commandWatcher_ && commandWatcher_(id)) return;
    switch (id) {
    case Command::CheckAccount:
    case Command::CheckAll:
    case Command::Stop:
        cycle_->Execute(id);
        return;
    case Command::UpdateAccount:
    case Command::UpdateAll:
        // Shift keeps the downloaded mails' headers only.
        cycle_->Execute(id, ShiftHeld());
        return;
    case Command::NewMessage:
        return NewMessage();
    case Command::Exit:
        return ExitCommand();
    case Command::SaveAll:
        return SaveAllCommand();
    case Command::ImportMail:
        return MoveMailCommand(MailMoveKind::Import);
    case Command::ExportMail:
        return MoveMailCommand(MailMoveKind::Export);
    case Command::AddressBook:
        return AddressBookCommand();
    case Command::Options:
        return OptionsCommand();
    case Command::DialUpConnect:
        return DialUpConnectCommand();
    case Command::DialUpDisconnect:
        return DialUpDisconnectCommand();
    case Command::Lan:
        return LanCommand();
    case Command::About:
        return AboutCommand();
    case Command::AddAccount:
        return AddAccount();
    case Command::EditAccount:
        return EditAccount();
    case Command::DeleteAccount:
        return DeleteAccount();
    case Command::MoveAccountUp:
        // True moves the account up, false down.
        return MoveAccount(true);
    case Command::MoveAccountDown:
        return MoveAccount(false);
    case Command::SortByIcon:
        return SortByIcon();
    case Command::ThreadMode:
        return ToggleThread();
    case Command::Initialise:
        return InitialiseCommand();
    case Command::SwitchAccounts:
        return SwitchAccountsCommand();
    case Command::Open:
        // The menu's Open passes true, while Enter and Space in the list reach OpenMail with
        // false.
        return OpenMail(true);
    case Command::Activate:
        return ActivateCommand();
    case Command::Reply:
        return ReplyCommand();
    case Command::Forward:
        return ForwardCommand();
    case Command::MarkForDownload:
        return MarkForDownload();
    case Command::ToggleMark:
        return ToggleMark();
    case Command::MarkForDelete:
        return MarkForDelete();
    case Command::CancelMark:
        return CancelMark();
    case Command::MarkRead:
        return MarkRead();
    case Command::MarkUnread:
        return MarkUnread();
    case Command::CopyToSavebox:
        return CopyToSaveboxCommand();
    case Command::DeleteFromList:
        return DeleteFromListCommand();
    case Command::SelectAll:
        return SelectAllCommand();
    case Command::Escape:
    case Command::ContextMenu:
        // Esc and the menu key share one method: from the account list it moves the focus to the
        // mail list, otherwise it opens the mail popup.
        return EscapeCommand();
    case Command::SwitchFocus:
        return SwitchFocusCommand();
    case Command::PreviousAccount:
        // StepAccount ignores a step past either end: from index 0, -1 gives -1 and the shown box
        // stays.
        return StepAccount(-1);
    case Command::NextAccount:
        return StepAccount(1);
    case Command::ShowWindow:
        return ShowWindowCommand();
    case Command::Find:
        // True and false are passed on to the view window's Find; both forms first need a focused,
        // selected mail whose view window can be opened.
        return FindCommand(true);
    case Command::FindNext:
        return FindCommand(false);
    default:
        return;  // a command of the view or edit window
    }
}

void MainWindow::SelectAllCommand() {
    // Ctrl+A also works from the account list, so the focus moves first and the next key acts on
    // the selected mails.
    list_->setFocus();
    list_->selectAll();
}

}  // namespace rorur
