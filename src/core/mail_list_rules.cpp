/*
 * Pure decisions about sorting, showing and marking the mail list, taken from the settings, a box
 * index or an item. Only SortKeyChoose and ThreadModeToggle change anything, and they write to
 * Settings alone. A sort key carries its direction in its sign, so negating it reverses the order.
 * Thread view outranks the stored key LvSortItem, which keeps its value while threads are on, so
 * that leaving thread mode can go back to it.
 */
#include "core/mail_list_rules.h"

#include "store/mailbox.h"

namespace rorur {

bool StoredOrderApplies(const Settings& settings, int index) {
    return settings.LvAutoSort == LV_AUTO_SORT_ALL ||
           (settings.LvAutoSort == LV_AUTO_SORT_SAVEBOX && index == kSaveboxIndex);
}

bool SortKeyRemembered(const Settings& settings, int index) {
    return index == kSaveboxIndex || settings.LvAutoSort == LV_AUTO_SORT_ALL;
}

int ShownSortKey(const Settings& settings, int index) {
    if (settings.LvThreadView == 1) return SORT_THREAD;
    return StoredOrderApplies(settings, index) ? settings.LvSortItem : SORT_NUMBER;
}

int SortKeyChoose(Settings& settings, int index, int currentKey, int field) {
    settings.LvThreadView = 0;
    const int currentField = currentKey < 0 ? -currentKey : currentKey;
    // Magnitudes are compared because currentKey is negative while the list is descending. For
    // field 2, a current key of 2 gives -2, -2 gives 2, and 3 gives 2.
    const int key = currentField == field ? -currentKey : field;
    if (SortKeyRemembered(settings, index)) settings.LvSortItem = key;
    return key;
}

int ThreadModeToggle(Settings& settings, int index) {
    if (settings.LvThreadView != 1) {
        settings.LvThreadView = 1;
        return SORT_THREAD;
    }
    settings.LvThreadView = 0;
    return SortKeyRemembered(settings, index) ? settings.LvSortItem : SORT_NUMBER;
}

std::optional<ListResort> ResortAfterCheck(const Settings& settings) {
    if (settings.LvThreadView == 1) return ListResort{SORT_THREAD, false};
    if (settings.LvAutoSort != LV_AUTO_SORT_ALL) return std::nullopt;
    return ListResort{settings.LvSortItem, true};
}

bool MailIsUnreadWithBody(const MailItem& item) { return item.Body && item.Status == MAIL_UNREAD; }

bool MailLooksGhosted(const MailItem& item, bool outbox) {
    return !outbox && item.Download == 0 && item.Mark != MAIL_MARK_DOWNLOAD && item.Mark != MAIL_MARK_DELETE;
}

MailStatePicture MailStatePictureOf(const MailItem& item) {
    const bool attachment = item.Multipart == 1;
    const bool high = item.Priority == PRIORITY_HIGHEST || item.Priority == PRIORITY_HIGH;
    const bool low = item.Priority == PRIORITY_LOW || item.Priority == PRIORITY_LOWEST;
    if (high) return attachment ? MailStatePicture::AttachmentHigh : MailStatePicture::High;
    if (low) return attachment ? MailStatePicture::AttachmentLow : MailStatePicture::Low;
    return attachment ? MailStatePicture::Attachment : MailStatePicture::None;
}

ShownSelection ShownSelectionChoose(const Settings& settings, int index, int rowCount, int firstUnread) {
    if (rowCount <= 0) return {};
    // A firstUnread outside the rows falls through to the default selection instead of selecting
    // nothing.
    if (index >= kFirstAccountIndex && firstUnread >= 0 && firstUnread < rowCount)
        return ShownSelectionNearTop(firstUnread, rowCount);
    const int row = settings.LvDefSelectPos != LV_SELECT_FIRST ? rowCount - 1 : 0;
    return {row, row};
}

ShownSelection ShownSelectionNearTop(int row, int rowCount) {
    if (row < 0 || row >= rowCount) return {};
    // Row 7 scrolls to row 6, which keeps one row visible above it; row 0 has none above and
    // scrolls to itself.
    return {row, row > 0 ? row - 1 : 0};
}

MailListStyle MailListStyleOf(int style, int styleEx) {
    MailListStyle s;
    s.singleSelection = (style & LV_STYLE_SINGLE_SELECT) != 0;
    // Both header bits switch something off, so a style of 0 means a header that sorts.
    s.header = (style & LV_STYLE_NO_COLUMN_HEADER) == 0;
    s.headerSorts = (style & LV_STYLE_NO_SORT_HEADER) == 0;
    s.gridLines = (styleEx & LV_STYLE_EX_GRID_LINES) != 0;
    s.infoTips = (styleEx & LV_STYLE_EX_INFO_TIP) != 0;
    return s;
}

}  // namespace rorur
