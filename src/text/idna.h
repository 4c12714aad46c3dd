// Internationalised domain names (IDNA, UTS #46 through ICU): the ASCII form
// a name is looked up by ("例え.jp" -> "xn--r8jz45g.jp") and the form shown.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rorur {

// The ASCII form of a domain name; an ASCII name is returned in lower case
// as UTS #46 maps it. Absent when the name is not a valid domain name.
std::optional<std::string> IdnaToAscii(std::u16string_view domain);
// The Unicode form of a domain name with "xn--" labels; absent when invalid.
std::optional<std::u16string> IdnaToUnicode(std::string_view domain);

}  // namespace rorur
