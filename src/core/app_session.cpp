/*
 * Brings the program up in two steps that must run in order: Open finds the folder and takes its
 * lock, and Load refuses to read anything unless that lock is held. Both use the same folder
 * inputs, kept from Open. The status log is built without a file and gets its path and its switch
 * only after the profile is loaded.
 */
#include "core/app_session.h"

#include "core/app_files.h"

namespace rorur {

AppSession::AppSession(AppState& app, Host& host)
    : app_(app),
      status_([&host](StatusPart part, std::u16string_view text) { host.SetStatus(part, text); },
              std::filesystem::path()),
      cycle_(app, host, status_) {
    // The saver captures this, so the session must outlive any use of it by the cycle.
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

bool AppSession::Load(std::u16string& error) {
    if (!lock_.Held()) {
        error = u"Initialisation error";
        return false;
    }
    if (!AppLoad(app_, folders_, error)) return false;
    status_.SetLogFile(app_.programFolder / kLogFileName);
    status_.SetLogging(app_.settings.SocLog == 1);
    // With logging off, an existing log file is left alone.
    if (app_.settings.SocLog == 1) status_.DeleteLog();
    return true;
}

bool StartsHidden(const Settings& settings, bool trayIconShown) {
    return trayIconShown && settings.ShowTrayIcon == 1 && settings.StartHide == 1;
}

}  // namespace rorur
