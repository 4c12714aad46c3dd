// The temporary file an external editor works on: the message text in the
// local code page, readable by the user only, named after EditFileSuffix.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_state.h"

namespace rorur {

inline constexpr char kEditFileStem[] = "$zavo_edit";

// The data folder's "$zavo_edit.<EditFileSuffix>".
std::filesystem::path EditFilePath(const AppState& app);
// Makes the file anew (mode 0600; a leftover or a symbolic link at the name is
// removed first) and writes the text; false when it cannot.
bool EditFileWrite(const std::filesystem::path& path, std::u16string_view text);
// The whole file read back (an empty file is an empty text); none when it cannot be read.
std::optional<std::u16string> EditFileRead(const std::filesystem::path& path);

}  // namespace rorur
