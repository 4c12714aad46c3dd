// MIME header parameters: lookup, RFC 2231 file names and extended values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/encoded_word.h"

namespace rorur {

// The value of the parameter `name` (ignoring case) in a header value such as
// "text/plain; charset=\"x\"": the name followed by optional blanks and '='. A quoted value ends at its closing quote
// (a backslash hides the next character) and a ';' inside quotes does not end the parameter; an unquoted value ends at
// ';' or the end, trailing white space dropped. Absent when no parameter matches.
std::optional<std::string> ParamGet(std::string_view value, std::string_view name);
std::optional<std::u16string> ParamGet(std::u16string_view value, std::u16string_view name);

// ParamGet and HeaderDecode, as wide text.
std::optional<std::u16string> ParamGetDecoded(std::u16string_view value, std::u16string_view name);

// The RFC 2231 value of parameter `name` assembled from its "name*" and
// "name*N" / "name*N*" sections, in section order; extended sections are
// %XX-decoded and the whole converted from the charset of section 0.
// Absent when there are no such sections.
std::optional<std::u16string> Rfc2231ParamDecode(std::u16string_view value, std::string_view name);
// The file name of a Content-Disposition value from its "filename*" sections.
std::optional<std::u16string> FilenameParamDecode(std::u16string_view disposition);

// The filename parameter(s) of a Content-Disposition line, beginning with
// CR LF SP: filename="name" for a plain ASCII name, else RFC 2231 sections
// of at most 16 bytes in HeadCharset (UTF-8 when that cannot hold the name).
std::u16string FilenameParamEncode(std::u16string_view fileName, const MimeOptions& options);

}  // namespace rorur
