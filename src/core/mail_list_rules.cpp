/*
 * Decides how a box's mail list is presented: its sort key, the row selected at first, the
 * pictures and the text of the address column. The functions work only on the settings and items
 * they are given, and just SortKeyChoose and ThreadModeToggle write to the settings. While
 * threadView is on it overrides the stored sort key, which is left untouched and can be taken up
 * again afterwards.
 */
#include "core/mail_list_rules.h"

#include "text/address.h"
#include "text/shown_text.h"
#include "text/strings.h"

#include "store/mailbox.h"

namespace rorur {

bool StoredOrderApplies(const Settings& settings, int index) {
    return settings.LvAutoSort == AutoSort::All || (settings.LvAutoSort == AutoSort::Savebox && index == kSaveboxIndex);
}

// Wider than StoredOrderApplies: a key chosen in the Savebox is stored under every LvAutoSort
// value, even one under which ShownSortKey would not use it.
bool SortKeyRemembered(const Settings& settings, int index) {
    return index == kSaveboxIndex || settings.LvAutoSort == AutoSort::All;
}

int ShownSortKey(const Settings& settings, int index) {
    if (settings.threadView) return SORT_THREAD;
    return StoredOrderApplies(settings, index) ? settings.LvSortItem : SORT_NUMBER;
}

int SortKeyChoose(Settings& settings, int index, int currentKey, int field) {
    settings.threadView = false;
    const int currentField = currentKey < 0 ? -currentKey : currentKey;
    // The same column again turns the direction round, another column starts ascending: from key
    // 3, field 3 gives -3, and field 2 then gives 2.
    const int key = currentField == field ? -currentKey : field;
    if (SortKeyRemembered(settings, index)) settings.LvSortItem = key;
    return key;
}

int ThreadModeToggle(Settings& settings, int index) {
    if (!settings.threadView) {
        settings.threadView = true;
        return SORT_THREAD;
    }
    settings.threadView = false;
    // Turning the thread view on did not touch LvSortItem, so the earlier key, with its direction,
    // comes back here.
    return SortKeyRemembered(settings, index) ? settings.LvSortItem : SORT_NUMBER;
}

// The thread view is tested first, since new mail can change the threads whatever LvAutoSort says.
// No value means that the rows stay as they are.
std::optional<ListResort> ResortAfterCheck(const Settings& settings) {
    if (settings.threadView) return ListResort{SORT_THREAD, false};
    if (settings.LvAutoSort != AutoSort::All) return std::nullopt;
    return ListResort{settings.LvSortItem, true};
}

bool MailIsUnreadWithBody(const MailItem& item) { return item.Body && item.status == MailStatus::Unread; }

bool MailLooksGhosted(const MailItem& item, bool outbox) {
    // A pending Download or Delete shows the row as normal even without a body.
    return !outbox && !item.complete && item.mark != MailMark::Download && item.mark != MailMark::Delete;
}

MailStatePicture MailStatePictureOf(const MailItem& item) {
    const bool attachment = item.hasAttachments;
    const bool high = item.priority == MailPriority::Highest || item.priority == MailPriority::High;
    const bool low = item.priority == MailPriority::Low || item.priority == MailPriority::Lowest;
    if (high) return attachment ? MailStatePicture::AttachmentHigh : MailStatePicture::High;
    if (low) return attachment ? MailStatePicture::AttachmentLow : MailStatePicture::Low;
    return attachment ? MailStatePicture::Attachment : MailStatePicture::None;
}

ShownSelection ShownSelectionChoose(const Settings& settings, int index, int rowCount, int firstUnread) {
    if (rowCount <= 0) return {};
    // Only accounts start at their first unread mail; a negative or too large `firstUnread` falls
    // through to the LvDefSelectPos rule.
    if (index >= kFirstAccountIndex && firstUnread >= 0 && firstUnread < rowCount)
        return ShownSelectionNearTop(firstUnread, rowCount);
    const int row = settings.LvDefSelectPos != SelectPos::First ? rowCount - 1 : 0;
    return {row, row};
}

ShownSelection ShownSelectionNearTop(int row, int rowCount) {
    if (row < 0 || row >= rowCount) return {};
    // The second value is the row before, held at 0: row 5 gives {5, 4} and row 0 gives {0, 0}.
    return {row, row > 0 ? row - 1 : 0};
}

// The two NO_ bits are turned round, so a style of 0 means a header that sorts.
MailListStyle MailListStyleOf(int style, int styleEx) {
    MailListStyle s;
    s.singleSelection = (style & LV_STYLE_SINGLE_SELECT) != 0;
    s.header = (style & LV_STYLE_NO_COLUMN_HEADER) == 0;
    s.headerSorts = (style & LV_STYLE_NO_SORT_HEADER) == 0;
    s.gridLines = (styleEx & LV_STYLE_EX_GRID_LINES) != 0;
    s.infoTips = (styleEx & LV_STYLE_EX_INFO_TIP) != 0;
    return s;
}

namespace {

bool EndsAddressToken(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'"' || c == u'<' || c == u'>' || c == u'(' || c == u')' || c == u',' ||
           c == u';' || c == u':' || c == u'[' || c == u']';
}

// Whether `name` holds something shaped like an address (text@text) that is
// not `own`.
bool NameHoldsOtherAddress(std::u16string_view name, std::u16string_view own) {
    for (std::size_t at = name.find(u'@'); at != name.npos; at = name.find(u'@', at + 1)) {
        std::size_t begin = at, end = at + 1;
        while (begin > 0 && !EndsAddressToken(name[begin - 1])) --begin;
        while (end < name.size() && !EndsAddressToken(name[end])) ++end;
        // Nothing on one side of the sign, as in "me @ work", is no address.
        if (begin == at || end == at + 1) continue;
        if (!StrEqualNoCase(name.substr(begin, end - begin), own)) return true;
    }
    return false;
}

// Takes spaces and quotes off both ends in any mix. The result is a view into the given text and
// must not outlive it.
std::u16string_view TrimmedName(std::u16string_view name) {
    while (!name.empty() && (name.front() == u' ' || name.front() == u'"')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == u' ' || name.back() == u'"')) name.remove_suffix(1);
    return name;
}

// An entry as the column shows it; false when it stays as it stands.
bool EntryShown(std::u16string_view entry, std::u16string& shown) {
    std::u16string own;
    AddressExtract(entry, own);
    if (own.empty()) return false;
    const std::u16string angled = u"<" + own + u">";
    // Searches from the end, so the same text earlier in the name is not taken for the address. An
    // entry without the address in angle brackets stays as it is.
    const std::size_t at = entry.rfind(angled);
    if (at == entry.npos) return false;
    const std::u16string_view before = TrimmedName(entry.substr(0, at));
    const std::u16string_view after = TrimmedName(entry.substr(at + angled.size()));
    std::u16string name(before);
    if (!before.empty() && !after.empty()) name += u' ';
    name += after;
    // Only a name that shows a different address is rewritten, to put the real one first: "a@b"
    // <c@d> becomes c@d (a@b). A name that repeats the own address, in whatever case, is left
    // alone.
    if (!NameHoldsOtherAddress(name, own)) return false;
    shown = own + u" (" + name + u")";
    return true;
}

}  // namespace

std::u16string ListAddressText(std::u16string_view list) {
    std::u16string cleaned = ShownTextClean(list, LineBreaks::Removed);
    if (cleaned.find(u'<') == cleaned.npos) return cleaned;  // no display names
    std::u16string out;
    bool changed = false;
    // A view into `cleaned`, which therefore must not change before the loop ends.
    std::u16string_view rest = cleaned;
    std::u16string entry, shown;
    while (!rest.empty()) {
        const std::size_t end = AddressSplitNext(rest, entry);
        if (!out.empty()) out += u", ";
        if (EntryShown(entry, shown)) {
            out += shown;
            changed = true;
        } else {
            out += entry;
        }
        // `end` is the place of the separator, which is skipped; an `end` at the text's length
        // finishes the loop.
        rest = end < rest.size() ? rest.substr(end + 1) : std::u16string_view();
    }
    // Without a rewritten entry the cleaned text goes back with its own separators, not the joined
    // ", " form.
    return changed ? out : cleaned;
}

}  // namespace rorur
