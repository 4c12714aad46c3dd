// Before the envelope of a message goes out: the message is built, since
// MAIL FROM states its size, an 8-bit body and UTF-8 addresses, and what the
// server said it cannot take is refused before anything of the message is sent.
#include <algorithm>

#include "text/address.h"
#include "text/address_intl.h"
#include "text/codepage.h"

#include "store/mail_list.h"

#include "net/smtp_session.h"

namespace rorur {
namespace {

bool IsEmpty(const std::optional<std::u16string>& text) { return !text || text->empty(); }

bool HasHighByte(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Every address of an address list, in order; entries without one (a
// trailing comma) are passed over.
void AddressesOf(const std::optional<std::u16string>& list, std::vector<std::u16string>& out) {
    std::u16string_view cursor = list ? std::u16string_view(*list) : std::u16string_view();
    while (!cursor.empty()) {
        std::u16string address;
        const std::size_t end = AddressExtract(cursor, address);
        cursor.remove_prefix(end < cursor.size() ? end + 1 : cursor.size());
        if (!address.empty()) out.push_back(std::move(address));
    }
}

std::u16string Number(std::uint64_t n) { return StrToWide(std::to_string(n)); }

}  // namespace

std::uint64_t SmtpMessageSize(const SmtpMessage& message) {
    // The final ".\r\n" is not part of the message.
    std::uint64_t size = message.Body.size() >= 3 ? message.Body.size() - 3 : 0;
    for (const std::string& line : message.HeaderLines) size += line.size();
    return size;
}

// The sender first, then To, Cc, Bcc and the self copy.
std::vector<std::u16string> SmtpSession::EnvelopeAddresses(const MailItem& item) const {
    const MailBox& account = table_[account_];
    std::vector<std::u16string> addresses{account.MailAddress.value_or(u"")};
    AddressesOf(item.To, addresses);
    AddressesOf(item.Cc, addresses);
    AddressesOf(item.Bcc, addresses);
    if (account.bccMyAddress) AddressesOf(!IsEmpty(account.BccAddr) ? account.BccAddr : account.MailAddress, addresses);
    return addresses;
}

// The first address of the envelope or of an address header whose local
// part is beyond ASCII: the message can only go with SMTPUTF8.
// True when a mail of this session can only go with SMTPUTF8, which only an
// EHLO reply can offer: the current one, or in the continuing mode any other
// mail of the account marked to be sent.
bool SmtpSession::SessionNeedsUtf8() const {
    if (!item_) return false;
    if (AddressNeedingUtf8(*item_)) return true;
    if (endMode_ != SmtpEndMode::Continue) return false;
    const MailBox& outbox = table_.Outbox();
    const MailBox& account = table_[account_];
    const int index = account.Name ? MailBoxFindByName(table_, *account.Name) : -1;
    for (int i = MailBoxNextToSendFor(table_, outbox, -1, index); i >= 0;
         i = MailBoxNextToSendFor(table_, outbox, i, index)) {
        if (AddressNeedingUtf8(*outbox.Items[static_cast<std::size_t>(i)])) return true;
    }
    return false;
}

std::optional<std::u16string> SmtpSession::AddressNeedingUtf8(const MailItem& item) const {
    for (const std::u16string& address : EnvelopeAddresses(item)) {
        if (AddressLocalPartIsUtf8(address)) return address;
    }
    // Reply-To: the item's, else the account's.
    const std::optional<std::u16string>& replyTo =
        !IsEmpty(item.ReplyTo) ? item.ReplyTo.Optional() : table_[account_].ReplyTo;
    if (IsEmpty(replyTo)) return std::nullopt;
    for (const TextRange& bare : BareAddressRanges(*replyTo)) {
        const std::u16string address = replyTo->substr(bare.Start, bare.Length);
        if (AddressLocalPartIsUtf8(address)) return address;
    }
    return std::nullopt;
}

bool SmtpSession::Prepare(MailItem& item, Prepared& out, std::u16string& error) const {
    const std::optional<std::u16string> utf8Address = AddressNeedingUtf8(item);
    const bool utf8 = utf8Address.has_value();
    if (utf8 && !extensions_.SmtpUtf8) {
        error = u"Address not accepted by the server\n" + *utf8Address +
                u"\nAn address with characters beyond ASCII before the @ needs SMTPUTF8, which the server does "
                u"not offer. The mail was not sent.";
        return false;
    }
    const std::vector<std::u16string> envelope = EnvelopeAddresses(item);
    std::vector<std::string> forms;
    for (std::size_t i = 0; i < envelope.size(); ++i) {
        const std::optional<std::string> form = AddressEnvelopeForm(envelope[i], utf8);
        if (!form) {
            error = i == 0 ? std::u16string(u"Address format error")
                           : u"RCPT TO failed\nPlease check destination address\n\n" + envelope[i];
            return false;
        }
        forms.push_back(*form);
    }

    const SmtpTransfer transfer{extensions_.EightBitMime, utf8};
    const std::time_t now = options_.Now ? *options_.Now : std::time(nullptr);
    out = {};
    if (!SmtpMessageBuild(table_[account_], item, options_, transfer, now, out.message, error)) return false;
    bool eightBit = HasHighByte(out.message.Body);
    for (const std::string& line : out.message.HeaderLines) eightBit = eightBit || HasHighByte(line);
    // The build leaves only text that no other transfer encoding may carry
    // 8-bit: a mail part of a forwarded multipart mail.
    if (eightBit && !extensions_.EightBitMime && !utf8) {
        error =
            u"The mail holds 8-bit text that the server does not take (it does not offer 8BITMIME). The "
            u"mail was not sent.";
        return false;
    }
    const std::uint64_t size = SmtpMessageSize(out.message);
    if (extensions_.SizeLimit > 0 && size > extensions_.SizeLimit) {
        error = u"Mail too large for the server\nThe mail is " + Number(size) + u" bytes; the server takes at most " +
                Number(extensions_.SizeLimit) + u" bytes. The mail was not sent.";
        return false;
    }

    std::string parameters;
    if (extensions_.Size) parameters += " SIZE=" + std::to_string(size);
    if (eightBit && extensions_.EightBitMime) parameters += " BODY=8BITMIME";
    if (utf8) parameters += " SMTPUTF8";
    out.mailFrom = "MAIL FROM:<" + forms[0] + ">" + parameters + "\r\n";
    for (std::size_t i = 1; i < forms.size(); ++i) out.rcptCommands.push_back("RCPT TO:<" + forms[i] + ">\r\n");
    return true;
}

// RSET and, sent ahead where the server pipelines, the envelope of the
// current item; refused up front when the item cannot go to this server.
StepResult SmtpSession::Reset() {
    std::u16string error;
    if (!Prepare(*item_, prepared_, error)) return Failed(std::move(error));
    rcptNext_ = 0;
    state_ = SmtpState::Reset;
    return Command("RSET\r\n");
}

}  // namespace rorur
