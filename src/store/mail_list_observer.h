// What a view of a mail list is told when the list of the shown box changes.
// The sessions report through it (SessionEvents), and so do the cycle and the
// mail commands to the window (Host). Every call has a no-op default.
#pragma once

#include "store/mail_item.h"

namespace rorur {

class MailListObserver {
public:
    virtual ~MailListObserver() = default;

    // The list was emptied.
    virtual void ListCleared() {}
    // `rows` rows are about to be added (the view may reserve them).
    virtual void ListExpect(int /*rows*/) {}
    // A received item was appended (MailListAddReceived): it becomes visible,
    // the list scrolls by RecvScroll, the status bar is updated.
    virtual void ListAddReceived(const MailItemPtr& /*item*/, bool /*firstOfCheck*/, bool /*noticePending*/) {}
    // The row of this item must be redrawn (state, ghosting).
    virtual void ListItemChanged(const MailItem& /*item*/) {}
    // The row of this item goes away; the item is freed right after.
    virtual void ListItemRemoved(const MailItem& /*item*/) {}
    // Painting of the list is suspended (false) or resumed (true) around a
    // change of many rows.
    virtual void ListPainting(bool /*on*/) {}
};

}  // namespace rorur
