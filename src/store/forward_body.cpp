/*
 * Builds and edits a multipart/mixed body whose first part is the user's text and whose other
 * parts are taken over from a source mail. The builder lays the body out in a fixed form, and the
 * finder recognises only that form and returns the position of the text. The reading and replacing
 * functions get the boundary from the item's Content-Type, widen the stored body and go through
 * the finder, so they share one idea of what a forward is. A change to the layout in the builder
 * must be matched in the finder.
 */
#include "store/forward_body.h"

#include <vector>

#include "text/codepage.h"
#include "text/mime_param.h"
#include "text/multipart.h"
#include "text/strings.h"

namespace rorur {
namespace {

constexpr std::u16string_view kCrLf = u"\r\n";
constexpr std::u16string_view kMixed = u"multipart/mixed";

std::optional<std::u16string> BoundaryOf(const MailItem& item) {
    if (!item.hasAttachments || !item.ContentType || !StrStartsNoCase(*item.ContentType, kMixed)) return std::nullopt;
    return ParamGet(*item.ContentType, u"boundary");
}

// A body text of the source, which the forward's first part replaces: a text
// part without a file name (the plain text or its HTML alternative).
bool IsBodyText(const MimePart& part) {
    // A part without a Content-Type is text by the MIME default. A text part with a file name is
    // an attachment and is carried along.
    const bool text = !part.ContentType || StrStartsNoCase(*part.ContentType, u"text/");
    return text && (!part.FileName || part.FileName->empty());
}

// The stored text of `part`: its header lines through its content, without
// the line end that belongs to the next boundary line.
std::u16string_view PartWhole(const MimePart& part, std::u16string_view body) {
    std::size_t end = part.DataEnd ? std::min(*part.DataEnd, body.size()) : body.size();
    // The builder puts its own CR LF before each boundary line, so the one in the source must go,
    // or the part would grow by an empty line.
    if (end >= part.HeaderStart + 2 && body.substr(end - 2, 2) == kCrLf) end -= 2;
    else if (end > part.HeaderStart && body[end - 1] == u'\n') end -= 1;
    // An end before the header start gives an empty view instead of a length that wraps around.
    return body.substr(part.HeaderStart, end - std::min(end, part.HeaderStart));
}

}  // namespace

std::u16string ForwardTextHeader(std::u16string_view contentType, std::u16string_view encoding) {
    std::u16string header = u"Content-Type: ";
    header += contentType;
    header += kCrLf;
    header += u"Content-Transfer-Encoding: ";
    header += encoding;
    header += kCrLf;
    return header;
}

std::optional<ForwardTextRange> ForwardTextFind(std::u16string_view body, std::u16string_view boundary) {
    if (boundary.empty()) return std::nullopt;
    std::u16string opening = u"--";
    opening += boundary;
    opening += kCrLf;
    // The boundary line must open the body at its first character; a body with a preamble is not
    // taken for a forward.
    if (body.substr(0, opening.size()) != opening) return std::nullopt;
    const std::size_t headerEnd = body.find(u"\r\n\r\n", opening.size());
    if (headerEnd == std::u16string_view::npos) return std::nullopt;
    // The 2 keeps the CR LF of the last header line in the header view.
    const std::u16string_view header = body.substr(opening.size(), headerEnd - opening.size() + 2);
    if (!StrStartsNoCase(header, u"Content-Type: text/plain")) return std::nullopt;
    ForwardTextRange range;
    range.start = headerEnd + 4;
    range.restStart = BoundaryFind(body, range.start, boundary);
    // Without a second boundary line there is no end to the text. Below start + 2 there is no room
    // for the CR LF in front of it; exactly start + 2 is an empty text.
    if (range.restStart >= body.size() || range.restStart < range.start + 2) return std::nullopt;
    // With boundary "b", the single header line "Content-Type: text/plain" and the text "Hi", the
    // header ends at 29, the text starts at 33, the next boundary line is at 37 and `end` is 35.
    range.end = range.restStart - 2;
    if (body.substr(range.end, 2) != kCrLf) return std::nullopt;
    return range;
}

bool ForwardBodyIs(const MailItem& item) {
    const std::optional<std::u16string> boundary = BoundaryOf(item);
    return boundary && item.Body && ForwardTextFind(item.Body->Wide(), *boundary).has_value();
}

std::u16string ForwardBodyText(const MailItem& item) {
    const std::optional<std::u16string> boundary = BoundaryOf(item);
    if (!boundary || !item.Body) return {};
    const std::u16string body = item.Body->Wide();
    const auto range = ForwardTextFind(body, *boundary);
    return range ? body.substr(range->start, range->end - range->start) : std::u16string();
}

void ForwardBodySetText(MailItem& item, std::u16string_view text) {
    const std::optional<std::u16string> boundary = BoundaryOf(item);
    if (!boundary || !item.Body) return;
    std::u16string body = item.Body->Wide();
    const auto range = ForwardTextFind(body, *boundary);
    if (!range) return;
    // Replaces only the text between header and line end, so the boundary lines and carried parts
    // stay as stored.
    body.replace(range->start, range->end - range->start, text);
    item.Body = CompactText(body);
}

bool ForwardBodyMake(MailItem& item, const MailItem& source, std::u16string_view text, const std::tm& localTime) {
    if (!source.Body) return false;
    const std::u16string sourceBody = source.Body->Wide();
    std::vector<MimePart> parts;
    MultipartParse(source.ContentType, sourceBody, parts);
    // These views point into `sourceBody`, which has to stay alive and unchanged until the new
    // body is put together.
    std::vector<std::u16string_view> carried;
    for (const MimePart& part : parts)
        if (!IsBodyText(part)) carried.push_back(PartWhole(part, sourceBody));
    // Every failing return comes before the first write to `item`, which is what keeps it
    // unchanged.
    if (carried.empty()) return false;
    const std::u16string boundary =
        StrToWide(MultipartBoundary(source.MessageId.value_or(u"") + u" forwarded", localTime));
    const std::u16string line = u"--" + boundary;
    std::u16string body = line;
    body += kCrLf;
    body += ForwardTextHeader(u"text/plain; charset=\"" + StrToWide(CodePage::Local().Name()) + u"\"", u"8bit");
    // The header text already ends in CR LF, so this second one makes the empty line that the
    // finder looks for.
    body += kCrLf;
    body += text;
    for (std::u16string_view part : carried) {
        body += kCrLf;
        body += line;
        body += kCrLf;
        body += part;
    }
    body += kCrLf;
    body += line;
    body += u"--";
    body += kCrLf;
    item.Body = CompactText(body);
    item.ContentType = std::u16string(kMixed) + u"; boundary=\"" + boundary + u"\"";
    // The transfer encoding now stands in the header of each part, and one left over for the whole
    // item would contradict them.
    item.Encoding.reset();
    item.hasAttachments = true;
    return true;
}

}  // namespace rorur
