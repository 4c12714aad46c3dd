/*
 * Holds the plain file access of the store and the cleaning of file names. Reading is done in two
 * steps: the size is asked first, then at most that many bytes are read. Writing goes through a
 * DurableWriter, and success is reported only when the last step has succeeded.
 */
#include "store/file_routines.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "text/codepage.h"
#include "text/shown_text.h"

namespace rorur {

void DeleteDataFile(const std::filesystem::path& directory, const std::filesystem::path& fileName) {
    ::unlink((directory / fileName).c_str());
}

std::int64_t FileSize(const std::filesystem::path& path) {
    // stat follows symbolic links, so a link reports the size of the file it points to.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::size_t size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes(size, '\0');
    std::size_t got = 0;
    // One read may return less than asked for, so reading goes on from `got` until `size` bytes
    // are in or the file ends.
    while (got < size) {
        const ssize_t n = ::read(fd, bytes.data() + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Cuts off the zero bytes left from the allocation when the file was shorter than `size`.
    bytes.resize(got);
    return bytes;
}

bool WriteText(DurableWriter& file, std::u16string_view text) {
    if (text.empty()) return true;
    return file.Write(StrToNarrow(text));
}

void SafeFileName(std::u16string& text, std::u16string_view whenEmpty) {
    text = ShownTextClean(text, LineBreaks::Removed);
    for (char16_t& c : text) {
        switch (c) {
        case u'"':
        case u'*':
        case u',':
        case u'/':
        case u':':
        case u';':
        case u'<':
        case u'>':
        case u'?':
        case u'\\':
        case u'|':
        case u'\t':
            c = u'_';
            break;
        default:
            break;
        }
    }
    // Runs after the replacement: "../a.txt" is ".._a.txt" by now and ends as "_a.txt". For a name
    // of dots and blanks only the search gives npos, which min turns into the full length, so
    // everything is erased.
    text.erase(0, std::min(text.find_first_not_of(u". "), text.size()));
    if (text.empty()) text = whenEmpty;
}

std::u16string AskFileNameClean(std::u16string path) {
    if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') path.erase(0, 1);
    if (!path.empty() && path.back() == u'.') path.pop_back();
    return path;
}

std::optional<std::u16string> OpenTextFileRead(const std::filesystem::path& path) {
    const std::int64_t size = FileSize(path);
    // Covers both -1 (missing or a folder) and 0 (empty).
    if (size <= 0) return std::nullopt;
    auto bytes = ReadWholeFile(path, static_cast<std::size_t>(size));
    if (!bytes || bytes->empty()) return std::nullopt;
    return StrToWide(*bytes);
}

bool SaveBytesWrite(const std::filesystem::path& path, std::string_view bytes) {
    DurableWriter file;
    // The chain stops at the first failure, so Commit is reached only after a complete write.
    return file.Open(path, WriteOpen::Replace) && file.Write(bytes) && file.Commit();
}

}  // namespace rorur
