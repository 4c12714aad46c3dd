// Base64 of RFC 2045 (standard alphabet, '=' padding) on 8-bit strings.
#pragma once

#include <string>
#include <string_view>

namespace rorur {

// Encodes every byte of `src` (binary safe). The output has no line breaks;
// callers that need lines cut it themselves.
std::string Base64Encode(std::string_view src);
void Base64EncodeAppend(std::string_view src, std::string& out);

// Decodes `src`. Never fails: SP, TAB, CR and LF are skipped anywhere, any
// other character outside the alphabet counts as 'A' (value 0), and decoding
// stops at the first '=' or at the end. A group cut after one character gives
// nothing, after two one byte, after three two bytes. The output may hold NUL
// bytes and is never longer than the input.
std::string Base64Decode(std::string_view src);
void Base64DecodeAppend(std::string_view src, std::string& out);

// The wide text in the local code page, Base64-encoded, as wide text.
std::u16string Base64EncodeWide(std::u16string_view src);

}  // namespace rorur
