// The parts of a mail as the view window offers them: which part is shown as
// its text (plain, or HTML when there is no plain text or the user prefers
// it), the items of the attachment menu for every other part, the part an
// HTML text names by "cid:", and whether an HTML text refers to anything
// outside the mail.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/multipart.h"

namespace rorur {

// The text part of a mail that is shown, as `MailBodyText` gives the parts.
struct ShownText {
    std::optional<std::size_t> Part;  // index into the parts; none: the body as it is
    bool Html = false;                // the part is text/html
    bool HasAlternative = false;      // a plain text and an HTML text are both there
};
// `preferPlain`: a plain alternative is shown in place of an HTML one.
ShownText ShownTextChoose(const std::vector<MimePart>& parts, bool preferPlain);

// The text of a part, decoded from its transfer encoding and charset into
// the local code page, leading dots unstuffed.
std::u16string MimePartShownText(const MimePart& part, std::u16string_view body);

// One item of the attachment menu.
struct AttachmentItem {
    std::size_t Part = 0;  // index into the parts
    std::u16string Label;  // the file name, else the type, else "Attach"
    bool Enabled = true;   // false when the mail was cut off before the part
    bool Message = false;  // a forwarded mail (message/rfc822), opened as a mail
};
// What the view window's Edit menu gets after its fixed entries.
struct AttachmentMenu {
    bool ViewSource = false;    // "&View source"
    bool ViewText = false;      // "&View text": the source is shown
    bool DeleteAttach = false;  // "&Delete attach"
    std::vector<AttachmentItem> Items;
};
// `shown` is the part shown as text (it gets no item); none: the first text part.
// `mode` is the mode of MailBodyText that made the parts.
AttachmentMenu AttachmentMenuBuild(const std::vector<MimePart>& parts, bool multipart, int mode,
                                   std::optional<std::size_t> shown);

// The type of a Content-Type value without its parameters and blanks.
std::u16string_view MimeTypeOnly(const std::optional<std::u16string>& type);

// The part whose Content-ID is `id` (angle brackets and surrounding space
// ignored on both sides); none when no part has it.
std::optional<std::size_t> MimePartFindByContentId(const std::vector<MimePart>& parts, std::u16string_view id);

// True when the HTML text names a resource outside the mail in an attribute
// that loads it by itself (src, background, poster, srcset, a stylesheet link,
// a CSS url() or @import): the pictures a sender can use to learn that the
// mail was read.
bool HtmlHasRemoteContent(std::u16string_view html);

}  // namespace rorur
