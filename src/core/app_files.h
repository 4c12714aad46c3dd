// Loading everything at start and saving everything at exit ("Save All").
#pragma once

#include <filesystem>
#include <string>

#include "core/app_state.h"
#include "core/folders.h"
#include "core/host.h"

namespace rorur {

class Cycle;

inline constexpr char kSaveboxFileName[] = "SaveBox.dat";
inline constexpr char kOutboxFileName[] = "SendBox.dat";
inline constexpr char kAddressBookFileName[] = "Address.lst";
inline constexpr char kOldAddressBookFileName[] = "Address.dat";

// Finds the folders, reads the profile with every account and its mailbox
// file, the Savebox, the Outbox and the address book ("Address.dat" read as a
// mailbox file when "Address.lst" is missing). False with `error` set
// ("Initialisation error") when something could not be read.
bool AppLoad(AppState& app, const FolderInputs& folders, std::u16string& error);

// Writes "SendBox.dat" (header and body); false when it cannot.
bool SaveOutbox(const AppState& app);

// The profile alone ("Zavo.ini"), after the keyring got the passwords it
// keeps; `withLastSeen` also writes each account's LastMessageId and LastNo.
bool SaveProfile(AppState& app, bool withLastSeen);

// Save All: a session still open gets RSET and QUIT; then the address book,
// the Savebox and the Outbox, then the profile with every account's mailbox
// file. After a failure "Save File error \nContinue?" is asked; No makes the
// whole save fail (nothing is lost: everything stays in memory).
bool SaveAll(AppState& app, Cycle& cycle, const Host& host);

}  // namespace rorur
