// A "mailto:" URL, a "-to \"...\"" argument or a plain address list turned into
// the fields of a new message.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rorur {

struct MailtoFields {
    std::optional<std::u16string> To, Cc, Bcc, ReplyTo, Subject, Body;
    std::optional<std::u16string> MailBoxName;  // the account to send from
    std::optional<std::u16string> InReplyTo;    // the message answered (RFC 6068 "in-reply-to")
};

// Reads the text. Query values are %XX-decoded ('+' is a space). A link reaches
// the program from any page or document, so no field of it names files to
// attach: "attach" (like any unknown field) is passed over. Line breaks are
// removed from the one-line fields and made CR LF in the body.
MailtoFields MailtoParse(std::u16string_view text);

// Copies the present fields into a mail item whose members have these names.
template <class Item>
void MailtoFill(const MailtoFields& f, Item& item) {
    auto set = [](const std::optional<std::u16string>& from, auto& to) {
        if (from) to = *from;
    };
    set(f.To, item.To);
    set(f.Cc, item.Cc);
    set(f.Bcc, item.Bcc);
    set(f.ReplyTo, item.ReplyTo);
    set(f.Subject, item.Subject);
    set(f.Body, item.Body);
    set(f.MailBoxName, item.MailBoxName);
    set(f.InReplyTo, item.InReplyTo);
}

}  // namespace rorur
