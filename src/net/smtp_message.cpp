// The header block and body an SMTP session sends after DATA.
#include <algorithm>
#include <cstdint>

#include "text/address.h"
#include "text/address_intl.h"
#include "text/codepage.h"
#include "text/date.h"
#include "text/mime_body.h"
#include "text/mime_param.h"
#include "text/multipart.h"
#include "text/multipart_7bit.h"
#include "text/strings.h"

#include "store/forward_body.h"

#include "net/product.h"
#include "net/smtp_session.h"

namespace rorur {
namespace {

bool IsEmpty(const std::optional<std::u16string>& text) { return !text || text->empty(); }

class HeaderBlock {
public:
    HeaderBlock(std::vector<std::string>& lines, const MimeOptions& mime, bool utf8)
        : lines_(lines), mime_(mime), utf8_(utf8) {}

    // "Name: value" CR LF; nothing for an empty value. A CR or LF inside the
    // value (a decoded subject, a pasted address) could start a header line
    // or the body of its own, so they are removed first.
    void Plain(std::string_view name, std::u16string_view value) {
        if (value.empty()) return;
        std::u16string single(value);
        StrSingleLine(single);
        std::string line(name);
        line += ' ';
        line += StrToNarrow(single);
        line += "\r\n";
        lines_.push_back(std::move(line));
    }
    void Plain(std::string_view name, const std::optional<std::u16string>& value) {
        if (value) Plain(name, std::u16string_view(*value));
    }
    void Plain(std::string_view name, const std::u16string& value) { Plain(name, std::u16string_view(value)); }
    void Plain(std::string_view name, const char16_t* value) { Plain(name, std::u16string_view(value)); }
    // The encoders fold long values themselves (CR LF and a blank).
    void Encoded(std::string_view name, const std::optional<std::u16string>& value) {
        if (IsEmpty(value)) return;
        std::u16string single(*value);
        StrSingleLine(single);
        Line(name, StrToNarrow(HeaderEncode(single, false, mime_)));
    }
    // An address list: its domains in their ASCII form, or, in a message that
    // goes with SMTPUTF8, its addresses as typed.
    void Addresses(std::string_view name, const std::optional<std::u16string>& value) {
        if (IsEmpty(value)) return;
        std::u16string single(*value);
        StrSingleLine(single);
        Line(name, AddressListHeaderEncode(single, utf8_, mime_));
    }

private:
    void Line(std::string_view name, std::string_view value) {
        std::string line(name);
        line += ' ';
        line += value;
        line += "\r\n";
        lines_.push_back(std::move(line));
    }

    std::vector<std::string>& lines_;
    const MimeOptions& mime_;
    bool utf8_;
};

// The address a Message-Id is made from: ASCII, as an id must be.
std::u16string MessageIdAddress(const std::optional<std::u16string>& address) {
    const std::u16string typed = address.value_or(u"");
    if (const std::optional<std::string> ascii = AddressEnvelopeForm(typed, false)) return StrToWide(*ascii);
    const std::size_t at = typed.rfind(u'@');
    const std::optional<std::string> domain =
        AddressEnvelopeForm(at == std::u16string::npos ? u"" : std::u16string_view(typed).substr(at + 1), false);
    return domain ? StrToWide(*domain) : u"";
}

std::u16string SenderAddress(const MailBox& account) {
    std::u16string from;
    if (!IsEmpty(account.UserName)) {
        from = DisplayNameSanitize(*account.UserName);
        from += u' ';
    }
    from += u'<';
    from += *account.MailAddress;
    from += u'>';
    return from;
}

// The wire form of a body: every line ended by CR LF (a lone CR or LF too,
// which servers refuse as bare line ends) and a dot doubled at every line
// start, then the end of the message.
void WireBody(std::string_view body, std::string& out) {
    out.reserve(out.size() + body.size() + body.size() / 32 + 8);
    bool lineStart = true;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ++i;
            lineStart = true;
            continue;
        }
        if (lineStart && c == '.') out += '.';
        out += c;
        lineStart = false;
    }
    out += "\r\n.\r\n";
}

