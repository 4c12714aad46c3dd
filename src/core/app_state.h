// The process-wide state of the running program: settings, the mailbox table,
// the address book, the folders and what the main window shows.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "store/address_book.h"
#include "store/mailbox.h"
#include "store/settings.h"

#include "core/keyring.h"

namespace rorur {

struct AppState {
    Settings settings;
    MailBoxTable table;  // Savebox 0, Outbox 1, accounts from 2
    AddressBook addressBook;
    RasInfoList rasInfo;
    std::filesystem::path programFolder;  // "Zavo.ini", "Zavo.log"
    std::filesystem::path dataFolder;     // mailbox files, address book
    bool firstStart = false;

    int current = kFirstAccountIndex;  // the box shown in the main window
    bool narrowMode = false;
    bool newMailIconPending = false;  // new mail arrived while the window was not in front
    bool listChanged = false;         // a check added mail to the shown list

    // The desktop's keyring for the profile in programFolder, made by AppLoad
    // when a maker is set (the programs set MakeSecretServiceKeyring; tests
    // leave it unset or set a fake).
    std::unique_ptr<Keyring> (*makeKeyring)(const std::string& profile) = nullptr;
    std::unique_ptr<Keyring> keyring;
    // Set by a program that must not wait for the keyring's questions (the
    // window): the changed passwords of a profile save then go to the
    // keyring without waiting, and this is called when one of them got there
    // (the profile is to be written again). Unset: the save waits.
    std::function<void()> keyringStoredLater;
    // The view window's search text, kept for the whole run; none at start.
    std::optional<std::u16string> findText;
};

}  // namespace rorur
