/*
 * Turns bytes into %XX escapes and back; decoding an encoded string restores it, since '+' and the
 * space are both escaped on the way out.
 */
#include "text/url_escape.h"

#include "text/codepage.h"
#include "text/quoted_printable.h"

namespace rorur {
namespace {

constexpr char kHexUpper[] = "0123456789ABCDEF";

bool IsAsciiAlnum(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string UrlEncode(std::string_view src) {
    std::string out;
    out.reserve(src.size() * 3);
    for (const char ch : src) {
        // The unsigned value keeps the table index within 0 to 15: byte 0xE9 gives "%E9".
        const auto c = static_cast<unsigned char>(ch);
        if (IsAsciiAlnum(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHexUpper[c >> 4];
            out += kHexUpper[c & 15];
        }
    }
    return out;
}

std::string UrlDecode(std::string_view src) {
    std::string out;
    out.reserve(src.size());
    for (std::size_t i = 0; i < src.size(); ++i) {
        const char c = src[i];
        if (c == '%') {
            if (src.size() - i < 3) break;  // an escape cut by the end of the text
            const int value = HexDigitValue(static_cast<unsigned char>(src[i + 1])) * 16 +
                              HexDigitValue(static_cast<unsigned char>(src[i + 2]));
            // Digit values reach 35, so the sum can exceed a byte: "%ZZ" is 35 * 16 + 35 = 595,
            // kept as 83.
            out += static_cast<char>(value & 0xFF);
            i += 2;
        } else {
            out += c == '+' ? ' ' : c;
        }
    }
    return out;
}

// Escapes are resolved while the text is still bytes, so a character spelled by several escapes is
// whole before it is widened.
std::u16string UrlDecodeWide(std::u16string_view src) { return StrToWide(UrlDecode(StrToNarrow(src))); }

}  // namespace rorur
