// How secrets and multi-line texts are stored in the profile.
//
// Passwords are scrambled, not encrypted: the stored form is "=" followed by
// the Base64 of the 8-bit password XORed with the MD5 digest of a key (the
// account's user name, or the profile key for `pw`). The profile itself is
// readable by the user only. Older profiles hold a form without "=": Base64
// of the complemented bytes; it is read and written back in the new form.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rorur {

inline constexpr std::size_t kPasswordMax = 255;

// The key that scrambles the GENERAL value `pw`: $RORUR_PASSWORD_KEY when set
// and not empty, else the built-in default (a profile written with one key
// reads back only with the same key).
std::u16string PasswordProfileKey();

std::u16string PasswordEncode(std::u16string_view key, std::u16string_view plain);
// At most kPasswordMax characters; text after a zero byte is dropped.
std::u16string PasswordDecode(std::u16string_view key, std::u16string_view stored);
// The same for the other secrets (OAuth refresh tokens, which run to a few
// kilobytes, and client secrets): read at their whole length.
std::u16string SecretDecode(std::u16string_view key, std::u16string_view stored);

// Backslash -> "\\", LF -> "\n", tab -> "\t", CR dropped.
std::u16string EscapeSettingText(std::u16string_view text);
// "\\" -> backslash, "\n" -> CR LF, "\t" -> tab; any other escape and a final
// lone backslash are dropped.
std::u16string UnescapeSettingText(std::u16string_view stored);

}  // namespace rorur
