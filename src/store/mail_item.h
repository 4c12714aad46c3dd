// One message as Rorur keeps it: the header fields it shows and reuses, a few
// states and, when the message is on this machine, its body.
//
// Items are shared: a list slot holds a std::shared_ptr<MailItem>, and an edit
// window that has the item open holds another one, so the item outlives the
// list that drops it. Which window or editor has an item open is kept by the
// window system side (the composer), not in the item.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/compact_text.h"
#include "text/date.h"
#include "text/optional_text.h"

namespace rorur {

// What a mail is: header only, read or not, sent or not. The values are the
// numbers of X-Status: in a mailbox file; a number read there that has no name
// here is kept as it is and written back unchanged.
enum class MailStatus : int {
    HeaderOnly = 0,  // only the header is here; Outbox: not yet sent
    Unread = 1,      // a body is here and was not opened
    Read = 2,        // opened
    Sent = 5,        // Outbox: sent
    SendError = 7,   // Outbox: the last send failed
};

// What the list shows: the status, or an action pending for the next update.
// The values are the numbers of X-Mark: in a mailbox file; equal to the
// status's number where a mark is a status. A number without a name here is
// kept as it is, as for MailStatus.
enum class MailMark : int {
    Freeing = -1,  // for a moment: the item is about to be freed
    HeaderOnly = 0,
    Unread = 1,
    Read = 2,
    Download = 3,  // fetch whole at the next update
    Delete = 4,    // delete on the server at the next update
    Sent = 5,
    Send = 6,  // Outbox: to be sent
    SendError = 7,
};

// The mark that shows `status` with no action pending.
constexpr MailMark MarkOfStatus(MailStatus status) { return static_cast<MailMark>(static_cast<int>(status)); }

// X-Priority; the values are its numbers. None is a zeroed item's.
enum class MailPriority : int {
    None = 0,
    Highest = 1,
    High = 2,
    Normal = 3,
    Low = 4,
    Lowest = 5,
};

struct MailItem {
    int serverNumber = 0;                        // 1-based, as of the last session; 0: not from a server
    MailMark mark = MailMark::HeaderOnly;        // shown; MarkOfStatus(status) when no action is pending
    MailStatus status = MailStatus::HeaderOnly;  // underlying
    int threadPos = 0;                           // thread build: link, then position in thread order
    int threadNext = 0;                          // thread build: next item; 0 in slot 0 = order must be rebuilt
    int threadLevel = 0;                         // thread build: reply depth
    bool isNew = false;                          // arrived in the latest check of its account
    bool complete = false;                       // holds the complete message
    bool hasAttachments = false;                 // multipart

    OptionalText From;
    OptionalText To;  // several header lines joined with ","
    OptionalText Cc;
    OptionalText Bcc;
    OptionalText Date;  // display form
    OptionalText Size;  // decimal bytes on the server
    OptionalText Subject;
    OptionalText ReplyTo;
    OptionalText ContentType;
    OptionalText Encoding;  // transfer encoding while the body is still encoded
    OptionalText MessageId;
    OptionalText UIDL;
    OptionalText InReplyTo;
    OptionalText References;
    std::optional<CompactText> Body;  // compact: most of a list's bytes
    OptionalText MailBoxName;
    OptionalText Attach;

    MailPriority priority = MailPriority::None;
    bool readReceipt = false;      // a read receipt is requested
    bool deliveryReceipt = false;  // a delivery receipt is requested
};

using MailItemPtr = std::shared_ptr<MailItem>;
// The slots of a list; an empty slot holds nullptr.
using MailSlots = std::vector<MailItemPtr>;

// How a received message is turned into an item.
struct MailFillOptions {
    // Keep the header block in front of the body: ShowHeader = 1, or the
    // one-shot Shift flag of an update.
    bool withHeader = false;
    // DateFormat, TimeFormat and the local offset (LocalOffsetCompute of
    // Settings::TimeZone) for the display form of Date.
    DateOptions date;
};

// Fills the header fields and the body of `item` from a received message
// (bytes in the local code page, CR LF lines, header, empty line, body lines).
// `size` null: Size is left as it was.
void MailItemFill(MailItem& item, std::string_view raw, const std::u16string* size, const MailFillOptions& options);
// The identity of a message: the first <...> of Message-Id, else X-UIDL, else
// Date "." From (raw values; missing ones empty).
std::string MailItemIdentity(std::string_view raw);
// The body step of MailItemFill.
void MailItemSetBody(MailItem& item, std::string_view raw, bool withHeader);
// A copy for another list: not from a server, not new, no UIDL, no action pending.
MailItemPtr MailItemCopy(const MailItem& source);

// Header access on raw text.
// Every line called `name` ("To:"), each unfolded, joined with ","; absent when none.
std::optional<std::string> GetHeaderValues(std::string_view raw, std::string_view name);
// HeaderGet (all = false) or GetHeaderValues (all = true) with encoded words
// decoded and the bytes read in the local code page.
std::optional<std::u16string> GetDecodedHeader(std::string_view raw, std::string_view name, bool all);

}  // namespace rorur
