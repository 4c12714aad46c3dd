// The main window's keys, and the commands only keys give: Esc and the menu
// key (the mail popup), Enter, Ctrl+Enter, Tab and F6 (between the account
// list and the mail list), Alt+Up/Down (the box above or below), Ctrl+F and
// F3 (a search in the view window), and Space in the mail list.
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QInputMethodEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeView>
#include <initializer_list>

#include "core/mail_commands.h"

#include "ui/mail_list_model.h"
#include "ui/mail_list_view.h"
#include "ui/main_window.h"

namespace rorur {
namespace {

struct KeyBinding {
    Command command;
    std::initializer_list<QKeyCombination> keys;
};

// Every key of the main window. Return is the main keyboard's Enter, Enter
// the keypad's; Shift+Tab arrives as Shift+Backtab.
const KeyBinding kMainKeys[] = {
    {Command::SelectAll, {Qt::CTRL | Qt::Key_A}},
    {Command::MarkRead, {Qt::CTRL | Qt::Key_B}},
    {Command::MarkUnread, {Qt::CTRL | Qt::SHIFT | Qt::Key_B}},
    {Command::CopyToSavebox, {Qt::CTRL | Qt::Key_C}},
    {Command::MarkForDownload, {Qt::CTRL | Qt::Key_D}},
    {Command::UpdateAccount,
     {Qt::CTRL | Qt::Key_E, Qt::CTRL | Qt::SHIFT | Qt::Key_E, QKeyCombination(Qt::Key_F5), Qt::SHIFT | Qt::Key_F5}},
    {Command::Find, {Qt::CTRL | Qt::Key_F}},
    {Command::UpdateAll,
     {Qt::CTRL | Qt::Key_G, Qt::CTRL | Qt::SHIFT | Qt::Key_G, Qt::CTRL | Qt::Key_F5,
      Qt::CTRL | Qt::SHIFT | Qt::Key_F5}},
    {Command::CheckAll, {Qt::CTRL | Qt::Key_J}},
    {Command::CheckAccount, {Qt::CTRL | Qt::Key_N}},
    {Command::Reply, {Qt::CTRL | Qt::Key_R, Qt::CTRL | Qt::SHIFT | Qt::Key_R}},
    {Command::Forward, {Qt::CTRL | Qt::Key_O, Qt::CTRL | Qt::SHIFT | Qt::Key_O}},
    {Command::Stop, {Qt::CTRL | Qt::Key_S}},
    {Command::ThreadMode, {Qt::CTRL | Qt::Key_T}},
    {Command::CancelMark, {Qt::CTRL | Qt::Key_U}},
    {Command::ContextMenu, {QKeyCombination(Qt::Key_Menu), Qt::SHIFT | Qt::Key_F10}},
    {Command::DeleteFromList, {QKeyCombination(Qt::Key_Delete)}},
    {Command::MarkForDelete, {Qt::CTRL | Qt::Key_Delete}},
    {Command::NextAccount, {Qt::ALT | Qt::Key_Down}},
    {Command::PreviousAccount, {Qt::ALT | Qt::Key_Up}},
    {Command::Escape, {QKeyCombination(Qt::Key_Escape)}},
    {Command::FindNext, {QKeyCombination(Qt::Key_F3)}},
    {Command::SwitchFocus,
     {QKeyCombination(Qt::Key_F6), Qt::SHIFT | Qt::Key_F6, QKeyCombination(Qt::Key_Tab), Qt::CTRL | Qt::Key_Tab,
      Qt::SHIFT | Qt::Key_Backtab, Qt::SHIFT | Qt::Key_Tab}},
    {Command::Activate,
     {QKeyCombination(Qt::Key_Return), QKeyCombination(Qt::Key_Enter), Qt::SHIFT | Qt::Key_Return,
      Qt::SHIFT | Qt::Key_Enter}},
    {Command::ToggleMark, {Qt::CTRL | Qt::Key_Return, Qt::CTRL | Qt::Key_Enter}},
    {Command::NewMessage, {Qt::CTRL | Qt::Key_W, Qt::CTRL | Qt::SHIFT | Qt::Key_W}},
};

bool IsSpace(const QString& text) { return text == QStringLiteral(" ") || text == QStringLiteral("\u3000"); }

}  // namespace

void MainWindow::CreateKeys() {
    for (const KeyBinding& binding : kMainKeys) {
        auto* action = new QAction(this);
        QList<QKeySequence> keys;
        for (QKeyCombination key : binding.keys) keys.append(QKeySequence(key));
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        const Command id = binding.command;
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
        addAction(action);
    }
    list_->installEventFilter(this);
    list_->viewport()->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport()) {
        // A click with Alt held opens the mail popup, once the list has
        // taken the click.
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::AltModifier)) {
                const QPoint at = mouse->globalPosition().toPoint();
                QTimer::singleShot(0, this, [this, at] { ShowMailPopup(at); });
            }
        }
        return QMainWindow::eventFilter(watched, event);
    }
    if (watched != list_) return QMainWindow::eventFilter(watched, event);
    // A space typed into the mail list (also the ideographic space of an
    // input method), without Ctrl or Shift, is the list's own command.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers held =
            key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
        if (IsSpace(key->text()) && held == Qt::NoModifier) {
            SpaceInList();
            return true;
        }
    } else if (event->type() == QEvent::InputMethod) {
        const auto* input = static_cast<QInputMethodEvent*>(event);
        if (IsSpace(input->commitString()) && input->preeditString().isEmpty()) {
            SpaceInList();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::SpaceInList() {
    if (model_->rowCount() == 0) {
        if (!app_.settings.MoveAllMailBox) return;
        statusHost_.SetBusyCursor(true);
        const int next = NextUnreadAccount(app_);
        statusHost_.SetBusyCursor(false);
        if (next >= 0) ShowMailBox(next);
        return;
    }
    OpenMail(false);
}

void MainWindow::EscapeCommand() {
    if (!isVisible() || !isActiveWindow()) return;
    if (accounts_->hasFocus()) {
        // An open list takes Esc itself and closes; here it is closed.
        list_->setFocus();
        return;
    }
    list_->setFocus();
    ShowMailPopupAtFocus();
}

void MainWindow::ActivateCommand() {
    if (accounts_->hasFocus()) {
        accounts_->showPopup();
        return;
    }
    OpenMail(false);
}

void MainWindow::SwitchFocusCommand() {
    if (list_->hasFocus()) accounts_->setFocus(Qt::TabFocusReason);
    else list_->setFocus(Qt::TabFocusReason);
}

void MainWindow::SwitchAccountsCommand() {
    accounts_->setFocus();
    accounts_->showPopup();
}

void MainWindow::StepAccount(int step) {
    const int index = app_.current + step;
    if (index < 0 || index >= app_.table.Count()) return;
    ShowMailBox(index);
}

void MainWindow::ToggleMark() {
    MarkToggle(app_, SelectedSlots());
    RefreshRows();
}

void MainWindow::FindCommand(bool ask) {
    if (app_.current == kOutboxIndex) return;
    const MailItemPtr item = FocusedSelectedItem();
    if (!item || !ViewWindowOpen(item, true)) return;
    view_->Find(ask);
}

}  // namespace rorur
