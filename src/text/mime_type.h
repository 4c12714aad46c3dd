// MIME types of attachments by file extension, and extensions of saved parts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rorur {

inline constexpr std::u16string_view kDefaultMimeType = u"application/octet-stream";

// The type for a file name by its extension (from the last '.'); text files
// and unknown extensions give "application/octet-stream".
std::u16string MimeTypeFromName(std::u16string_view fileName);
// The extension with its dot for a MIME type (without parameters; white space
// around it is ignored); absent when
// the type is not in the table. The first row of a type wins ("image/jpeg" ".jpg").
std::optional<std::u16string> ExtensionFromMimeType(std::u16string_view type);

}  // namespace rorur
