// Durable file writing with the ".bak" guard used by the profile and the
// mailbox files. A guarded rewrite is:
//
//   BackupBegin(path);            // complete copy of the old file in path.bak
//   FileWriteDurable(path, ...);  // new file written and flushed to disk
//   BackupEnd(path);              // path.bak removed
//
// and BackupRestore(path) at start puts path.bak back when a rewrite was cut
// short. A crash or power loss at any moment leaves either the old or the new
// file complete. Every file made here is readable by the user only (0600),
// and no file is ever written through a symbolic link planted at its name.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace rorur {

// path with ".bak" appended ("Zavo.ini" -> "Zavo.ini.bak").
std::filesystem::path BackupPath(const std::filesystem::path& path);

// How a file is opened for writing. Every way opens with O_NOFOLLOW and
// creates the file with mode 0600 (an existing file is set to 0600).
enum class WriteOpen {
    // A name of the program's own (a ".tmp", the external editor's and
    // viewer's files, a mailbox file whose old copy is now its ".bak"):
    // whatever is at the name, a leftover or a symbolic link, is unlinked
    // (the link itself, never what it points at) and the file made anew
    // with O_EXCL.
    Fresh,
    // Created or emptied (a file the user chose in a save dialog); a
    // symbolic link at the name is refused.
    Replace,
    // Appended to, created when missing (the log, the sent-mail record); a
    // symbolic link at the name is refused.
    Append,
    // Emptied and rewritten in place, created when missing (the profile). A
    // symbolic link at the name that points at an existing file is the
    // user's own set-up (a profile kept in another folder): that file is
    // written and the link stays. A link that points nowhere is refused.
    InPlace,
};

// Opens `path` for writing as `how` says; the descriptor (O_CLOEXEC), or -1
// with errno set.
int FileOpenWrite(const std::filesystem::path& path, WriteOpen how);

// Opens `path` as `how` says, writes `bytes`, fsyncs the file and its
// folder. False on any error.
bool FileWriteDurable(const std::filesystem::path& path, std::string_view bytes, WriteOpen how);

// Reads the whole file. False when it cannot be opened or read.
bool FileReadAll(const std::filesystem::path& path, std::string& bytes);

// Makes path.bak a complete, flushed copy of `path` (an empty one when `path`
// does not exist). The copy is written under a temporary name and renamed, so
// a ".bak" that exists is always complete.
bool BackupBegin(const std::filesystem::path& path);
// Removes path.bak and flushes the folder.
bool BackupEnd(const std::filesystem::path& path);
// When path.bak exists as a regular file, it replaces `path` (the previous
// rewrite was interrupted). True when a backup was restored. A file written
// WriteOpen::InPlace (the profile) whose name is a link the user made gets
// the copy written into the file the link points at, and the link stays;
// any other link at `path` is replaced.
bool BackupRestore(const std::filesystem::path& path, WriteOpen how = WriteOpen::Replace);

// fsync of a folder, so that a rename or unlink in it is on disk.
bool FolderSync(const std::filesystem::path& folder);

// The rename form of the guard, for files too large to copy (the mailbox
// files): the existing file becomes path.bak and the new one is written in its
// place. When path.bak is already there, an earlier rewrite did not complete and
// the ".bak" is the last good copy: it is kept and the unfinished `path` is
// removed instead. A missing `path` gives an empty ".bak" (the old file was
// empty). The folder is flushed.
bool BackupMove(const std::filesystem::path& path);

// A file written in pieces, opened by FileOpenWrite; Commit() flushes it and
// its folder.
// A writer destroyed without a successful Commit() leaves what it wrote.
class DurableWriter {
public:
    DurableWriter() = default;
    ~DurableWriter();
    DurableWriter(const DurableWriter&) = delete;
    DurableWriter& operator=(const DurableWriter&) = delete;

    bool Open(const std::filesystem::path& path, WriteOpen how);
    bool Write(std::string_view bytes);
    // fsync of the file, close, fsync of the folder.
    bool Commit();

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

// Test hook: called at each step of a guarded rewrite (after the backup step,
// after every 256 KiB written, after the flush and after the backup is
// removed), so that a
// test can stop the process at any of them. Null in normal use.
using SafeFileStepHook = void (*)();
void SafeFileSetStepHook(SafeFileStepHook hook);
void SafeFileStep();

// Test hook: asked before every write that needs new room on the disk (a file
// written or grown, room reserved); false makes that write fail as on a full
// disk (ENOSPC). Writing into room reserved before needs none. Null in normal
// use: the disk itself answers.
using SafeFileRoomHook = bool (*)();
void SafeFileSetRoomHook(SafeFileRoomHook hook);
// False (with errno ENOSPC) when the hook says the disk is full.
[[nodiscard]] bool SafeFileRoomLeft();

}  // namespace rorur
