// Character sets of mail text: conversion between a message's charset and the
// local code page, in both directions, by charset name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rorur {

// A charset name "counts as" a family when it starts with the family's name,
// ignoring case ("iso-2022-jp-2" counts as ISO-2022-JP).
bool CharsetIsJis(std::string_view charset);
bool CharsetIsIso2022Kr(std::string_view charset);
bool CharsetIsUtf8(std::string_view charset);

// The charset token at the start of `text`: letters, digits and - _ . : + ( )
// up to the first other byte; an RFC 2231 language suffix ("*en") is dropped.
std::string_view CharsetToken(std::string_view text);

// Converts text in `charset` to the local code page. ISO-2022-JP and
// ISO-2022-KR go through our own converters; every other charset that iconv
// or ICU knows is converted through UTF-16. Bytes that are not valid in the
// charset survive as the local code page's escapes (lossless for UTF-8).
// No result when the charset is unknown: the caller keeps the bytes as they are.
std::optional<std::string> CharsetDecode(std::string_view text, std::string_view charset);
// Same, appending to `out`; false (nothing appended) when the charset is unknown.
bool CharsetDecodeAppend(std::string_view text, std::string_view charset, std::string& out);

// 8-bit text without a charset label (or with one nobody knows), as mail is
// really written: with a UTF-8 local code page, valid UTF-8 stays and other
// 8-bit text is read as Windows-1252; with another local code page, valid
// UTF-8 that it can show is converted and other text is taken as local.
// ISO-8859-1 and US-ASCII labels are read through the same lens: bytes
// 0x80-0x9F of ISO-8859-1 are Windows-1252, and US-ASCII text that is not
// ASCII is unlabelled text.
void UnlabelledDecodeAppend(std::string_view text, std::string& out);

// Converts local code page text to `charset`. No result when the charset is
// unknown or cannot hold every character of the text.
std::optional<std::string> CharsetEncode(std::string_view text, std::string_view charset);

// Outgoing text and the charset it is labelled with.
struct CharsetEncoded {
    std::string Bytes;
    std::string Charset;
};
// CharsetEncode with `charset` when that can carry the text, else the text as
// UTF-8 labelled "UTF-8", so that mail is never labelled with a charset its
// bytes are not in.
CharsetEncoded CharsetEncodeOrUtf8(std::string_view text, std::string_view charset);

}  // namespace rorur
