// A forward of a mail with attachments, as the Outbox keeps it: a
// multipart/mixed body whose first part is the text the user writes (the
// source's text quoted under the reply header) and whose further parts are
// the source's attachments, carried as they came. The edit window shows and
// edits only the first part; sending labels it in the charset it goes in.
#pragma once

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "store/mail_item.h"

namespace rorur {

// Where the first part's text stands in a forward body.
struct ForwardTextRange {
    std::size_t start = 0;      // first character of the text
    std::size_t end = 0;        // the line end before the second boundary line
    std::size_t restStart = 0;  // the second boundary line: the carried parts and the closing line
};

// The first part's text of `body` when it is a forward body under `boundary`.
std::optional<ForwardTextRange> ForwardTextFind(std::u16string_view body, std::u16string_view boundary);
// True when `item` holds a forward body.
bool ForwardBodyIs(const MailItem& item);
// The first part's text of a forward body, in its stored form (dots doubled).
std::u16string ForwardBodyText(const MailItem& item);
// Puts `text` (stored form) into the first part of a forward body.
void ForwardBodySetText(MailItem& item, std::u16string_view text);
// Makes `item` a forward of the multipart `source`: `text` (stored form)
// first, then each part of the source that is not one of its body texts
// (attachments, inline pictures, attached mails), header lines and content
// as stored. False, and `item` unchanged, when `source` has no such part.
bool ForwardBodyMake(MailItem& item, const MailItem& source, std::u16string_view text, const std::tm& localTime);
// The first part's header lines as the Outbox keeps them.
std::u16string ForwardTextHeader(std::u16string_view contentType, std::u16string_view encoding);

}  // namespace rorur
