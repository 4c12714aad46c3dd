/*
 * Finds the program folder from the command line, the environment or the executable's place,
 * creates it if needed, and derives the data folder from it. The inputs come in as a structure, so
 * the search itself changes nothing on disk.
 */
#include "core/folders.h"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "text/codepage.h"

namespace rorur {
namespace {

constexpr char kProfileDirOption[] = "--profile-dir";

std::optional<std::filesystem::path> EnvFolder(const FolderInputs& in, const char* name) {
    const char* value = in.getenv ? in.getenv(name) : nullptr;
    if (!value || !*value) return std::nullopt;
    return std::filesystem::path(value);
}

bool IsFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::optional<std::filesystem::path> ProfileDirArgument(const std::vector<std::string>& args) {
    const std::string_view option = kProfileDirOption;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // An option that is last or followed by an empty argument is ignored, and the search goes
        // on.
        if (arg == option && i + 1 < args.size() && !args[i + 1].empty()) return args[i + 1];
        // The length test demands at least one character after the equals sign, so
        // "--profile-dir=" alone does not count.
        if (arg.size() > option.size() + 1 && arg.substr(0, option.size()) == option && arg[option.size()] == '=') {
            return std::filesystem::path(std::string(arg.substr(option.size() + 1)));
        }
    }
    return std::nullopt;
}

std::filesystem::path ExecutableFolder() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

// The first source that gives a folder wins; an empty path means that none did.
std::filesystem::path ProgramFolderFind(const FolderInputs& in) {
    if (in.profileDir && !in.profileDir->empty()) return *in.profileDir;
    if (auto home = EnvFolder(in, "RORUR_HOME")) return *home;
    if (!in.executableFolder.empty() && IsFile(in.executableFolder / kProfileFileName)) {
        return in.executableFolder;
    }
    // A relative XDG_CONFIG_HOME is passed over in favour of HOME.
    if (auto config = EnvFolder(in, "XDG_CONFIG_HOME"); config && config->is_absolute()) {
        return *config / "rorur";
    }
    if (auto home = EnvFolder(in, "HOME")) return *home / ".config" / "rorur";
    return {};
}

bool ProgramFolderPrepare(const std::filesystem::path& folder) {
    if (folder.empty()) return false;
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return true;
    if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ec);
    // Only the last folder is made with mode 0700; missing parents get the default mode. EEXIST is
    // let through because another process may have made it meanwhile, and the final test still
    // rejects a plain file.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return std::filesystem::is_directory(folder, ec);
}

std::u16string DataFileDirNormalize(std::u16string_view dataFileDir) {
    std::u16string dir(dataFileDir);
    // Either slash counts as an ending: "mail" becomes "mail/", while an empty text stays empty.
    if (!dir.empty() && dir.back() != u'/' && dir.back() != u'\\') dir += u'/';
    return dir;
}

std::filesystem::path DataFolderFind(std::u16string_view dataFileDir, const std::filesystem::path& programFolder) {
    if (dataFileDir.empty()) return programFolder;
    std::filesystem::path dir(StrToNarrow(dataFileDir));
    return dir.is_absolute() ? dir : programFolder / dir;
}

}  // namespace rorur
