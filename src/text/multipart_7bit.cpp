#include "text/multipart_7bit.h"

#include <algorithm>
#include <optional>

#include "text/header.h"
#include "text/mime_param.h"
#include "text/quoted_printable.h"
#include "text/strings.h"

namespace rorur {
namespace {

// Nested multiparts deeper than this are left as they are.
constexpr int kDepthMax = 8;

bool HasHighByte(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The start of the first line at or after `from` that begins with "--" and
// the boundary; npos when there is none.
std::size_t DelimiterFind(std::string_view text, std::size_t from, std::string_view boundary) {
    while (from < text.size()) {
        if (text.substr(from, 2) == "--" && text.substr(from + 2, boundary.size()) == boundary) return from;
        const std::size_t lf = text.find('\n', from);
        if (lf == std::string_view::npos) break;
        from = lf + 1;
    }
    return std::string_view::npos;
}

// Text outside the parts (preamble, epilogue) is shown by nobody: its 8-bit
// bytes are escaped so that the whole is 7-bit.
std::string Outside(std::string_view text) { return HasHighByte(text) ? QpEncode(text, 76) : std::string(text); }

std::string Body(std::string_view body, std::string_view boundary, int depth);

// One part: its header block, the empty line and its content.
std::string Part(std::string_view part, int depth) {
    std::string_view headers;
    std::size_t contentStart = 2;  // a part without header lines begins with the empty line
    if (part.substr(0, 2) != "\r\n") {
        const std::size_t split = part.find("\r\n\r\n");
        headers = part.substr(0, split == std::string_view::npos ? part.size() : split + 2);
        contentStart = split == std::string_view::npos ? part.size() : split + 4;
    }
    const std::string_view content = part.substr(std::min(contentStart, part.size()));
    const std::string type = HeaderGet(headers, "Content-Type:").value_or("");
    if (StrStartsNoCase(type, "multipart/")) {
        const std::optional<std::string> boundary = ParamGet(type, "boundary");
        if (!boundary || boundary->empty() || depth >= kDepthMax) return std::string(part);
        return std::string(part.substr(0, std::min(contentStart, part.size()))) + Body(content, *boundary, depth + 1);
    }
    const std::string encoding = HeaderGet(headers, "Content-Transfer-Encoding:").value_or("");
    const bool identity = encoding.empty() || StrEqualNoCase(encoding, "7bit") || StrEqualNoCase(encoding, "8bit") ||
                          StrEqualNoCase(encoding, "binary");
    if (!HasHighByte(content) || !identity || StrStartsNoCase(type, "message/")) return std::string(part);
    // The header lines without Content-Transfer-Encoding (and its folds), then the new one.
    std::string out;
    std::size_t pos = 0;
    bool dropping = false;
    while (pos < headers.size()) {
        std::size_t end = headers.find('\n', pos);
        end = end == std::string_view::npos ? headers.size() : end + 1;
        const std::string_view line = headers.substr(pos, end - pos);
        const bool fold = !line.empty() && (line[0] == ' ' || line[0] == '\t');
        if (!fold) dropping = StrStartsNoCase(line, "Content-Transfer-Encoding:");
        if (!dropping) out += line;
        pos = end;
    }
    out += "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
    out += QpEncode(content, 76);
    return out;
}

std::string Body(std::string_view body, std::string_view boundary, int depth) {
    std::size_t delimiter = DelimiterFind(body, 0, boundary);
    if (delimiter == std::string_view::npos) return Outside(body);
    std::string out = Outside(body.substr(0, delimiter));
    while (delimiter != std::string_view::npos) {
        std::size_t lineEnd = body.find('\n', delimiter);
        lineEnd = lineEnd == std::string_view::npos ? body.size() : lineEnd + 1;
        out += body.substr(delimiter, lineEnd - delimiter);
        const bool closing = body.substr(delimiter + 2 + boundary.size(), 2) == "--";
        if (closing) {
            out += Outside(body.substr(lineEnd));
            return out;
        }
        const std::size_t next = DelimiterFind(body, lineEnd, boundary);
        // The line end before the next delimiter belongs to the delimiter.
        std::size_t partEnd = next == std::string_view::npos ? body.size() : next;
        if (next != std::string_view::npos && partEnd >= lineEnd + 2 && body.substr(partEnd - 2, 2) == "\r\n")
            partEnd -= 2;
        out += Part(body.substr(lineEnd, partEnd - lineEnd), depth);
        if (next != std::string_view::npos) out += body.substr(partEnd, next - partEnd);
        delimiter = next;
    }
    return out;
}

}  // namespace

std::string MultipartSevenBit(std::string_view body, std::string_view boundary) { return Body(body, boundary, 0); }

}  // namespace rorur
