/*
 * Replaces a file's contents through fsync, a sibling ".bak" and rename, so that an interrupted
 * write can be undone. BackupBegin copies the old bytes to the ".bak" and leaves the file where it
 * is, while BackupMove renames the file itself. After either one the new contents are written, by
 * FileWriteDurable in one call or by DurableWriter in pieces, and then BackupEnd removes the
 * ".bak". A ".bak" still present therefore marks an unfinished write, and BackupRestore puts it
 * back. Two hooks shared by the whole process run along the way, one between steps and one before
 * bytes are written.
 */
#include "store/safe_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace rorur {
namespace {

constexpr mode_t kPrivateMode = 0600;

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    // Closes now and reports the result (a delayed write error shows here).
    bool Close() {
        int fd = fd_;
        // Cleared first so that the destructor does not close the same number again, which may by
        // then belong to another file.
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool WriteAll(int fd, std::string_view bytes) {
    // The room hook is asked once per call, and not for empty input.
    if (!bytes.empty() && !SafeFileRoomLeft()) return false;
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take only part: 60 of 100 bytes leaves 40 for the next round.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::filesystem::path FolderOf(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    // A bare name such as "a.dat" has an empty parent, which open() would reject.
    return folder.empty() ? std::filesystem::path(".") : folder;
}

}  // namespace

std::filesystem::path BackupPath(const std::filesystem::path& path) {
    std::filesystem::path bak = path;
    bak += ".bak";
    return bak;
}

// An fsync of a file does not cover its name; created, renamed and removed names last only once
// the folder is synced too.
bool FolderSync(const std::filesystem::path& folder) {
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.ok() && ::fsync(fd.get()) == 0;
}

int FileOpenWrite(const std::filesystem::path& path, WriteOpen how) {
    constexpr int kWrite = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    std::filesystem::path target = path;
    int flags = kWrite | O_TRUNC;
    switch (how) {
    case WriteOpen::Fresh:
        // Removing the name first gives a new file: a link at `path` is dropped, not followed, and
        // O_EXCL fails if the name reappears in between.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
        flags = kWrite | O_EXCL;
        break;
    case WriteOpen::Replace:
        break;
    case WriteOpen::Append:
        flags = kWrite | O_APPEND;
        break;
    case WriteOpen::InPlace: {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            char resolved[PATH_MAX];
            // O_NOFOLLOW would refuse the link itself, so its target is opened instead; a dangling
            // link fails here.
            if (!::realpath(path.c_str(), resolved)) return -1;
            target = resolved;
            flags &= ~O_CREAT;  // the file the link points at exists
        }
        break;
    }
    }
    const int fd = ::open(target.c_str(), flags, kPrivateMode);
    if (fd < 0) return -1;
    // The mode given to open() counts only for a file it creates, so one that already existed is
    // narrowed here.
    if (::fchmod(fd, kPrivateMode) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// On false the file may be left empty or half written, so existing contents need a ".bak"
// beforehand.
bool FileWriteDurable(const std::filesystem::path& path, std::string_view bytes, WriteOpen how) {
    Fd fd(FileOpenWrite(path, how));
    if (!fd.ok()) return false;
    SafeFileStep();  // truncated
    if (!WriteAll(fd.get(), bytes)) return false;
    SafeFileStep();  // written, not yet flushed
    if (::fsync(fd.get()) != 0) return false;
    if (!fd.Close()) return false;
    return FolderSync(FolderOf(path));
}

bool FileReadAll(const std::filesystem::path& path, std::string& bytes) {
    bytes.clear();
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.ok()) return false;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

bool BackupBegin(const std::filesystem::path& path) {
    std::string old;
    if (!FileReadAll(path, old)) {
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) return false;  // there but unreadable
        old.clear();
    }
    std::filesystem::path bak = BackupPath(path);
    std::filesystem::path tmp = bak;
    tmp += ".tmp";
    // Built under a second name, so a crash during the copy never leaves a partial ".bak" for
    // BackupRestore to find.
    if (!FileWriteDurable(tmp, old, WriteOpen::Fresh)) return false;
    if (::rename(tmp.c_str(), bak.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    SafeFileStep();  // backup in place
    return FolderSync(FolderOf(path));
}

// Call only once the new contents are on disk: until the ".bak" is gone, a restore returns to the
// old ones. A ".bak" already missing counts as success.
bool BackupEnd(const std::filesystem::path& path) {
    std::filesystem::path bak = BackupPath(path);
    if (::unlink(bak.c_str()) != 0 && errno != ENOENT) return false;
    SafeFileStep();  // backup removed
    return FolderSync(FolderOf(path));
}

// True only when a ".bak" was put back; false means there was none, it is not a regular file, or
// restoring failed.
bool BackupRestore(const std::filesystem::path& path, WriteOpen how) {
    std::filesystem::path bak = BackupPath(path);
    struct stat st {};
    if (::lstat(bak.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // A rename would replace the link itself, so the bytes are copied through it.
    if (how == WriteOpen::InPlace && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // The ".bak" goes only once its copy is on disk: a crash before
        // that restores it again at the next start.
        std::string old;
        if (!FileReadAll(bak, old) || !FileWriteDurable(path, old, WriteOpen::InPlace)) return false;
        if (::unlink(bak.c_str()) != 0) return false;
        FolderSync(FolderOf(path));
        return true;
    }
    // rename replaces `path` in one step: there is no moment without a profile.
    if (::rename(bak.c_str(), path.c_str()) != 0) return false;
    ::chmod(path.c_str(), kPrivateMode);
    FolderSync(FolderOf(path));
    return true;
}

namespace {
SafeFileStepHook g_stepHook = nullptr;
SafeFileRoomHook g_roomHook = nullptr;
}  // namespace

void SafeFileSetStepHook(SafeFileStepHook hook) { g_stepHook = hook; }

void SafeFileStep() {
    if (g_stepHook) g_stepHook();
}

void SafeFileSetRoomHook(SafeFileRoomHook hook) { g_roomHook = hook; }

bool SafeFileRoomLeft() {
    if (!g_roomHook || g_roomHook()) return true;
    // A refusal by the hook looks to callers like a full disk.
    errno = ENOSPC;
    return false;
}

bool BackupMove(const std::filesystem::path& path) {
    const std::filesystem::path bak = BackupPath(path);
    struct stat st {};
    if (::lstat(bak.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return false;
        // An earlier save did not finish: the ".bak" still holds the old contents, so it is kept
        // and the file at `path` is dropped.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) return false;
    } else if (::rename(path.c_str(), bak.c_str()) != 0) {
        if (errno != ENOENT) return false;
        // No file yet: an empty ".bak" stands for the empty old list.
        if (!FileWriteDurable(bak, {}, WriteOpen::Fresh)) return false;
    }
    // The move must be on disk before the caller starts writing a new file at `path`.
    return FolderSync(FolderOf(path));
}

DurableWriter::~DurableWriter() {
    if (fd_ >= 0) ::close(fd_);
}

bool DurableWriter::Open(const std::filesystem::path& path, WriteOpen how) {
    if (fd_ >= 0) ::close(fd_);
    path_ = path;
    fd_ = FileOpenWrite(path, how);
    return fd_ >= 0;
}

bool DurableWriter::Write(std::string_view bytes) {
    if (fd_ < 0) return false;
    // In pieces, each one a step that the test hook sees.
    constexpr std::size_t kPiece = 256 * 1024;
    while (!bytes.empty()) {
        // A full 1 MiB buffer makes four pieces, so both hooks run four times.
        const std::string_view piece = bytes.substr(0, kPiece);
        if (!WriteAll(fd_, piece)) return false;
        SafeFileStep();
        bytes.remove_prefix(piece.size());
    }
    return true;
}

bool DurableWriter::Commit() {
    if (fd_ < 0) return false;
    const int fd = fd_;
    // Given up before closing, so a second Commit returns false and the destructor has nothing to
    // close.
    fd_ = -1;
    const bool synced = ::fsync(fd) == 0;
    // close() comes first in the test so that the descriptor is released even when the fsync
    // failed.
    if (::close(fd) != 0 || !synced) return false;
    return FolderSync(FolderOf(path_));
}

}  // namespace rorur
