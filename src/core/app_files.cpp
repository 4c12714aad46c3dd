/*
 * Fills AppState from disk at start and writes it back at exit. Loading goes from the program
 * folder to the settings, which name the data folder, and only then to the mailbox files and
 * address book in it. The sent journal covers the time between two Outbox saves: it is applied
 * after the Outbox is read and cleared once that box is written.
 */
#include "core/app_files.h"

#include "store/address_book.h"
#include "store/mailbox_file.h"
#include "store/sent_journal.h"

#include "core/cycle.h"
#include "core/settings_io.h"

namespace rorur {

bool AppLoad(AppState& app, const FolderInputs& folders, std::u16string& error) {
    app.programFolder = ProgramFolderFind(folders);
    if (app.programFolder.empty() || !ProgramFolderPrepare(app.programFolder)) {
        error = u"Initialisation error";
        return false;
    }
    const SettingsLoadResult loaded = SettingsLoad(app.programFolder, app.settings, app.table, app.rasInfo);
    if (app.makeKeyring && !app.keyring) app.keyring = app.makeKeyring(app.programFolder.string());
    if (app.keyring) KeyringLoadPasswords(app, *app.keyring);
    app.dataFolder = loaded.dataFolder;
    app.firstStart = loaded.firstStart;
    MailBox& savebox = app.table.Savebox();
    MailBox& outbox = app.table.Outbox();
    savebox.Name = u"[Savebox]";
    outbox.Name = u"[Outbox]";
    bool ok = loaded.ok;
    // The call stands left of "&& ok", so an earlier failure never skips a later load.
    ok = MailBoxLoad(app.dataFolder / kSaveboxFileName, savebox) && ok;
    ok = MailBoxLoad(app.dataFolder / kOutboxFileName, outbox) && ok;
    SentJournalApply(app.dataFolder / kSentJournalFileName, outbox);
    switch (AddressBookLoad(app.dataFolder / kAddressBookFileName, app.addressBook)) {
    case AddressBookRead::Read:
        break;
    // Only a missing file leads to the old format; running out of memory does not.
    case AddressBookRead::NoFile:
        ok = AddressBookLoadOld(app.dataFolder / kOldAddressBookFileName, app.addressBook) && ok;
        break;
    case AddressBookRead::OutOfMemory:
        ok = false;
        break;
    }
    if (!ok) error = u"Initialisation error";
    return ok;
}

bool SaveOutbox(const AppState& app) {
    // If this write fails, the journal stays and the next AppLoad applies it again.
    if (!MailBoxSave(app.dataFolder / kOutboxFileName, app.table[kOutboxIndex], kSaveWithBody)) return false;
    // "SendBox.dat" now holds every sent state: the records are done with.
    SentJournalClear(app.dataFolder / kSentJournalFileName);
    return true;
}

bool SaveProfile(AppState& app, bool withLastSeen) {
    KeyringKeepPasswords(app);
    return SettingsSave(app.programFolder, app.settings, app.table, app.rasInfo, withLastSeen);
}

bool SaveAll(AppState& app, Cycle& cycle, const Host& host) {
    host.status.SetBusyCursor(true);
    cycle.Shutdown();
    if (app.settings.RasEndDisCon) cycle.DialUp().HangUpOwn();
    // After No the busy cursor stays off, so the failing returns need no reset.
    auto goOn = [&host] {
        host.status.SetBusyCursor(false);
        const bool yes = host.dialogs.AskYesNo(u"Save File error \nContinue?", u"Error", BoxIcon::Error);
        if (yes) host.status.SetBusyCursor(true);
        return yes;
    };
    bool ok = AddressBookSave(app.dataFolder / kAddressBookFileName, app.addressBook);
    ok = MailBoxSave(app.dataFolder / kSaveboxFileName, app.table.Savebox(), kSaveWithBody) && ok;
    ok = SaveOutbox(app) && ok;
    // One question covers all three files. After Yes the function can still return true, so true
    // does not prove that everything was written.
    if (!ok && !goOn()) return false;
    if (!SaveProfile(app, true) && !goOn()) return false;
    host.status.SetBusyCursor(false);
    return true;
}

}  // namespace rorur
