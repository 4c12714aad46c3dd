// One message as Rorur keeps it: the header fields it shows and reuses, a few
// state numbers and, when the message is on this machine, its body.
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

// Values of MailItem::Mark and MailItem::Status.
inline constexpr int MAIL_HEADER_ONLY = 0;    // header only; Outbox: not yet sent
inline constexpr int MAIL_UNREAD = 1;         // a body is here and was not opened
inline constexpr int MAIL_READ = 2;           // opened
inline constexpr int MAIL_MARK_DOWNLOAD = 3;  // Mark only: fetch whole at the next update
inline constexpr int MAIL_MARK_DELETE = 4;    // Mark only: delete on the server at the next update
inline constexpr int MAIL_SENT = 5;           // Outbox: sent
inline constexpr int MAIL_MARK_SEND = 6;      // Mark only, Outbox: to be sent
inline constexpr int MAIL_SEND_ERROR = 7;     // Outbox: the last send failed
inline constexpr int MAIL_MARK_FREE = -1;     // Mark only, for a moment: the item is about to be freed

// Values of MailItem::Priority (X-Priority).
inline constexpr int PRIORITY_HIGHEST = 1;
inline constexpr int PRIORITY_HIGH = 2;
inline constexpr int PRIORITY_NORMAL = 3;
inline constexpr int PRIORITY_LOW = 4;
inline constexpr int PRIORITY_LOWEST = 5;

struct MailItem {
    int No = 0;           // server number (1-based) as of the last session; 0: not from a server
    int Mark = 0;         // shown state including a pending action; == Status when none is pending
    int Status = 0;       // underlying state: 0, 1, 2, 5 or 7
    int ThreadPos = 0;    // thread build: link, then position in thread order
    int ThreadNext = 0;   // thread build: next item; 0 in slot 0 = order must be rebuilt
    int ThreadLevel = 0;  // thread build: reply depth
    int New = 0;          // 1: arrived in the latest check of its account
    int Download = 0;     // 1: holds the complete message
    int Multipart = 0;    // 1: has attachments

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

    int Priority = 0;         // PRIORITY_...; 0 in a zeroed item
    int ReadReceipt = 0;      // 1: a read receipt is requested
    int DeliveryReceipt = 0;  // 1: a delivery receipt is requested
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
// A copy for another list: No 0, New 0, no UIDL, Mark = Status.
MailItemPtr MailItemCopy(const MailItem& source);

// Header access on raw text.
// Every line called `name` ("To:"), each unfolded, joined with ","; absent when none.
std::optional<std::string> GetHeaderValues(std::string_view raw, std::string_view name);
// HeaderGet (all = false) or GetHeaderValues (all = true) with encoded words
// decoded and the bytes read in the local code page.
std::optional<std::u16string> GetDecodedHeader(std::string_view raw, std::string_view name, bool all);

}  // namespace rorur
