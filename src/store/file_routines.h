// Small file routines of the data folder, and the parts of the open and save
// dialogs that need no window.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "store/safe_file.h"

namespace rorur {

// Deletes directory/fileName; a missing file is fine.
void DeleteDataFile(const std::filesystem::path& directory, const std::filesystem::path& fileName);
// Size in bytes of an existing file; -1 when it does not exist or is a folder.
std::int64_t FileSize(const std::filesystem::path& path);
// The first `size` bytes of the file (fewer when it is shorter); none when it
// cannot be opened or read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::size_t size);
// Writes the text in the local code page; an empty text writes nothing.
bool WriteText(DurableWriter& file, std::u16string_view text);
// Makes a file name taken from mail safe to offer for saving: control and
// bidi characters go, each of " * , / : ; < > ? \ | and tab becomes '_' (so
// no path remains), and leading dots and blanks go (no hidden file, never
// "." or ".."). Nothing left: the name becomes `whenEmpty`.
void SafeFileName(std::u16string& text, std::u16string_view whenEmpty);

// A path chosen in a file dialog, cleaned as the dialogs of this program do:
// a leading double backslash loses one, a final '.' is dropped.
std::u16string AskFileNameClean(std::u16string path);
// The text of a file in the local code page; none for an empty or missing file.
std::optional<std::u16string> OpenTextFileRead(const std::filesystem::path& path);
// Creates or empties the file (readable by the user only; a symbolic link at
// the name is refused) and writes `bytes` (a saved attachment or message).
bool SaveBytesWrite(const std::filesystem::path& path, std::string_view bytes);

}  // namespace rorur