void PriorityLines(HeaderBlock& block, MailPriority priority) {
    switch (priority) {
    case MailPriority::Highest:
        block.Plain("X-Priority:", u"1");
        block.Plain("Importance:", u"High");
        break;
    case MailPriority::Normal:
        block.Plain("X-Priority:", u"3");
        block.Plain("Importance:", u"Normal");
        break;
    case MailPriority::Lowest:
        block.Plain("X-Priority:", u"5");
        block.Plain("Importance:", u"Low");
        break;
    default:
        break;
    }
}

std::tm LocalTime(std::time_t now, int offsetMinutes) {
    const std::time_t shifted = now + static_cast<std::time_t>(offsetMinutes) * 60;
    std::tm tm{};
    gmtime_r(&shifted, &tm);
    return tm;
}

// A forwarded multipart mail without attachments of its own: its body is
// sent whole, under its own type.
bool CarriedWhole(const MailItem& item) {
    return item.hasAttachments && IsEmpty(item.Attach) && !IsEmpty(item.ContentType) &&
           StrStartsNoCase(*item.ContentType, u"multipart/") && ParamGet(*item.ContentType, u"boundary");
}

// A text body in the account's charset and encoding; quoted-printable where
// the server takes 7-bit text only.
EncodedBody TextBodyEncode(const std::optional<std::u16string>& plain, const SmtpOptions& options,
                           const SmtpTransfer& transfer) {
    EncodedBody encoded = BodyEncode(plain, options.Mime);
    if (!transfer.EightBit && encoded.Encoding == u"8bit") {
        MimeOptions sevenBit = options.Mime;
        sevenBit.BodyEncoding = ENCODING_QP;
        encoded = BodyEncode(plain, sevenBit);
    }
    return encoded;
}

// The first part of a forward that carries attachments (store/forward_body.h),
// in `body` without its doubled dots: its text goes in the charset and
// encoding of any text this account sends; the parts it carries follow as
// they came.
void ForwardTextEncode(std::u16string_view contentType, const SmtpOptions& options, const SmtpTransfer& transfer,
                       std::u16string& body) {
    const std::u16string boundary = ParamGet(contentType, u"boundary").value_or(u"");
    const auto range = ForwardTextFind(body, boundary);
    if (!range) return;
    const EncodedBody encoded = TextBodyEncode(body.substr(range->start, range->end - range->start), options, transfer);
    const std::u16string first =
        u"--" + boundary + u"\r\n" + ForwardTextHeader(encoded.ContentType, encoded.Encoding) + u"\r\n" + encoded.Body;
    body.replace(0, range->end, first);
}

