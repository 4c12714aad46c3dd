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
// How the account dialog uses it when the user presses OK:
//     KeyringSaveAccount(box, *app.keyring);   // the POP3 and SMTP passwords
//     KeyringSaveRasInfo(entry, *app.keyring); // a dial-up entry's password
// and then saves the profile as always (ProfileSave). Deleting an account:
//     KeyringForgetAccount(app, box, *app.keyring) before it leaves the table.
#pragma once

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

class Keyring {
public:
    virtual ~Keyring() = default;
    // A Secret Service answers on the session bus.
    virtual bool Available() = 0;
    virtual bool Store(const SecretKey& key, std::u16string_view password) = 0;
    // Absent when there is no such item (or no service).
    virtual std::optional<std::u16string> Load(const SecretKey& key) = 0;
    virtual bool Forget(const SecretKey& key) = 0;
};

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

// The account dialog's save: with a Secret Service, the account's passwords
// are stored there and marked (an empty one is forgotten and unmarked);
// without one, a typed password stays in the scrambled form. True when the
// keyring holds them.
bool KeyringSaveAccount(MailBox& box, Keyring& keyring);
bool KeyringSaveRasInfo(RasInfo& entry, Keyring& keyring);
// Removes the account's items unless another account of the profile uses them.
void KeyringForgetAccount(const AppState& app, const MailBox& box, Keyring& keyring);

}  // namespace rorur
