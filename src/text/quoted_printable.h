// Quoted-printable of RFC 2045 on 8-bit strings, and the hex digit values that
// the %XX decoder shares.
#pragma once

#include <string>
#include <string_view>

namespace rorur {

// '0'-'9' give 0-9, 'A'-'Z' and 'a'-'z' give 10-35, anything else 0. Decoders
// form a byte as (first * 16 + second) mod 256, so a bad digit yields a value.
int HexDigitValue(unsigned char c);

// Encodes byte by byte: 0x21-0x7F other than '=', '?' and '_', and TAB, CR and
// LF are copied; everything else (the space too) becomes "=XX". With limit > 0
// a soft break "=" CR LF follows the character or escape that brings the column
// to the limit or past it; an LF sets the column back to 0. Limit 0: no breaks
// (the form used inside encoded words).
std::string QpEncode(std::string_view src, int limit);

// Decodes: "=" CR LF and "=" LF are removed, "=" and two more characters become
// the byte they spell, everything else (also '_') is copied. An escape cut by
// the end of the text writes nothing. Never longer than the input.
std::string QpDecode(std::string_view src);
void QpDecodeAppend(std::string_view src, std::string& out);

}  // namespace rorur
