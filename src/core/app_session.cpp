/*
 * Opens a profile in two steps: Open finds, prepares and locks the program folder, then Load locks
 * the data folder and reads everything. Load refuses to run unless Open got its lock. The data
 * folder is known only from the profile, so the profile is read once ahead of AppLoad just to find
 * it.
 */
#include "core/app_session.h"

#include "text/codepage.h"

#include "store/safe_file.h"

#include "core/app_files.h"
#include "core/profile.h"
#include "core/settings_io.h"

namespace rorur {

// The callback binds to the status host itself, not to the Host passed in, so that object must
// outlive the session.
AppSession::AppSession(AppState& app, const Host& host)
    : app_(app),
      status_(
          [&statusHost = host.status](StatusPart part, std::u16string_view text) { statusHost.SetStatus(part, text); },
          std::filesystem::path()),
      cycle_(app, host, status_) {
    cycle_.SetOutboxSaver([this] { SaveOutbox(app_); });
}

AppSession::OpenResult AppSession::Open(const std::vector<std::string>& args) {
    folders_.profileDir = ProfileDirArgument(args);
    folders_.executableFolder = ExecutableFolder();
    programFolder_ = ProgramFolderFind(folders_);
    if (programFolder_.empty() || !ProgramFolderPrepare(programFolder_)) return OpenResult::NoFolder;
    if (lock_.Acquire(programFolder_)) return OpenResult::Opened;
    return lock_.Unwritable() ? OpenResult::Unwritable : OpenResult::Locked;
}

namespace {

// The data folder the profile names (DataFileDir), read before anything in it is.
std::filesystem::path ProfileDataFolder(const std::filesystem::path& programFolder) {
    const std::filesystem::path path = ProfilePath(programFolder);
    BackupRestore(path);
    ProfileFile profile;
    ProfileRead(profile, path);
    // A throwaway copy: the application's own settings stay untouched until AppLoad.
    Settings settings;
    SettingsReadGeneral(profile, settings);
    return DataFolderFind(settings.DataFileDir, programFolder);
}

}  // namespace

bool AppSession::LockDataFolder(std::u16string& error) {
    const std::filesystem::path dataFolder = ProfileDataFolder(programFolder_);
    // With the error code neither call throws. equivalent compares the real folders, so a symbolic
    // link to the program folder needs no second lock.
    std::error_code ec;
    // The profile's lock covers its own folder; a folder that is not there
    // holds nothing to share (its files cannot be written either).
    if (!std::filesystem::is_directory(dataFolder, ec) || std::filesystem::equivalent(dataFolder, programFolder_, ec))
        return true;
    if (dataLock_.Acquire(dataFolder)) return true;
    const std::u16string folder = StrToWide(dataFolder.string());
    error = dataLock_.Unwritable() ? u"The data folder " + folder + u" cannot be written"
                                   : u"Rorur is already running with the data folder " + folder;
    return false;
}

bool AppSession::Load(std::u16string& error) {
    if (!lock_.Held()) {
        error = u"Initialisation error";
        return false;
    }
    // Another profile with the same DataFileDir writes the same mailbox files.
    if (!LockDataFolder(error)) return false;
    if (!AppLoad(app_, folders_, error)) return false;
    status_.SetLogFile(app_.programFolder / kLogFileName);
    status_.SetLogging(app_.settings.logServerReplies);
    // Needs the path set above; with logging off an old log stays.
    if (app_.settings.logServerReplies) status_.DeleteLog();
    return true;
}

bool StartsHidden(const Settings& settings, bool trayIconShown) {
    return trayIconShown && settings.ShowTrayIcon && settings.StartHide;
}

}  // namespace rorur
