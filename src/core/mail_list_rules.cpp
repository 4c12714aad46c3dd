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

}  // namespace rorur
