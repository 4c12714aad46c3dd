/*
 * Decides by an account's rules what happens to a new message and carries that out. Each matching
 * rule turns its action into one bit, and the bits are gathered in rule order, with earlier rules
 * able to shut out later ones. The receive step then reads the combined bits to drop, append, mark
 * or copy the message. An item is built only when the bits ask for more than dropping.
 */
#include "store/filter.h"

#include <new>

#include "text/codepage.h"
#include "text/strings.h"

#include "store/mail_list.h"

namespace rorur {
namespace {

bool Empty(const std::optional<std::u16string>& text) { return !text || text->empty(); }

// Action 4 gives 16. Zero and negative actions count as action 0, and from 31 on the result is 0,
// as the shift would no longer fit a positive int.
int BitOf(int action) { return action <= 0 ? 1 : action >= 31 ? 0 : 1 << action; }

// Adds a matching rule's bit; the earliest rule wins within each group.
int AddBit(int bits, int bit) {
    // Once the download bit is set, no later rule changes the result. Actions 4, 1, 5 in that
    // order give 16, then 18, and the copy bit 32 is refused.
    if (bit == kFilterBitNotDownload || bit == kFilterBitDownload) {
        return bits & (kFilterBitNotDownload | kFilterBitDownload) ? bits : bits | bit;
    }
    if (bit == kFilterBitMarkDownload || bit == kFilterBitMarkDelete) {
        return bits & (kFilterBitDownload | kFilterBitMarkDownload | kFilterBitMarkDelete) ? bits : bits | bit;
    }
    return bits & kFilterBitDownload ? bits : bits | bit;
}

}  // namespace

bool FilterMatch(std::string_view raw, std::u16string_view headerName, const std::optional<std::u16string>& pattern) {
    if (Empty(pattern)) return true;
    const std::string name = StrToNarrow(headerName);
    const std::u16string value = GetDecodedHeader(raw, name, true).value_or(std::u16string());
    return StrMatchWildcard(*pattern, value);
}

int FilterEvaluate(const MailBox& box, std::string_view raw) {
    // Filters that are off, no rules or an empty message all mean "keep as usual".
    if (!box.filtersOn || box.Filters.empty() || raw.empty()) return kFilterBitDownload;
    int bits = 0;
    for (std::size_t i = 0; i < box.Filters.size(); ++i) {
        const Filter* rule = box.Filters[i].get();
        // The first header is required for a rule to count; the second is optional, but when it is
        // given both conditions must hold.
        if (!rule || rule->Enable == 0 || Empty(rule->Header1)) continue;
        if (!FilterMatch(raw, *rule->Header1, rule->Content1)) continue;
        if (!Empty(rule->Header2) && !FilterMatch(raw, *rule->Header2, rule->Content2)) continue;
        // An action beyond the known bits adds nothing that could be acted on.
        const int bit = BitOf(rule->Action);
        if (bit) bits = AddBit(bits, bit);
    }
    return bits ? bits : kFilterBitDownload;
}

Received ReceiveMessage(MailBox& box, MailBox& savebox, std::string_view raw, const std::u16string* size,
                        const MailFillOptions& options) {
    Received out;
    const int bits = FilterEvaluate(box, raw);
    // Compares for equality, not for the bit: with 1 alone nothing is left to do, while 33 (drop
    // and copy to the savebox) still needs a filled item.
    if (bits == kFilterBitNotDownload) {
        out.result = ReceiveResult::Dropped;
        return out;
    }
    MailItemPtr item;
    try {
        item = std::make_shared<MailItem>();
        MailItemFill(*item, raw, size, options);
    } catch (const std::bad_alloc&) {
        // `out` starts as OutOfMemory, so the early returns on failure need not set it.
        return out;
    }
    const bool dropped = bits & kFilterBitNotDownload;
    if (!dropped && !MailBoxAppend(box, item)) return out;
    // A message of which only the header was received is not marked read, and further down not
    // copied to the savebox either.
    if ((bits & kFilterBitMarkRead) && item->status != MailStatus::HeaderOnly) {
        item->status = MailStatus::Read;
        item->mark = MailMark::Read;
    }
    // Comes after the read step because both set `mark`, and a download or delete mark has to
    // replace the read mark.
    if (bits & kFilterBitMarkDownload) {
        item->mark = MailMark::Download;
    } else if (bits & kFilterBitMarkDelete) {
        item->mark = MailMark::Delete;
    }
    if ((bits & kFilterBitCopySavebox) && item->status != MailStatus::HeaderOnly &&
        MailBoxFindById(savebox, item->MessageId, savebox.Items.size()) < 0) {
        MailBoxAddCopy(savebox, *item, box.Name, CopyMode::Keep);  // a failed copy is not reported
    }
    if (dropped) {
        out.result = ReceiveResult::Dropped;
        return out;
    }
    out.result = ReceiveResult::Kept;
    out.item = std::move(item);
    return out;
}

}  // namespace rorur
