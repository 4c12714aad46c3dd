// The main window's toolbar: checking, updating and stopping, a new
// message, and the dial-up link, each button the command's own action (so
// it is grayed with its menu item) with its picture and tip.
#pragma once

#include <map>

#include "core/command.h"

class QAction;
class QMainWindow;
class QToolBar;

namespace rorur {

QToolBar* MainToolBarCreate(QMainWindow& window, const std::map<Command, QAction*>& commands);

}  // namespace rorur
