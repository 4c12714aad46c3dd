// %XX escapes of URLs and RFC 2231 parameter values on 8-bit strings.
#pragma once

#include <string>
#include <string_view>

namespace rorur {

// Letters and digits are copied; every other byte ('-', '.', '_', '~' and the
// space too) becomes "%XX" with upper-case hex digits.
std::string UrlEncode(std::string_view src);

// "%" and the two characters after it become the byte they spell (with
// HexDigitValue); '+' becomes a space wherever it stands; other bytes are
// copied. An escape cut by the end of the text writes nothing.
std::string UrlDecode(std::string_view src);

// The wide text through the local code page, UrlDecode, and back.
std::u16string UrlDecodeWide(std::u16string_view src);

}  // namespace rorur
