// Where Rorur's files live.
//
// ProgramFolder holds "Zavo.ini" and "Zavo.log": `--profile-dir DIR` when
// given, else $RORUR_HOME, else the executable's folder when a "Zavo.ini" is
// there (portable use), else $XDG_CONFIG_HOME/rorur (~/.config/rorur).
// DataFolder holds the mailbox files and the address book: DataFileDir when
// set, else ProgramFolder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rorur {

inline constexpr char kProfileFileName[] = "Zavo.ini";
inline constexpr char kLogFileName[] = "Zavo.log";

struct FolderInputs {
    std::optional<std::filesystem::path> profileDir;  // --profile-dir
    std::filesystem::path executableFolder;
    // Environment lookup; tests pass their own.
    std::function<const char*(const char*)> getenv = [](const char* name) {
        return static_cast<const char*>(std::getenv(name));
    };
};

// The value of `--profile-dir DIR` or `--profile-dir=DIR`, when present.
std::optional<std::filesystem::path> ProfileDirArgument(const std::vector<std::string>& args);

// The folder of the running program (from /proc/self/exe); empty when unknown.
std::filesystem::path ExecutableFolder();

// ProgramFolder by the rules above. Empty only when no rule gives a folder
// (no HOME and no XDG_CONFIG_HOME).
std::filesystem::path ProgramFolderFind(const FolderInputs& inputs);

// Creates the folder (and its parents) when missing, the new folder readable
// by the user only. False when it cannot be made or is not a folder.
bool ProgramFolderPrepare(const std::filesystem::path& folder);

// DataFileDir as held in memory: '/' appended unless it ends in '/' or '\'.
// Empty stays empty.
std::u16string DataFileDirNormalize(std::u16string_view dataFileDir);

// DataFolder: ProgramFolder when `dataFileDir` is empty; a relative
// DataFileDir counts from ProgramFolder.
std::filesystem::path DataFolderFind(std::u16string_view dataFileDir, const std::filesystem::path& programFolder);

}  // namespace rorur
