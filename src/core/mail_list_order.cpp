/*
 * Sorts mail rows by a key and works out the thread order of a box. A key is a SORT_ field whose
 * sign gives the direction, positive for ascending. FillKey turns an item into a RowKey for one
 * field; MailListCompare does this for a single pair, while MailListSortRows computes the sort
 * values once per row and then sorts on them. Sorting by SORT_THREAD only reads threadPos, so
 * MailListBuildThreads has to run on the box first.
 */
#include "core/mail_list_order.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "text/codepage.h"
#include "text/parallel_runs.h"
#include "text/sort_rank.h"
#include "text/strings.h"

namespace rorur {
namespace {

std::u16string_view TextOf(const std::optional<std::u16string>& s) {
    return s ? std::u16string_view(*s) : std::u16string_view();
}

// Reads the leading digits only: "12 KB" gives 12, and a missing size or one that starts with
// another character gives 0.
long long SizeOf(const MailItem& item) {
    long long v = 0;
    for (char16_t c : TextOf(item.Size)) {
        if (c < u'0' || c > u'9') break;
        v = std::min<long long>(v * 10 + (c - u'0'), 1LL << 60);
    }
    return v;
}

// The display text of an item's date; the Outbox keeps the header form.
std::u16string DisplayDate(const MailItem& item, const MailListOrder& order) {
    if (!order.outbox) return std::u16string(TextOf(item.Date));
    std::string shown;
    DateFormatDisplay(StrToNarrow(TextOf(item.Date)), order.dates, shown);
    return StrToWide(shown);
}

// The difference of two items for the field of |key|; 0 for a tie.
struct RowKey {
    const MailItem* item = nullptr;
    long long number = 0;
    // Refers to the string that FillKey received as `dateText`, so that string must live,
    // unchanged, as long as this key is compared.
    DateSortValue date;
    std::string text;  // the collation key of the compared text
};

int Difference(const RowKey& a, const RowKey& b, int field) {
    switch (field) {
    case SORT_SUBJECT:
    case SORT_FROM:
        // A plain compare is enough, as both texts are already collation keys that ignore case.
        return a.text.compare(b.text);
    case SORT_DATE:
        return DateSortKeyCompare(a.date, b.date);
    case SORT_SIZE:
    case SORT_NUMBER:
    case SORT_ICON:
    case SORT_THREAD:
        return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
    default:
        return 0;
    }
}

// Fills only the member that Difference reads for the same field; the others keep their defaults.
// An unknown field fills nothing, so all rows tie.
void FillKey(RowKey& k, int field, const MailListOrder& order, const DateSortKeys& dates, std::u16string& dateText) {
    const MailItem& item = *k.item;
    switch (field) {
    case SORT_SUBJECT:
        k.text = StrSortKeyNoCase(TextOf(item.Subject));
        break;
    case SORT_FROM:
        k.text = StrSortKeyNoCase(TextOf(order.outbox ? item.To : item.From));
        break;
    case SORT_DATE:
        dateText = DisplayDate(item, order);
        dates.Value(dateText, k.date);
        break;
    case SORT_SIZE:
        k.number = SizeOf(item);
        break;
    case SORT_NUMBER:
        k.number = item.serverNumber;
        break;
    case SORT_ICON:
        k.number = MailIconRank(item);
        break;
    case SORT_THREAD:
        k.number = item.threadPos;
        break;
    default:
        break;
    }
}

}  // namespace

// The rank follows the mark, not the status, so a pending action decides the place. Only Unread
// and Read are split by `complete`: a complete unread mail ranks 1, an incomplete read one 4. A
// mark not listed, such as Freeing, ranks 0.
int MailIconRank(const MailItem& item) {
    switch (item.mark) {
    case MailMark::Unread:
        return item.complete ? 1 : 2;
    case MailMark::Read:
        return item.complete ? 3 : 4;
    case MailMark::Sent:
        return 5;
    case MailMark::SendError:
        return 6;
    case MailMark::Download:
        return 7;
    case MailMark::Delete:
        return 8;
    case MailMark::Send:
        return 9;
    case MailMark::HeaderOnly:
        return 10;
    default:
        return 0;
    }
}

int MailListCompare(const MailItem* a, const MailItem* b, int key, const MailListOrder& order) {
    if (!a || !b) return 0;
    const int field = key < 0 ? -key : key;
    const DateSortKeys dates(order.dates);
    RowKey ka{a, 0, {}, {}}, kb{b, 0, {}, {}};
    // Two strings, because both date keys are in use at once and each refers to its own text.
    std::u16string ta, tb;
    FillKey(ka, field, order, dates, ta);
    FillKey(kb, field, order, dates, tb);
    const int d = Difference(ka, kb, field);
    // Sizes 5 and 9 give d = -1: the result is -1 for an ascending key and 1 for a descending one.
    // As a tie also gives -1, whichever item comes first, this is no strict ordering for
    // std::sort; MailListSortRows compares the keys itself.
    return (d > 0 && key > 0) || (d < 0 && key < 0) ? 1 : -1;
}

namespace {

// An identity text (Message-Id, In-Reply-To, References) with its hash, made
// beforehand on a few threads.
struct IdKey {
    // A view into the item's own string, which must not change while the key is in use.
    std::u16string_view text;
    std::size_t hash = 0;
    // Equality goes by the text, so two ids that share a hash are still told apart.
    bool operator==(const IdKey& other) const { return text == other.text; }
};
struct IdKeyHash {
    std::size_t operator()(const IdKey& key) const { return key.hash; }
};

struct ItemIds {
    IdKey messageId, inReplyTo, references;
};

IdKey IdKeyOf(const std::optional<std::u16string>& id) {
    if (!id) return {};
    return {*id, std::hash<std::u16string_view>{}(*id)};
}

constexpr std::size_t kItemsPerThread = 16384;

// The rows in the order of a number each; equal numbers keep their order.
void SortByNumber(std::vector<const MailItem*>& rows, const std::vector<long long>& numbers, bool ascending) {
    std::vector<std::pair<long long, std::uint32_t>> keyed(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) keyed[i] = {numbers[i], static_cast<std::uint32_t>(i)};
    // Only the numbers are compared, never the indexes. For 5, 3, 5 the rows come out as 1, 0, 2
    // ascending and 0, 2, 1 descending; reversing an ascending result instead would swap the two
    // equal rows.
    std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& x, const auto& y) {
        return ascending ? x.first < y.first : x.first > y.first;
    });
    std::vector<const MailItem*> sorted(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) sorted[i] = rows[keyed[i].second];
    rows = std::move(sorted);
}

}  // namespace

