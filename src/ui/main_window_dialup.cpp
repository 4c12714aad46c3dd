// The File menu's dial-up commands: connect the shown account's link now,
// disconnect the link Rorur brought up, and "LAN" (never dial).
#include <QAction>
#include <QMenu>

#include "core/cycle.h"

#include "ui/main_window.h"

namespace rorur {

// Adds the dial-up entries to the File menu, keeps their states current and runs them. What they
// show comes from app_.settings.lanOnly, the shown account and the cycle; each command that
// changes something ends in UpdateMenus, which leads back to DialUpMenusFollow. The entries must
// be added before that, as it uses the actions in commands_ without a test.
void MainWindow::AddDialUpFileActions(QMenu* file) {
    AddCommand(file, Command::DialUpConnect, QStringLiteral("Dial-up &Connect"));
    AddCommand(file, Command::DialUpDisconnect, QStringLiteral("Dial-up &Disconnect"));
    AddCommand(file, Command::Lan, QStringLiteral("&LAN"))->setCheckable(true);
    file->addSeparator();
}

void MainWindow::DialUpMenusFollow() {
    const bool dialUp = !app_.settings.lanOnly;
    const int current = app_.current;
    // The range is tested first, so the table is not indexed with a box that is no account.
    const bool dialAccount = current >= kFirstAccountIndex && current < app_.table.Count() &&
                             app_.table[current].connectMode == ConnectMode::DialUp;
    commands_[Command::DialUpConnect]->setEnabled(cycle_->Idle() && dialUp && dialAccount);
    commands_[Command::DialUpDisconnect]->setEnabled(dialUp);
    commands_[Command::Lan]->setChecked(!dialUp);
}

void MainWindow::DialUpConnectCommand() {
    if (cycle_->SessionOpen()) return;
    cycle_->DialUp().ConnectNow(app_.current);
    statusHost_.UpdateMenus();
}

void MainWindow::DialUpDisconnectCommand() {
    cycle_->DialUp().DisconnectNow();
    statusHost_.UpdateMenus();
}

void MainWindow::LanCommand() {
    app_.settings.lanOnly = !app_.settings.lanOnly;
    statusHost_.UpdateMenus();
}

}  // namespace rorur
