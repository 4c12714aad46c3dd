// The start of the program, the same for the desktop window and the batch
// program: the program folder (--profile-dir), the lock on it, the profile
// with every mailbox, the session log and the cycle. The status log and the
// cycle exist from the construction on, so a window can ask them before the
// profile is read; loading gives the log its file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/cycle.h"
#include "core/folders.h"
#include "core/host.h"
#include "core/instance_lock.h"
#include "core/status_log.h"

namespace rorur {

class AppSession {
public:
    AppSession(AppState& app, const Host& host);
    AppSession(const AppSession&) = delete;
    AppSession& operator=(const AppSession&) = delete;

    enum class OpenResult {
        Opened,      // the folder is ready and its lock is held
        NoFolder,    // no program folder could be found or made
        Locked,      // another Rorur runs with this profile
        Unwritable,  // the program folder cannot be written
    };
    // Finds and prepares the program folder of `args` (--profile-dir) and
    // takes its lock.
    OpenResult Open(const std::vector<std::string>& args);
    // The folder found by Open (also when it was locked).
    const std::filesystem::path& ProgramFolder() const { return programFolder_; }

    // After Open: takes the lock of the data folder when it is not the
    // program folder, then reads the profile and every mailbox; the log
    // follows logServerReplies (the log of the last run goes). False with `error` when
    // another program holds the data folder or something could not be read.
    bool Load(std::u16string& error);

    AppState& App() { return app_; }
    Cycle& TheCycle() { return cycle_; }
    StatusLog& Status() { return status_; }

private:
    bool LockDataFolder(std::u16string& error);

    AppState& app_;
    StatusLog status_;
    Cycle cycle_;
    InstanceLock lock_;
    InstanceLock dataLock_;  // the data folder's, when it is another folder
    FolderInputs folders_;
    std::filesystem::path programFolder_;
};

// Whether the main window stays hidden at start: StartHide, and only where
// there is a tray icon to bring it back.
bool StartsHidden(const Settings& settings, bool trayIconShown);

}  // namespace rorur
