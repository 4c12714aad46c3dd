// The order of the mail list: the comparison behind every sort key, the icon
// rank and the thread order of a box's items.
#pragma once

#include <vector>

#include "text/date.h"

#include "store/mailbox.h"
#include "store/settings.h"

namespace rorur {

struct MailListOrder {
    bool outbox = false;  // column 1 is To, and dates are in their header form
    DateOptions dates;    // DateFormat and TimeFormat read the display dates back
};

// The rank of an item's picture for SORT_ICON.
int MailIconRank(const MailItem& item);
// -1 or +1 (0 only when an item is missing): +1 when b must come before a.
// A tie gives -1 in both directions.
int MailListCompare(const MailItem* a, const MailItem* b, int key, const MailListOrder& order);
// Sorts the rows by `key` with the keys computed once; rows with equal keys
// keep their order.
void MailListSortRows(std::vector<const MailItem*>& rows, int key, const MailListOrder& order);
// Thread levels and the thread order (threadPos) of every item; returns the
// number of items placed. A build stays valid until the list changes.
int MailListBuildThreads(MailBox& box);
// The subject as the thread view shows it: indented by the thread level.
std::u16string ThreadIndent(int level);

}  // namespace rorur
