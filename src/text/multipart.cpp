#include "text/multipart.h"

#include <cstring>

#include "text/base64.h"
#include "text/codepage.h"
#include "text/header.h"
#include "text/mime_body.h"
#include "text/mime_param.h"
#include "text/quoted_printable.h"
#include "text/shown_text.h"
#include "text/strings.h"

namespace rorur {
namespace {

using WideOpt = std::optional<std::u16string>;

// Nesting deeper than this is not followed (a hostile message cannot exhaust the stack).
constexpr int kMaxDepth = 32;

char16_t FoldAscii(char16_t c) { return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + 32) : c; }

bool StartsNoCase(std::u16string_view text, std::u16string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char16_t a = text[i], b = prefix[i];
        if (a == b || FoldAscii(a) == FoldAscii(b)) continue;
        if (a < 0x80 && b < 0x80) return false;
        return StrPrefixNoCase(text.substr(i), prefix.substr(i), prefix.size() - i) == 0;
    }
    return true;
}

bool EqualsTrimmedNoCase(const WideOpt& value, std::u16string_view word) {
    if (!value) return false;
    std::u16string_view v = *value;
    while (!v.empty() && (v.front() == u' ' || v.front() == u'\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == u' ' || v.back() == u'\t')) v.remove_suffix(1);
    return v.size() == word.size() && StartsNoCase(v, word);
}

bool IsTextPart(const MimePart& part) { return !part.ContentType || StartsNoCase(*part.ContentType, u"text"); }

// Index of the line after the one `pos` stands in, or the end.
std::size_t NextLine(std::u16string_view s, std::size_t pos) {
    const std::size_t lf = s.find(u'\n', pos);
    return lf == std::u16string_view::npos ? s.size() : lf + 1;
}

WideOpt PartHeader(std::u16string_view block, std::u16string_view name) { return HeaderGet(block, name); }

WideOpt PartFileNameAsGiven(const WideOpt& contentType, const WideOpt& disposition) {
    if (disposition) {
        if (auto name = FilenameParamDecode(*disposition)) return name;
        if (auto name = ParamGetDecoded(*disposition, u"filename")) return name;
    }
    if (contentType) {
        if (auto name = Rfc2231ParamDecode(*contentType, "name")) return name;
        if (auto name = ParamGetDecoded(*contentType, u"name")) return name;
    }
    return std::nullopt;
}

// The file name a part gives, shown in the view window's menu and offered
// for saving: without control and bidi characters ("invoice" U+202E
// "txt.exe" must not read as a text file).
WideOpt PartFileName(const WideOpt& contentType, const WideOpt& disposition) {
    const WideOpt name = PartFileNameAsGiven(contentType, disposition);
    if (!name) return std::nullopt;
    return ShownTextClean(*name, LineBreaks::Removed);
}

struct ParseState {
    std::vector<MimePart>& List;
    std::vector<std::u16string> Enclosing;  // boundaries of the multiparts being parsed
    int Visits = 0;                         // boundary lines looked at, over all levels
};

// A hostile message can nest multiparts whose boundaries match each other's
// lines; past this many boundary lines the parse stops with what it found.
constexpr int kMaxVisits = 20000;

bool Encloses(const ParseState& state, std::u16string_view boundary) {
    for (const std::u16string& outer : state.Enclosing)
        if (outer.size() == boundary.size() && StartsNoCase(outer, boundary)) return true;
    return false;
}

void Parse(std::u16string_view contentType, std::u16string_view body, std::size_t from, ParseState& state) {
    auto boundary = ParamGet(contentType, u"boundary");
    if (!boundary) boundary = Rfc2231ParamDecode(contentType, "boundary");
    if (!boundary || boundary->empty() || state.Enclosing.size() > kMaxDepth || Encloses(state, *boundary)) return;
    state.Enclosing.push_back(*boundary);
    std::size_t pos = BoundaryFind(body, from, *boundary);
    while (pos < body.size() && ++state.Visits <= kMaxVisits) {
        const std::size_t after = pos + 2 + boundary->size();
        if (body.substr(after, 2) == u"--") break;
        const std::u16string_view headers = body.substr(NextLine(body, after));
        const WideOpt type = PartHeader(headers, u"Content-Type:");
        const std::size_t start = BodyStart(body.substr(after));
        if (type && StartsNoCase(*type, u"multipart")) {
            if (start == kNotFound) break;
            Parse(*type, body, after + start, state);
            pos = BoundaryFind(body, after + start, *boundary);
            continue;
        }
        MimePart part;
        part.HeaderStart = NextLine(body, after);
        part.ContentType = type;
        part.Encoding = PartHeader(headers, u"Content-Transfer-Encoding:");
        part.FileName = PartFileName(type, PartHeader(headers, u"Content-Disposition:"));
        part.ContentId = PartHeader(headers, u"Content-ID:");
        if (start == kNotFound) break;
        part.DataStart = after + start;
        pos = BoundaryFind(body, part.DataStart, *boundary);
        if (pos < body.size()) part.DataEnd = pos;
        state.List.push_back(std::move(part));
    }
    state.Enclosing.pop_back();
}

// True when the boundary at `end` is not just the start of a longer one: the
// line may go on with white space, the closing "--" or other text after a
// space, but not with a character a boundary may hold.
bool BoundaryEndsAt(std::u16string_view text, std::size_t end) {
    if (end >= text.size()) return true;
    const char16_t c = text[end];
    if (c == u'-') return end + 1 < text.size() && text[end + 1] == u'-';
    const bool boundaryChar = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                              std::u16string_view(u"'()+_,./:=?").find(c) != std::u16string_view::npos;
    return !boundaryChar;
}

// Index of the first '-' at or after `from`, or text.size(). memchr over the
// bytes finds candidates fast (Base64 lines hold no '-'); a byte 0x2D that is
// half of another character is skipped.
std::size_t FindDash(std::u16string_view text, std::size_t from) {
    const char* bytes = reinterpret_cast<const char*>(text.data());
    const std::size_t size = text.size() * sizeof(char16_t);
    for (std::size_t off = from * sizeof(char16_t); off < size;) {
        const void* hit = std::memchr(bytes + off, '-', size - off);
        if (hit == nullptr) break;
        off = static_cast<std::size_t>(static_cast<const char*>(hit) - bytes);
        const std::size_t i = off / sizeof(char16_t);
        if (text[i] == u'-') return i;
        ++off;
    }
    return text.size();
}

}  // namespace

std::size_t BoundaryFind(std::u16string_view text, std::size_t from, std::u16string_view boundary) {
    for (std::size_t pos = FindDash(text, from); pos < text.size(); pos = FindDash(text, pos + 1)) {
        if ((pos == from || (pos > from && text[pos - 1] == u'\n')) && text.substr(pos, 2) == u"--" &&
            StartsNoCase(text.substr(pos + 2), boundary) && BoundaryEndsAt(text, pos + 2 + boundary.size()))
            return pos;
    }
    return text.size();
}

std::size_t MultipartParse(const WideOpt& contentType, const WideOpt& body, std::vector<MimePart>& list) {
    if (contentType && body) {
        ParseState state{list, {}, 0};
        Parse(*contentType, *body, 0, state);
    }
    return list.size();
}

namespace {

std::u16string_view PartView(const MimePart& part, std::u16string_view body) {
    const std::size_t start = std::min(part.DataStart, body.size());
    std::size_t end = part.DataEnd ? std::min(*part.DataEnd, body.size()) : body.size();
    if (end < start) end = start;
    if (part.DataEnd) {
        if (end >= start + 2 && body.substr(end - 2, 2) == u"\r\n") end -= 2;
        else if (end > start && body[end - 1] == u'\n') end -= 1;
    }
    return body.substr(start, end - start);
}

}  // namespace

std::u16string MimePartText(const MimePart& part, std::u16string_view body) {
    return std::u16string(PartView(part, body));
}

// Local code page text of `wide`; ASCII (all that Base64 and quoted-printable
// text should hold) is copied straight, the same in every local code page.
std::string NarrowPart(std::u16string_view wide) {
    std::string out(wide.size(), '\0');
    char16_t seen = 0;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        seen |= wide[i];
        out[i] = static_cast<char>(wide[i]);
    }
    return seen < 0x80 ? out : StrToNarrow(wide);
}

