// The rules of the mail list that need no widget: which order a box is shown
// in, which sort key a click gives and whether it is remembered, the order
// after thread mode and after a check, and which rows look ghosted. The
// window applies what these say; the scripted host tests them.
#pragma once

#include <optional>

#include "store/mail_item.h"
#include "store/settings.h"

namespace rorur {

// Whether the box at `index` is shown in the stored order (LvSortItem):
// every box with LV_AUTO_SORT_ALL, the Savebox with LV_AUTO_SORT_SAVEBOX.
bool StoredOrderApplies(const Settings& settings, int index);
// Whether a sort key the user picks in the box at `index` becomes the
// stored one: in the Savebox, and in every box with LV_AUTO_SORT_ALL.
bool SortKeyRemembered(const Settings& settings, int index);

// The order a box takes when it is shown: SORT_THREAD in thread view, the
// stored key where it applies, else SORT_NUMBER (the order of the list).
int ShownSortKey(const Settings& settings, int index);

// A click on the header of `field` (SORT_SUBJECT .. SORT_SIZE) or "Sort by
// icon" (SORT_ICON) while the list is in the order `currentKey`: thread view
// goes off, the same field turns round, another field sorts ascending, and
// the key is remembered where SortKeyRemembered says. Returns the key to sort by.
int SortKeyChoose(Settings& settings, int index, int currentKey, int field);
// Thread mode switched: on gives SORT_THREAD; off goes back to the stored key
// where it applies, else to SORT_NUMBER. Returns the key to sort by.
int ThreadModeToggle(Settings& settings, int index);

// What the list does at the end of a run that added mail to it.
struct ListResort {
    int key = SORT_NUMBER;
    // Select the first row whose mail is unread and has its body.
    bool selectFirstUnread = false;
};
// Thread view: rebuild the threads; LV_AUTO_SORT_ALL: the stored key and the
// first unread mail selected; otherwise the list stays as it is (absent).
std::optional<ListResort> ResortAfterCheck(const Settings& settings);
// The row the re-sort selects.
bool MailIsUnreadWithBody(const MailItem& item);

// A row looks ghosted (cut) outside the Outbox when its mail has no body here
// and no download or delete mark.
bool MailLooksGhosted(const MailItem& item, bool outbox);

}  // namespace rorur
