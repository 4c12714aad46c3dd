#include "ui/account_list.h"

#include <QAbstractItemView>
#include <algorithm>

namespace rorur {

AccountList::AccountList(QWidget* parent) : QComboBox(parent) {
    // The list drops down under the box, whatever the style; styles that
    // open it over the box as a menu take every entry and leave no limit.
    // Its entries get the room of a menu's.
    setStyleSheet(
        QStringLiteral("QComboBox { combobox-popup: 0; } QComboBox QAbstractItemView::item { padding: 3px 6px; }"));
}

int AccountList::OpenHeight() const { return std::max(window()->height(), kLeastOpenHeight); }

void AccountList::showPopup() {
    // The open list shows as many whole entries as its height holds.
    const int row = count() > 0 ? view()->sizeHintForRow(0) : 0;
    const int rowHeight = row > 0 ? row : fontMetrics().height();
    setMaxVisibleItems(std::max(1, OpenHeight() / rowHeight));
    QComboBox::showPopup();
}

}  // namespace rorur
