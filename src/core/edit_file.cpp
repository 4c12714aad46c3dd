/*
 * Names, writes and reads back the file shared with an external editor, converting the text to
 * narrow bytes on the way out and back on the way in.
 */
#include "core/edit_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // O_NOFOLLOW makes the open fail if the name is a symbolic link. The mode given here applies
    // only to a new file, hence the fchmod for an existing one.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, 0600) == 0;
    const std::string bytes = StrToNarrow(text);
    // A write may take only part of the bytes or be interrupted, so it goes on from where it
    // stopped.
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0 && ok;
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
