// UTF-8 <-> UTF-16 with surrogate escape: bytes that are not valid UTF-8 become
// U+DC80..U+DCFF and are written back as the same bytes, so no byte is lost.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rorur {

void Utf8ToUtf16Append(std::string_view in, std::u16string& out);
void Utf16ToUtf8Append(std::u16string_view in, std::string& out);
std::u16string Utf8ToUtf16(std::string_view in);
std::string Utf16ToUtf8(std::u16string_view in);
// Length of the valid UTF-8 sequence at `pos`, or 0 when the byte there does
// not start one (a stray continuation byte, a cut or overlong sequence).
std::size_t Utf8SequenceLength(std::string_view s, std::size_t pos);
bool IsValidUtf8(std::string_view s);

// Convenience for tests and literals: u8"..." -> UTF-16.
inline std::u16string W(std::string_view utf8) { return Utf8ToUtf16(utf8); }

}  // namespace rorur
