// The mail popup of the list and the tray icon's menu.
#include "ui/main_popup.h"

#include <QAction>
#include <QCursor>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTreeView>
#include <algorithm>

#include "core/cycle.h"

#include "ui/composer.h"
#include "ui/icons.h"
#include "ui/mail_icons.h"
#include "ui/mail_list_view.h"
#include "ui/main_window.h"
#include "ui/tray_watch.h"

namespace rorur {
namespace {

// How far inside the row's picture the popup's corner lies.
constexpr int kPopupInset = 8;

}  // namespace

QPoint MailPopupPoint(QTreeView& list) {
    const QModelIndex focused = list.currentIndex();
    if (!focused.isValid()) return list.mapToGlobal(QPoint(0, 0));
    list.scrollTo(focused);
    QWidget* rows = list.viewport();
    const QRect cell = list.visualRect(focused.siblingAtColumn(0));
    const int x = std::max(0, cell.left()) + kPopupInset;
    const int y = std::min(std::max(0, cell.top()), rows->height()) + kPopupInset;
    return rows->mapToGlobal(QPoint(x, y));
}

void MainWindow::ShowMailPopup(const QPoint& global) { mailMenu_->popup(global); }

void MainWindow::ShowMailPopupAtFocus() { ShowMailPopup(MailPopupPoint(*list_)); }

void MainWindow::CreateTrayMenu() {
    trayMenu_ = new QMenu(this);
    auto add = [this](Command id, const QString& text) {
        QAction* action = trayMenu_->addAction(text);
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
        return action;
    };
    add(Command::ShowWindow, QStringLiteral("Show &window"));
    trayMenu_->addSeparator();
    trayCheckAll_ = add(Command::CheckAll, QStringLiteral("Check &all accounts"));
    trayStop_ = add(Command::Stop, QStringLiteral("&Stop"));
    add(Command::NewMessage, QStringLiteral("&New message..."));
    trayMenu_->addSeparator();
    add(Command::Exit, QStringLiteral("&Exit"));
    // The same graying whichever button opened the menu.
    connect(trayMenu_, &QMenu::aboutToShow, this, &MainWindow::TrayMenuFollowSession);
}

void MainWindow::TrayMenuFollowSession() {
    const bool session = cycle_->SessionOpen();
    trayCheckAll_->setEnabled(!session);
    trayStop_->setEnabled(session);
}

void MainWindow::ShowTrayMenu() {
    // The tray icon is where the pointer is.
    trayMenu_->popup(QCursor::pos());
}

void MainWindow::CreateTray() {
    if (!app_.settings.ShowTrayIcon || tray_) return;
    // Without a tray yet, the icon is added when one appears.
    if (!trayWatch_) {
        trayWatch_ =
            new TrayWatch(QDBusConnection::sessionBus(), QGuiApplication::platformName() == QLatin1String("xcb"), this);
        connect(trayWatch_, &TrayWatch::MayHaveAppeared, this, &MainWindow::CreateTray);
    }
    if (!SystemTrayReady(*trayWatch_)) return;
    StopTrayWatch();
    tray_ = new QSystemTrayIcon(TrayIcon(TrayPicture::Idle), this);
    tray_->setToolTip(QStringLiteral("Rorur"));
    tray_->setContextMenu(trayMenu_);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) ShowTrayMenu();
    });
    tray_->show();
}

void MainWindow::StopTrayWatch() {
    if (!trayWatch_) return;
    trayWatch_->deleteLater();
    trayWatch_ = nullptr;
}

void MainWindow::ShowWindowCommand() {
    // The windows that stand in for the main window go first: the view
    // window closes, the edit window stores its message in the Outbox.
    if (view_) view_->CloseQuietly();
    if (composer_) composer_->StoreAndClose();
    showNormal();
    raise();
    activateWindow();
}

}  // namespace rorur
