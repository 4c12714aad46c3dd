// Loading and saving the settings, the accounts with their filters and the
// dial-up entries through the profile "Zavo.ini" in ProgramFolder.
//
// A save rewrites the profile under a ".bak" guard: the old profile is copied
// to "Zavo.ini.bak" first and the copy removed once the new file is on disk;
// a load that finds the copy puts it back (the save before was cut short).
// Keys, comments and sections the program does not write survive a save.
#pragma once

#include <filesystem>
#include <functional>

#include "store/mailbox.h"
#include "store/settings.h"

#include "core/profile.h"

namespace rorur {

// Loads the mailbox file of one account ("MailBox%d.dat" in DataFolder).
// An empty function stands for MailBoxLoad of store/mailbox_file.h.
using MailBoxFileLoad = std::function<bool(MailBox& box, const std::filesystem::path& file)>;
// Writes the mailbox file of one account in the given ListSaveMode.
// An empty function stands for MailBoxSave of store/mailbox_file.h.
using MailBoxFileSave = std::function<bool(const MailBox& box, const std::filesystem::path& file, int listSaveMode)>;

struct SettingsLoadResult {
    bool ok = false;          // false only when a mailbox file could not be loaded
    bool firstStart = false;  // the profile listed no account; an empty one was made
    std::filesystem::path dataFolder;
};

// "Zavo.ini" in ProgramFolder, and "MailBox%d.dat" of account n in DataFolder.
std::filesystem::path ProfilePath(const std::filesystem::path& programFolder);
std::filesystem::path MailBoxFilePath(const std::filesystem::path& dataFolder, int accountNumber);

// Reads everything into `settings`, appends the accounts to `table` and
// fills `rasInfo`. A missing or unreadable profile gives every default.
SettingsLoadResult SettingsLoad(const std::filesystem::path& programFolder, Settings& settings, MailBoxTable& table,
                                RasInfoList& rasInfo, const MailBoxFileLoad& loadMailBoxFile = {});

// With `withMailboxFiles`, writes every account's mailbox file first; then
// the profile, with LastMessageId and LastNo of each account whose mailbox
// file was written. False when a mailbox file or the profile could not be
// written (a profile that cannot be written leaves the ".bak" in place for
// the next start).
bool SettingsSave(const std::filesystem::path& programFolder, const Settings& settings, const MailBoxTable& table,
                  const RasInfoList& rasInfo, bool withMailboxFiles, const MailBoxFileSave& saveMailBoxFile = {});

// Brings every number that feeds arithmetic into its named range
// (SettingRange in store/settings.h), as a load does: for values that come
// from elsewhere, such as the settings dialogs.
void SettingsClampNumbers(Settings& settings);
void MailBoxClampNumbers(MailBox& box);

// The parts of load and save that work on a profile in memory.
void SettingsReadGeneral(const ProfileFile& profile, Settings& settings);
void SettingsWriteGeneral(ProfileFile& profile, const Settings& settings, int rasInfoCnt, int mailBoxCnt);
void SettingsReadRasInfo(const ProfileFile& profile, RasInfoList& rasInfo);
int SettingsWriteRasInfo(ProfileFile& profile, const RasInfoList& rasInfo);
void SettingsReadMailBox(const ProfileFile& profile, int accountNumber, bool startInit, MailBox& box);
void SettingsWriteMailBox(ProfileFile& profile, int accountNumber, bool withLastSeen, const MailBox& box);

}  // namespace rorur
