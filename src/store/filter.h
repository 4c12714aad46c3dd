// The filter rules of an account, applied to each new message of a check
// before it joins the account's list.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/mailbox.h"

namespace rorur {

// Bits of FilterEvaluate: 1 << Action.
inline constexpr int kFilterBitNotDownload = 1;
inline constexpr int kFilterBitDownload = 2;
inline constexpr int kFilterBitMarkDownload = 4;
inline constexpr int kFilterBitMarkDelete = 8;
inline constexpr int kFilterBitMarkRead = 16;
inline constexpr int kFilterBitCopySavebox = 32;

// The combined action bits of the box's rules for a message (raw text: header,
// empty line, the received body lines); 2 (keep as usual) when no rule adds one.
int FilterEvaluate(const MailBox& box, std::string_view raw);
// One condition: the decoded values of every `headerName` line joined with ","
// (empty when the message has none) match `pattern` as a whole ('*', '?',
// ASCII letters in any case). An absent or empty pattern always matches.
bool FilterMatch(std::string_view raw, std::u16string_view headerName, const std::optional<std::u16string>& pattern);

enum class ReceiveResult { Kept, Dropped, OutOfMemory };

struct Received {
    ReceiveResult result = ReceiveResult::OutOfMemory;
    MailItemPtr item;  // the new item when Kept
};

// The receive step of a check for one new message: the filters decide, the
// item is filled and appended to `box` (unless dropped), marked, and copied to
// `savebox` when a rule says so and no item there has its MessageId.
Received ReceiveMessage(MailBox& box, MailBox& savebox, std::string_view raw, const std::u16string* size,
                        const MailFillOptions& options);

}  // namespace rorur
