/*
 * Builds the main toolbar from a fixed table of buttons. Each entry names a command whose existing
 * action is looked up, given its picture and texts, and put on the bar, so no action is created
 * here. An entry without a tip becomes a separator, and a command missing from the map is left
 * out.
 */
#include "ui/main_toolbar.h"

#include <QAction>
#include <QMainWindow>
#include <QToolBar>

#include "ui/icons.h"

namespace rorur {
namespace {

struct ToolButton {
    const char* tip;  // none: a separator
    Command command;
    IconId icon;
};

constexpr ToolButton kSeparator{nullptr, {}, {}};

// The bar shows the entries in this order.
const ToolButton kButtons[] = {
    {"Check account", Command::CheckAccount, IconId::CheckAccount},
    {"Check all accounts", Command::CheckAll, IconId::CheckAll},
    {"Update account", Command::UpdateAccount, IconId::UpdateAccount},
    {"Update all accounts", Command::UpdateAll, IconId::UpdateAll},
    {"Stop", Command::Stop, IconId::Stop},
    kSeparator,
    {"New message", Command::NewMessage, IconId::NewMessage},
    kSeparator,
    {"Dial-up connect", Command::DialUpConnect, IconId::DialUpConnect},
    {"Dial-up disconnect", Command::DialUpDisconnect, IconId::DialUpDisconnect},
};

}  // namespace

QToolBar* MainToolBarCreate(QMainWindow& window, const std::map<Command, QAction*>& commands) {
    QToolBar* bar = window.addToolBar(QStringLiteral("Main"));
    // QMainWindow's saveState and restoreState know a toolbar by this name.
    bar->setObjectName(QStringLiteral("mainToolbar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(22, 22));
    for (const ToolButton& button : kButtons) {
        if (!button.tip) {
            bar->addSeparator();
            continue;
        }
        const auto it = commands.find(button.command);
        if (it == commands.end()) continue;
        QAction* action = it->second;
        action->setIcon(Icon(button.icon));
        // The menu shares this action and could otherwise show the picture beside its item too.
        action->setIconVisibleInMenu(false);
        // The menu text carries its key after a tab: a toolbar that shows
        // texts beside its pictures (as some desktops ask) takes the tip.
        action->setIconText(QString::fromLatin1(button.tip));
        action->setToolTip(QString::fromLatin1(button.tip));
        bar->addAction(action);
    }
    return bar;
}

}  // namespace rorur