// The last lines of the header block: the content lines, and the prepared body.
bool BodyLines(const MailItem& item, const SmtpOptions& options, const SmtpTransfer& transfer, std::time_t now,
               int offset, HeaderBlock& block, std::string& body, std::u16string& error) {
    // The stored body has its leading dots doubled already; they are taken
    // off before the transfer encoding and put back on the wire form, so a
    // Base64 or quoted-printable body never carries the doubled dots inside.
    std::optional<std::u16string> plain;
    if (item.Body) plain = DotUnstuff(item.Body->Wide());
    const bool forward = ForwardBodyIs(item);
    if (forward) ForwardTextEncode(*item.ContentType, options, transfer, *plain);
    EncodedBody encoded;
    if (CarriedWhole(item) || forward) {
        // A multipart body (a forwarded mail) goes as it came: neither
        // converted nor encoded as a whole, which would hide its parts. Its
        // 8-bit parts go as 8bit where the server takes them, else each
        // quoted-printable.
        std::string raw = StrToNarrow(plain.value_or(u""));
        const bool eightBit =
            std::any_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        if (eightBit && !transfer.EightBit)
            raw = MultipartSevenBit(raw, ParamGet(StrToNarrow(*item.ContentType), "boundary").value_or(""));
        const std::u16string transferEncoding = eightBit && transfer.EightBit ? u"8bit" : u"7bit";
        if (IsEmpty(item.Attach)) {
            block.Plain("Content-Type:", *item.ContentType);
            block.Plain("Content-Transfer-Encoding:", transferEncoding);
            WireBody(raw, body);
            return true;
        }
        // A forward to which the user attached files: it goes whole as the
        // first part, the files after it.
        encoded = {StrToWide(raw), *item.ContentType, transferEncoding};
    } else {
        encoded = TextBodyEncode(plain, options, transfer);
    }
    MultipartRequest request;
    request.AttachList = item.Attach;
    request.BodyType = encoded.ContentType;
    request.BodyEncoding = encoded.Encoding;
    request.EncodedBody = encoded.Body;
    request.LocalTime = LocalTime(now, offset);
    const MultipartBuilt built = MultipartBuild(request, options.Mime);
    if (built.Result == kMultipartFileError) {
        error = u"Attached file was not found";
        return false;
    }
    if (built.Result == kMultipartNoMemory) {
        error = u"Memory Allocation error";
        return false;
    }
    if (built.Result == kMultipartBuilt) {
        block.Plain("Content-Type:", built.MessageType);
        WireBody(StrToNarrow(built.MessageBody), body);
        return true;
    }
    block.Plain("Content-Type:", !IsEmpty(item.ContentType) ? *item.ContentType : encoded.ContentType);
    block.Plain("Content-Transfer-Encoding:", !IsEmpty(item.Encoding) ? *item.Encoding : encoded.Encoding);
    WireBody(StrToNarrow(encoded.Body), body);
    return true;
}

}  // namespace

bool SmtpMessageBuild(const MailBox& account, MailItem& item, const SmtpOptions& given, const SmtpTransfer& transfer,
                      std::time_t now, SmtpMessage& message, std::u16string& error) {
    message.HeaderLines.clear();
    message.Body.clear();
    SmtpOptions options = given;
    // Raw 8-bit header words would be refused by a server that takes 7-bit text only.
    if (!transfer.EightBit && options.Mime.HeadEncoding == ENCODING_8BIT) options.Mime.HeadEncoding = ENCODING_QP;
    HeaderBlock block(message.HeaderLines, options.Mime, transfer.Utf8);
    if (!IsEmpty(account.MailAddress)) item.From = SenderAddress(account);
    block.Addresses("From:", item.From);
    block.Addresses("To:", item.To);
    block.Addresses("Cc:", item.Cc);

    const int offset = LocalOffsetCompute(options.TimeZone, now);
    const std::string date = DateHeaderNow(now, offset);
    if (options.SendDate) block.Plain("Date:", StrToWide(date));
    DateOptions display;
    display.DateFormat = options.DateFormat;
    display.TimeFormat = options.TimeFormat;
    display.LocalOffset = offset;
    std::string shownDate;
    DateFormatDisplay(date, display, shownDate);
    item.Date = StrToWide(shownDate);

    block.Encoded("Subject:", item.Subject);
    block.Addresses("Reply-To:", !IsEmpty(item.ReplyTo) ? item.ReplyTo.Optional() : account.ReplyTo);
    block.Plain("In-Reply-To:", item.InReplyTo);
    block.Plain("References:", item.References);
    if (options.SendMessageId) {
        const auto tag = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&item));
        item.MessageId = MessageIdMake(tag, MessageIdAddress(account.MailAddress), now, 0, offset);
        block.Plain("Message-Id:", item.MessageId);
    }
    block.Plain("MIME-Version:", u"1.0");

    std::string body;
    if (!BodyLines(item, options, transfer, now, offset, block, body, error)) return false;

    PriorityLines(block, item.priority);
    if (item.deliveryReceipt) block.Addresses("Return-Receipt-To:", item.From);
    if (item.readReceipt) {
        block.Addresses("X-Confirm-Reading-To:", item.From);
        block.Addresses("Disposition-Notification-To:", item.From);
    }
    block.Plain("X-Mailer:", kProductNameAndVersion);
    message.Body = "\r\n";
    message.Body += body;
    return true;
}

}  // namespace rorur
