// Where the mail popup opens when a key asks for it.
#pragma once

#include <QPoint>

class QTreeView;

namespace rorur {

// The focused row is scrolled into view and the popup opens a little inside
// the start of its first cell (where the row's picture is), kept within the
// list's height; without a focused row, at the list's top-left corner.
QPoint MailPopupPoint(QTreeView& list);

}  // namespace rorur