void MailListSortRows(std::vector<const MailItem*>& rows, int key, const MailListOrder& order) {
    const int field = key < 0 ? -key : key;
    // Empty slots stay out of the order: they go to the end.
    std::vector<const MailItem*> items;
    items.reserve(rows.size());
    for (const MailItem* row : rows)
        if (row) items.push_back(row);
    const std::size_t missing = rows.size() - items.size();
    if (field == SORT_SUBJECT || field == SORT_FROM) {
        std::vector<std::u16string_view> texts(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            const MailItem& item = *items[i];
            texts[i] = TextOf(field == SORT_SUBJECT ? item.Subject : order.outbox ? item.To : item.From);
        }
        const std::vector<std::uint32_t> ranks = StrRanksNoCase(texts);
        SortByNumber(items, std::vector<long long>(ranks.begin(), ranks.end()), key > 0);
    } else if (field == SORT_DATE) {
        const DateSortKeys dates(order.dates);
        // The sort moves these keys about while the strings they refer to stay in place in
        // `dateTexts`, which is sized once and not touched again.
        std::vector<RowKey> keys(items.size());
        std::vector<std::u16string> dateTexts(items.size());  // the date keys view these
        for (std::size_t i = 0; i < items.size(); ++i) {
            keys[i].item = items[i];
            FillKey(keys[i], field, order, dates, dateTexts[i]);
        }
        std::stable_sort(keys.begin(), keys.end(), [&](const RowKey& x, const RowKey& y) {
            const int d = DateSortKeyCompare(x.date, y.date);
            return key > 0 ? d < 0 : d > 0;
        });
        for (std::size_t i = 0; i < items.size(); ++i) items[i] = keys[i].item;
    } else {
        const DateSortKeys dates(order.dates);
        std::vector<long long> numbers(items.size());
        std::u16string unused;
        for (std::size_t i = 0; i < items.size(); ++i) {
            RowKey k{items[i], 0, {}, {}};
            FillKey(k, field, order, dates, unused);
            numbers[i] = k.number;
        }
        SortByNumber(items, numbers, key > 0);
    }
    // Empty slots end up last in both directions, and the row count stays the same: 10 rows with 2
    // empty give 8 sorted and 2 null.
    items.insert(items.end(), missing, nullptr);
    rows = std::move(items);
}

