// Turning the raw text of a received message into a MailItem.
#include "text/address.h"
#include "text/codepage.h"
#include "text/encoded_word.h"
#include "text/header.h"
#include "text/mime_body.h"
#include "text/strings.h"

#include "store/mail_item.h"

namespace rorur {
namespace {

std::optional<std::u16string> Wide(const std::optional<std::string>& narrow) {
    if (!narrow) return std::nullopt;
    return StrToWide(*narrow);
}

bool IsMultipart(const std::optional<std::u16string>& contentType) {
    return contentType && StrStartsNoCase(*contentType, u"multipart");
}

// X-Priority: its leading number, normal without the line; high counts as
// highest, low as lowest.
MailPriority PriorityOf(std::string_view raw) {
    const auto value = HeaderGet(raw, "X-Priority:");
    // MailPriority has int as its fixed type, so a number without a name is a valid value and is
    // kept, such as 9 from "X-Priority: 9".
    MailPriority priority = value ? static_cast<MailPriority>(StrToInt(*value)) : MailPriority::Normal;
    if (priority == MailPriority::High) priority = MailPriority::Highest;
    if (priority == MailPriority::Low) priority = MailPriority::Lowest;
    return priority;
}

// Fills InReplyTo and References with up to two candidates for the parent. With `last` <b> and
// `prev` <a>: no In-Reply-To gives <b> and <a>; In-Reply-To <b> also gives <b> and <a>, as
// repeating <b> would add nothing; In-Reply-To <c> gives <c> and <b>.
void SetParentLinks(MailItem& item, std::string_view raw) {
    if (auto inReplyTo = HeaderGet(raw, "In-Reply-To:")) item.InReplyTo = StrToWide(AngleAddress(*inReplyTo));
    std::optional<std::u16string> last, prev;
    if (auto references = HeaderGet(raw, "References:")) {
        last = StrToWide(ReferencesPick(*references, 0));
        prev = StrToWide(ReferencesPick(*references, 1));
        if (last->empty()) last.reset();
        if (prev->empty() || prev == last) prev.reset();
    }
    // An In-Reply-To line from which no address could be taken counts as missing.
    if (!item.InReplyTo || item.InReplyTo->empty()) {
        item.InReplyTo = last;
        item.References = prev;
    } else {
        item.References = (last && last != item.InReplyTo) ? last : prev;
    }
}

// An address header decoded; display names that need quotes get them.
std::optional<std::u16string> AddressHeader(std::string_view raw, std::string_view name, bool all) {
    const std::optional<std::string> value = all ? GetHeaderValues(raw, name) : HeaderGet(raw, name);
    if (!value) return std::nullopt;
    return HeaderDecodeAddressWide(*value);
}

}  // namespace

// Several lines are joined raw and then decoded as one text. A missing header stays nullopt, which
// keeps it apart from an empty one.
std::optional<std::u16string> GetDecodedHeader(std::string_view raw, std::string_view name, bool all) {
    const std::optional<std::string> value = all ? GetHeaderValues(raw, name) : HeaderGet(raw, name);
    if (!value) return std::nullopt;
    return HeaderDecodeWide(*value);
}

void MailItemFill(MailItem& item, std::string_view raw, const std::u16string* size, const MailFillOptions& options) {
    item.Subject = GetDecodedHeader(raw, "Subject:", false);
    item.From = AddressHeader(raw, "From:", false);
    item.To = AddressHeader(raw, "To:", true);
    item.Cc = AddressHeader(raw, "Cc:", true);
    item.ReplyTo = AddressHeader(raw, "Reply-To:", false);
    item.ContentType = GetDecodedHeader(raw, "Content-Type:", false);
    if (IsMultipart(item.ContentType)) {
        item.hasAttachments = true;
    } else {
        // Read only when the message is not multipart, and before MailItemSetBody, which decodes
        // the body by this field and ContentType.
        item.Encoding = Wide(HeaderGet(raw, "Content-Transfer-Encoding:"));
    }
    // Without a Date line the field keeps what it held, unlike Subject or From, which become
    // absent.
    if (auto date = HeaderGet(raw, "Date:")) {
        std::string display;
        DateFormatDisplay(*date, options.date, display);
        item.Date = StrToWide(display);
    }
    if (size) item.Size = *size;
    // Set for every filled item, even without a Message-Id line; with no source at all it is ".",
    // the value DuplicateKey tests for.
    item.MessageId = StrToWide(MailItemIdentity(raw));
    item.UIDL = Wide(HeaderGet(raw, "X-UIDL:"));
    SetParentLinks(item, raw);
    item.priority = PriorityOf(raw);
    // The presence of a line is enough; its value is not looked at.
    item.readReceipt = HeaderFind(raw, "X-Confirm-Reading-To:") != kNotFound ||
                       HeaderFind(raw, "Disposition-Notification-To:") != kNotFound;
    item.deliveryReceipt = HeaderFind(raw, "Return-Receipt-To:") != kNotFound;
    MailItemSetBody(item, raw, options.withHeader);
}

// A body is decoded and stored, with the raw header in front if asked. With no body, `withHeader`
// stores the raw text, and otherwise Body, status and mark stay untouched, so a header-only item
// remains one.
void MailItemSetBody(MailItem& item, std::string_view raw, bool withHeader) {
    const std::size_t bodyAt = BodyStart(raw);
    if (bodyAt != kNotFound && bodyAt < raw.size()) {
        // The decoder works on a local copy that is then written back, so Encoding names an
        // encoding only while Body is still encoded.
        std::optional<std::u16string> encoding = item.Encoding;  // cleared when the body is decoded
        std::string body = BodyDecodeTransfer(encoding, item.ContentType, raw.substr(bodyAt));
        item.Encoding = std::move(encoding);
        // The header block ends in CR LF CR LF, so no character runs across
        // the join: the text of the joined bytes is the joined texts.
        if (withHeader) body.insert(0, raw.substr(0, bodyAt));
        item.Body = CompactFromLocal(body);
    } else if (withHeader) {
        item.Body = CompactFromLocal(raw);
    } else {
        return;
    }
    item.status = MailStatus::Unread;
    item.mark = MailMark::Unread;
}

}  // namespace rorur
