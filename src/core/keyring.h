// Passwords in the desktop's Secret Service (GNOME Keyring, KWallet) through
// libsecret, for the desktop and the batch program alike.
//
// An account whose password lives there has the marker `PassKeyring=1` (or
// `SmtpPassKeyring=1`, `RASINFO-n-RasPassKeyring=1`) in "Zavo.ini" and an
// empty `Pass`; every other password keeps the profile's scrambled form, so
// profiles from the device and machines without a Secret Service work as
// before. Nothing moves into the keyring on its own: it happens when the user
// saves the account.
//
// The service may ask the user a question (a new keyring's password, an
// unlock) before it answers, for as long as the user takes. The window
// therefore never waits for it: when the user presses OK in the account
// dialog it starts the stores and goes on, and hears the outcome later on
// GLib's main context (which Qt's event loop runs):
//     KeyringSaveAccountAsync(app, index, [](const KeyringSaveReport& r) { … });
// A profile save (SaveProfile) hands changed passwords over the same way when
// the program sets `AppState::keyringStoredLater` (KeyringKeepPasswords).
// The batch program may wait, and uses the synchronous calls:
//     KeyringSaveAccount(box, *app.keyring);   // the POP3 and SMTP passwords
//     KeyringSaveRasInfo(entry, *app.keyring); // a dial-up entry's password
// Deleting an account:
//     KeyringForgetAccount(app, box, *app.keyring) before it leaves the table.
//
// A question the user cancels leaves every password where it was (the
// profile or the keyring) and is not asked again in this session: the
// keyring object remembers the refusal.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "store/mailbox.h"

namespace rorur {

struct AppState;

enum class SecretKind { Pop3, Smtp, DialUp, OAuthRefresh };

// What a stored password is found by (with the profile's folder, so that two
// profiles never share or delete each other's items).
struct SecretKey {
    SecretKind kind = SecretKind::Pop3;
    std::u16string server;  // the POP3 or SMTP server, or the dial-up entry
    std::u16string user;
};

// How a store or a look-up ended.
enum class KeyringResult {
    Done,       // stored, or looked up (found or not)
    Refused,    // the user cancelled or dismissed the service's question
    NoService,  // no Secret Service answers
    Failed,     // the service answered with an error
};

class Keyring {
public:
    using StoreDone = std::function<void(KeyringResult)>;
    using LoadDone = std::function<void(KeyringResult, std::optional<std::u16string>)>;

    // Pending calls are cancelled: their `done` is never called.
    virtual ~Keyring() = default;
    // A Secret Service answers on the session bus.
    virtual bool Available() = 0;
    // False when it is not stored (after a refusal in this session at once).
    virtual bool Store(const SecretKey& key, std::u16string_view password) = 0;
    // Absent when there is no such item (or no service).
    virtual std::optional<std::u16string> Load(const SecretKey& key) = 0;
    virtual bool Forget(const SecretKey& key) = 0;

    // The same without waiting: `done` is called from GLib's main context
    // of the calling thread once the service answered (never from within
    // the call). After a refusal in this session a store ends at once
    // (still through the main context) as Refused, asking nothing.
    virtual void StoreAsync(const SecretKey& key, std::u16string password, StoreDone done) = 0;
    virtual void LoadAsync(const SecretKey& key, LoadDone done) = 0;
    // What this object last read or wrote for `key`, without asking the service.
    virtual std::optional<std::u16string> Known(const SecretKey& key) const = 0;
    // A store of `key` is under way.
    virtual bool Pending(const SecretKey& key) const = 0;
    // The user refused a question of the service in this session.
    virtual bool Refused() const = 0;
    // True once, at the first call after a refusal: the refusal is said once.
    bool RefusalNews() {
        if (!Refused() || refusalTold_) return false;
        refusalTold_ = true;
        return true;
    }

private:
    bool refusalTold_ = false;
};

// Runs what GLib's main context of this thread has ready, without waiting:
// for an event loop that is not GLib's, and for tests.
void KeyringDispatch();

// libsecret's Secret Service, its items scoped to `profile` (ProgramFolder).
std::unique_ptr<Keyring> MakeSecretServiceKeyring(const std::string& profile);

SecretKey Pop3SecretKey(const MailBox& box);
SecretKey SmtpSecretKey(const MailBox& box);
SecretKey DialUpSecretKey(const RasInfo& entry);
// The refresh token of an account that signs in with OAuth 2.0.
SecretKey OAuthSecretKey(const MailBox& box);

// After the profile is read: the marked passwords from the keyring. A missing
// item leaves the password empty, so that it is asked for when needed.
void KeyringLoadPasswords(AppState& app, Keyring& keyring);
// Before the profile is written: the marked passwords that changed since
// they were read (a new one typed at the password question) go to the
// keyring; where that fails the marker is cleared, so the profile keeps the
// password in its scrambled form rather than losing it.
void KeyringStorePasswords(AppState& app, Keyring& keyring);
// Before the profile is written, in either program: KeyringStorePasswords,
// or without waiting where `app.keyringStoredLater` is set. Then a changed
// password is unmarked (the profile keeps it) until it is stored; once it
// is, it is marked again and keyringStoredLater is called.
void KeyringKeepPasswords(AppState& app);

// The account dialog's save: with a Secret Service, the account's passwords
// are stored there and marked (an empty one is forgotten and unmarked);
// without one, a typed password stays in the scrambled form. True when the
// keyring holds them.
bool KeyringSaveAccount(MailBox& box, Keyring& keyring);
bool KeyringSaveRasInfo(RasInfo& entry, Keyring& keyring);

// The same for the account at `index` of the table and its dial-up entry,
// without waiting. A password the keyring holds already asks nothing. Until
// a store ends the marker stays as it was; a stored password is marked
// (where any account or entry holds that same password under that key); a
// refused or failed one stays where it was: in the profile, or in the
// keyring when that holds it unchanged (a changed password goes to the
// profile rather than be lost). `done` comes once, when every store ended
// (within the call when nothing had to be asked).
struct KeyringSaveReport {
    KeyringResult result = KeyringResult::Done;  // the first that was not Done, else Done
    bool markersChanged = false;                 // the profile should be written again
    bool firstRefusal = false;                   // the keyring was refused, not said yet: worth saying
};
using KeyringSaveDone = std::function<void(const KeyringSaveReport&)>;
void KeyringSaveAccountAsync(AppState& app, int index, KeyringSaveDone done);
// Removes the account's items unless another account of the profile uses them.
void KeyringForgetAccount(const AppState& app, const MailBox& box, Keyring& keyring);

}  // namespace rorur
