/*
 * Turns text bodies from their mail form into local text and back. On receipt BodyDecodeTransfer
 * removes the transfer encoding, while BodyCharsetConvert separately maps the bytes to the local
 * code page, by the label if that works and by inspection otherwise. For sending, BodyEncode
 * applies the charset first and the transfer encoding second, and returns the body with the two
 * header values that describe it. HasLongLine can override the configured transfer encoding.
 */
#include "text/mime_body.h"

#include "text/base64.h"
#include "text/charset.h"
#include "text/codepage.h"
#include "text/iso2022.h"
#include "text/quoted_printable.h"
#include "text/strings.h"

namespace rorur {
namespace {

// Only A to Z are folded, on both sides, so the result does not depend on the locale.
bool StartsNoCase(std::u16string_view text, std::u16string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char16_t a = text[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char16_t>(a + 32);
        if (b >= 'A' && b <= 'Z') b = static_cast<char16_t>(b + 32);
        if (a != b) return false;
    }
    return true;
}

// Only `text` is folded here, so `prefix` must be given in lower case.
bool StartsNoCaseNarrow(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
        if (a != prefix[i]) return false;
    }
    return true;
}

// Parameters are separated by white space that an unfolded line keeps.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool HasHighByte(std::string_view s) {
    // The loop variable is unsigned because a plain char may be signed, and a comparison with 0x80
    // would then never hold.
    for (unsigned char c : s)
        if (c >= 0x80) return true;
    return false;
}

// ISO-2022-JP text that came without a charset label.
bool LooksLikeJis(std::string_view s) {
    // The escape sequences that switch to the two kanji sets and to half-width katakana. Such text
    // has no high bytes, so the escapes are what gives it away.
    return s.find("\x1b$B") != std::string_view::npos || s.find("\x1b$@") != std::string_view::npos ||
           s.find("\x1b(I") != std::string_view::npos;
}

}  // namespace

std::string BodyDecodeTransfer(std::optional<std::u16string>& encoding,
                               const std::optional<std::u16string>& contentType, std::string_view text) {
    // A missing header or a type that is not text leaves both the body and `encoding` untouched.
    if (!encoding || !contentType || !StartsNoCase(*contentType, u"text")) return std::string(text);
    const bool base64 = StartsNoCase(*encoding, u"base64");
    const bool qp = StartsNoCase(*encoding, u"quoted-printable");
    // Both flags must be taken before this. It also clears labels such as 7bit and 8bit, whose
    // text needs no decoding.
    encoding.reset();
    if (!base64 && !qp) return std::string(text);
    // The server's doubled dots belong to the encoded text: undone before
    // decoding, and done again on the result, which is stored as received.
    std::string raw(text);
    DotUnstuffInPlace(raw);
    // Decoding can create new dots at line starts: quoted-printable "=2Efoo" becomes ".foo" and
    // has to be stored as "..foo".
    return DotStuff(base64 ? Base64Decode(raw) : QpDecode(raw));
}

std::string BodyCharsetConvert(std::string_view text, const std::optional<std::u16string>& contentType) {
    if (contentType) {
        const std::string type = StrToNarrow(*contentType);
        std::string_view s = type;
        std::size_t i = 0;
        while (i < s.size()) {
            while (i < s.size() && IsBlank(s[i])) ++i;
            // When no ';' is left, find gives npos and min turns that into the end of the text.
            const std::size_t next = std::min(s.size(), s.find(';', i));
            std::string_view param = s.substr(i, next - i);
            if (StartsNoCaseNarrow(param, "charset")) {
                // 7 is the length of "charset". For charset="utf-8" the '=' is at 7 and the quote
                // at 8, so the name handed over starts at 9; whatever follows it, the closing
                // quote included, goes along to CharsetDecode.
                std::size_t j = 7;
                while (j < param.size() && IsBlank(param[j])) ++j;
                // A parameter that begins with "charset" but has no '=' next ends the search and
                // leaves the text to the fallbacks below.
                if (j >= param.size() || param[j] != '=') break;
                ++j;
                while (j < param.size() && IsBlank(param[j])) ++j;
                if (j < param.size() && param[j] == '"') ++j;
                while (j < param.size() && IsBlank(param[j])) ++j;
                if (auto converted = CharsetDecode(text, param.substr(j))) return std::move(*converted);
            }
            i = next + 1;
        }
    }
    if (LooksLikeJis(text))
        if (auto converted = CharsetDecode(text, "ISO-2022-JP")) return std::move(*converted);
    std::string out;
    UnlabelledDecodeAppend(text, out);
    return out;
}

