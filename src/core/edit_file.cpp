/*
 * Builds the path of the external editor's temporary file and carries the message text out to it
 * and back, converting between UTF-16 and narrow bytes.
 */
#include "core/edit_file.h"

#include "text/codepage.h"

#include "store/file_routines.h"

namespace rorur {

std::filesystem::path EditFilePath(const AppState& app) {
    std::string name = kEditFileStem;
    name += '.';
    name += StrToNarrow(app.settings.EditFileSuffix);
    return app.dataFolder / name;
}

bool EditFileWrite(const std::filesystem::path& path, std::u16string_view text) {
    DurableWriter file;
    // The chain stops at the first failure, so Commit is reached only after the whole text was
    // written.
    return file.Open(path, WriteOpen::Fresh) && WriteText(file, text) && file.Commit();
}

std::optional<std::u16string> EditFileRead(const std::filesystem::path& path) {
    const std::int64_t size = FileSize(path);
    if (size < 0) return std::nullopt;
    if (size == 0) return std::u16string();
    const auto bytes = ReadWholeFile(path, static_cast<std::size_t>(size));
    if (!bytes) return std::nullopt;
    return StrToWide(*bytes);
}

}  // namespace rorur