std::string MimePartDecode(const MimePart& part, std::u16string_view body) {
    std::string bytes = NarrowPart(PartView(part, body));
    DotUnstuffInPlace(bytes);
    if (EqualsTrimmedNoCase(part.Encoding, u"base64")) return Base64Decode(bytes);
    if (EqualsTrimmedNoCase(part.Encoding, u"quoted-printable")) return QpDecode(bytes);
    return bytes;
}

namespace {

// A mail kept whole (an imported one: its header in front of a body still in
// its transfer encoding): the header is shown as it stands and only what
// follows it is decoded. None for any other body.
std::optional<std::u16string> WholeMessageText(const MailBodySource& item, std::u16string_view body, MimePart& part) {
    if (!item.Encoding) return std::nullopt;
    const std::size_t at = BodyStart(body);
    if (at == kNotFound) return std::nullopt;
    const auto encoding = HeaderGet(body.substr(0, at), u"Content-Transfer-Encoding:");
    if (!encoding || !EqualsTrimmedNoCase(item.Encoding, *encoding)) return std::nullopt;
    part.DataStart = at;
    return DotUnstuff(body.substr(0, at)) + StrToWide(BodyCharsetConvert(MimePartDecode(part, body), part.ContentType));
}

}  // namespace

std::u16string MailBodyText(const MailBodySource& item, int mode, std::vector<MimePart>& list) {
    const std::u16string_view body = item.Body ? std::u16string_view(*item.Body) : std::u16string_view();
    const std::size_t first = list.size();
    if (mode == kMailBodyDecoded && item.Multipart) MultipartParse(item.ContentType, item.Body, list);
    const MimePart* text = nullptr;
    if (list.size() == first) {
        MimePart part;
        bool isText = true;
        if (mode == kMailBodyDecoded) {
            part.ContentType = item.ContentType;
            part.Encoding = item.Encoding;
            // A single part is named by its Content-Type's "name", text or
            // not, so that a text attachment sent alone can be saved under it.
            if (item.ContentType) {
                part.FileName = PartFileName(item.ContentType, std::nullopt);
                isText = StartsNoCase(*item.ContentType, u"text");
            }
        }
        list.push_back(std::move(part));
        if (isText) text = &list.back();
        if (mode == kMailBodyDecoded && isText) {
            if (auto shown = WholeMessageText(item, body, list.back())) return std::move(*shown);
        }
    } else {
        for (std::size_t i = first; i < list.size() && text == nullptr; ++i)
            if (IsTextPart(list[i])) text = &list[i];
    }
    if (text == nullptr) return DotUnstuff(body);
    return StrToWide(BodyCharsetConvert(MimePartDecode(*text, body), text->ContentType));
}

bool MultipartStripAttachments(WideOpt& body, WideOpt& contentType, WideOpt& encoding, WideOpt& attach) {
    std::vector<MimePart> list;
    if (MultipartParse(contentType, body, list) == 0) return false;
    for (const MimePart& part : list) {
        if (!IsTextPart(part)) continue;
        std::u16string text = MimePartText(part, *body);
        encoding = part.Encoding;
        contentType = part.ContentType;
        body = std::move(text);
        attach.emplace(1, u'_');
        return true;
    }
    return false;
}

}  // namespace rorur