// Links the items into a chain of slot numbers through threadNext, with threadPos holding the
// previous slot meanwhile, then walks it to number the positions. Take A, B and a reply to A in
// slots 0, 1, 2: the chain becomes 0, 2, 1 and the positions are A 0, reply 1, B 2. A threadNext
// of 0 can mean the end because slot 0, if filled, is the head and follows nothing.
int MailListBuildThreads(MailBox& box) {
    const int n = static_cast<int>(box.Items.size());
    if (n <= 0) return 0;
    auto at = [&box](int i) { return box.Items[static_cast<std::size_t>(i)].get(); };
    // A link out of slot 0 shows that a chain exists. Whoever changes the list must set that
    // threadNext back to 0, or the old order is kept.
    if (at(0) && at(0)->threadNext != 0) return n;  // still valid
    int head = 0;
    while (head < n && !at(head)) ++head;
    if (head == n) return 0;
    int tail = head;
    std::vector<ItemIds> ids(static_cast<std::size_t>(n));
    // Each call writes only the ids of its own range and just reads the items, so the runs need no
    // lock.
    InRuns(ids.size(), kItemsPerThread, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i)
            if (const MailItem* item = at(static_cast<int>(i)))
                ids[i] = {IdKeyOf(item->MessageId), IdKeyOf(item->InReplyTo), IdKeyOf(item->References)};
    });
    // The nearest earlier item with a Message-Id: later items overwrite.
    std::unordered_map<IdKey, int, IdKeyHash> byId;
    byId.reserve(ids.size());
    for (int i = head; i < n; ++i) {
        MailItem* item = at(i);
        if (!item) continue;
        item->threadLevel = item->threadNext = item->threadPos = 0;
        int parent = -1;
        const ItemIds& own = ids[static_cast<std::size_t>(i)];
        // An item enters the map only after its own search, so a parent always stands in an
        // earlier slot and no item can become its own ancestor. A reply listed before its parent
        // starts at level 0.
        if (item->InReplyTo)
            if (auto it = byId.find(own.inReplyTo); it != byId.end()) parent = it->second;
        if (parent < 0 && item->References)
            if (auto it = byId.find(own.references); it != byId.end()) parent = it->second;
        bool placed = false;
        if (parent >= 0) {
            item->threadLevel = at(parent)->threadLevel + 1;
            // Before the first item after the parent that stands higher.
            for (int q = at(parent)->threadNext; q != 0 && q < n && at(q); q = at(q)->threadNext) {
                MailItem* next = at(q);
                // The first lower level ends the parent's branch, so the reply goes behind its
                // siblings and their replies. With levels A 0, B 1, C 2, D 0, a reply to A lands
                // between C and D.
                if (next->threadLevel < item->threadLevel) {
                    item->threadNext = q;
                    item->threadPos = next->threadPos;
                    // Needs the old threadPos of `next`, the slot before it, so this must run
                    // before the next line overwrites it.
                    at(next->threadPos)->threadNext = i;
                    next->threadPos = i;
                    placed = true;
                    break;
                }
            }
        }
        // Reached without a parent, or when the parent's branch runs to the end of the chain. A
        // spliced item stands before another one, so `tail` changes only here.
        if (!placed && i != head) {
            at(tail)->threadNext = i;
            item->threadPos = tail;
            tail = i;
        }
        if (item->MessageId) byId[own.messageId] = i;
    }
    int count = 0;
    for (int cur = head; count < n;) {
        MailItem* item = at(cur);
        // From here threadPos is the final position from 0 and no longer a slot; the walk relies
        // on threadNext alone.
        item->threadPos = count++;
        const int next = item->threadNext;
        if (next == 0 || next >= n || !at(next)) break;
        cur = next;
    }
    return count;
}

std::u16string ThreadIndent(int level) {
    if (level < 1) return {};
    constexpr int kBuffer = 256;  // the text a row may hold
    // Level 1 gives no spaces (4 - 5 is raised to 0), level 2 gives 3 and level 3 gives 7. Levels
    // above 63 count as 63: 247 spaces and the 4 characters of the sign make 251, within the
    // buffer.
    const int spaces = std::max(0, 4 * std::min(level, (kBuffer - 1) / 4) - 5);
    return std::u16string(static_cast<std::size_t>(spaces), u' ') + u"  + ";
}

}  // namespace rorur
