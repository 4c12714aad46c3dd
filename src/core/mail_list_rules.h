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
// every box with AutoSort::All, the Savebox with AutoSort::Savebox.
bool StoredOrderApplies(const Settings& settings, int index);
// Whether a sort key the user picks in the box at `index` becomes the
// stored one: in the Savebox, and in every box with AutoSort::All.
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
// Thread view: rebuild the threads; AutoSort::All: the stored key and the
// first unread mail selected; otherwise the list stays as it is (absent).
std::optional<ListResort> ResortAfterCheck(const Settings& settings);
// The row the re-sort selects.
bool MailIsUnreadWithBody(const MailItem& item);

// A row looks ghosted (cut) outside the Outbox when its mail has no body here
// and no download or delete mark.
bool MailLooksGhosted(const MailItem& item, bool outbox);

// The small picture beside a row's mark: attachment and priority.
// MailPriority::Highest and MailPriority::High count as high, MailPriority::Low and
// MailPriority::Lowest as low, anything else as normal.
enum class MailStatePicture { None, Attachment, AttachmentHigh, AttachmentLow, High, Low };
MailStatePicture MailStatePictureOf(const MailItem& item);

// The row a box selects when it is shown, and the row scrolled into view
// after the list was scrolled to its end (-1: none, the list is empty).
struct ShownSelection {
    int select = -1;
    int scrollTo = -1;
};
// An account with unread mail selects the first such row (`firstUnread`, the
// first row whose mail is unread and has its body; -1 when none) and shows it
// near the top with one row above it; otherwise the last row
// (SelectPos::Last) or the first (SelectPos::First) is selected.
ShownSelection ShownSelectionChoose(const Settings& settings, int index, int rowCount, int firstUnread);
// `row` selected and shown near the top with one row above it; nothing when
// `row` is not one of the `rowCount` rows. The unread mail of a shown
// account and the first new mail the new-mail notice leads to are placed so.
ShownSelection ShownSelectionNearTop(int row, int rowCount);

// What the list's style numbers (LvStyle, LvStyleEx) ask of the list. The
// numbers are those of the handheld's list control; the bits that mean
// something on the desktop are read, the others are kept as they are.
inline constexpr int LV_STYLE_SINGLE_SELECT = 0x0004;
inline constexpr int LV_STYLE_NO_COLUMN_HEADER = 0x4000;
inline constexpr int LV_STYLE_NO_SORT_HEADER = 0x8000;
inline constexpr int LV_STYLE_EX_GRID_LINES = 0x0001;
inline constexpr int LV_STYLE_EX_INFO_TIP = 0x0400;
struct MailListStyle {
    bool singleSelection = false;
    bool header = true;
    bool headerSorts = true;  // a click on a column header sorts
    bool gridLines = false;
    bool infoTips = true;  // a text cut short shows whole as a tip
};
MailListStyle MailListStyleOf(int style, int styleEx);

// The text of the From column (To in the Outbox) for an address list, on one
// line and cleaned of control and bidi characters. An entry whose display
// name holds an address other than its own ("PayPal <service@paypal.com>"
// <evil@example.net>) shows its own address first, the name after it in
// parentheses: "evil@example.net (PayPal <service@paypal.com>)". Other
// lists read as they stand.
std::u16string ListAddressText(std::u16string_view list);

}  // namespace rorur
