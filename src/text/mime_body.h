// Single-part text bodies: transfer decoding on receipt, the charset step, and
// the Content-Type and transfer encoding of an outgoing text body.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/encoded_word.h"

namespace rorur {

// For a body being stored, as received from the server (dots doubled at line
// starts): a text/* body with a Content-Transfer-Encoding is decoded (Base64
// or quoted-printable by prefix, others left) and `encoding` is cleared,
// because the stored body is then plain. The dots are undone before decoding
// and doubled again in the result, the form every stored body has. Other
// bodies are returned as received and keep their encoding.
std::string BodyDecodeTransfer(std::optional<std::u16string>& encoding,
                               const std::optional<std::u16string>& contentType, std::string_view text);

// Converts 8-bit body text by the charset parameter of its Content-Type into
// the local code page. Without a usable charset, raw ISO-2022-JP text is
// still converted and anything else is read as unlabelled text
// (UnlabelledDecodeAppend).
std::string BodyCharsetConvert(std::string_view text, const std::optional<std::u16string>& contentType);

// An encoded outgoing text body and its two header values.
struct EncodedBody {
    std::u16string Body;
    std::u16string ContentType;  // "text/plain; charset=\"...\""
    std::u16string Encoding;     // "7bit", "8bit", "base64" or "quoted-printable"
};
// Encodes a composed body (CR LF line ends; absent counts as empty): ASCII text
// goes as US-ASCII 7bit; other text in BodyCharset (UTF-8 when BodyCharset
// cannot hold it) by BodyEncoding. A body with a line longer than the 998
// bytes the mail format allows goes quoted-printable unless it goes Base64.
EncodedBody BodyEncode(const std::optional<std::u16string>& body, const MimeOptions& options);

// Base64 text cut into lines of 76 characters joined by CR LF (none after the last).
std::string Base64Lines(std::string_view bytes);

}  // namespace rorur