// 76 characters are 19 whole Base64 groups, so each full line stands for 57 bytes. 100 bytes give
// 136 characters, cut into lines of 76 and 60.
std::string Base64Lines(std::string_view bytes) {
    const std::string flat = Base64Encode(bytes);
    std::string out;
    out.reserve(flat.size() + flat.size() / 76 * 2 + 2);
    for (std::size_t i = 0; i < flat.size(); i += 76) {
        if (i > 0) out += "\r\n";
        out.append(flat, i, 76);
    }
    return out;
}

// RFC 5322 allows at most 998 bytes in a line (CR LF not counted); servers
// refuse longer ones.
constexpr std::size_t kLineMax = 998;

bool HasLongLine(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::size_t length = end - start;
        // Only a CR directly before the LF is left out of the count. A line of 998 bytes plus CR
        // LF measures 999 up to the LF, drops to 998 and passes.
        if (length > 0 && end < text.size() && text[end - 1] == '\r') --length;
        if (length > kLineMax) return true;
        start = end + 1;
    }
    return false;
}

EncodedBody BodyEncode(const std::optional<std::u16string>& body, const MimeOptions& options) {
    const std::string text = body ? StrToNarrow(*body) : std::string();
    // Pure ASCII text ignores both BodyCharset and BodyEncoding.
    if (!HasHighByte(text)) {
        // A line too long for the mail format goes quoted-printable, which
        // cuts it with soft line breaks and gives it back whole.
        if (HasLongLine(text))
            return {StrToWide(QpEncode(text, 76)), u"text/plain; charset=\"US-ASCII\"", u"quoted-printable"};
        return {StrToWide(text), u"text/plain; charset=\"US-ASCII\"", u"7bit"};
    }

    CharsetEncoded encoded = CharsetEncodeOrUtf8(text, StrToNarrow(options.BodyCharset));
    EncodedBody out;
    // The label comes from the result and not from the options, because the encoder may have
    // fallen back to UTF-8.
    out.ContentType = u"text/plain; charset=\"" + StrToWide(encoded.Charset) + u"\"";
    int encoding = options.BodyEncoding;
    // Measured after the charset step, which changes lengths: 400 kanji take 800 bytes in
    // Shift_JIS but 1200 in UTF-8. Base64 is exempt because Base64Lines cuts its own lines.
    if (encoding != ENCODING_BASE64 && HasLongLine(encoded.Bytes)) encoding = ENCODING_QP;
    switch (encoding) {
    case ENCODING_8BIT:
        out.Encoding = u"8bit";
        out.Body = StrToWide(encoded.Bytes);
        break;
    case ENCODING_BASE64:
        out.Encoding = u"base64";
        out.Body = StrToWide(Base64Lines(encoded.Bytes));
        break;
    case ENCODING_QP:
        out.Encoding = u"quoted-printable";
        out.Body = StrToWide(QpEncode(encoded.Bytes, 76));
        break;
    default:
        // Text that is still 8-bit after the charset step cannot be called 7bit.
        out.Encoding = HasHighByte(encoded.Bytes) ? u"8bit" : u"7bit";
        out.Body = StrToWide(encoded.Bytes);
        break;
    }
    return out;
}

}  // namespace rorur
