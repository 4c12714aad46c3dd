/*
 * Moves passwords between the in-memory accounts and dial-up entries and libsecret; a marker of 1
 * beside a password says that it belongs in the keyring. An item is found by profile, kind, server
 * and user, and the wrapper remembers values it has read or written. Loading after the profile is
 * read fills that memory, so the store pass before the profile is written can skip unchanged
 * passwords without asking the service. A failed store clears the marker.
 */
#include "core/keyring.h"

#include <libsecret/secret.h>
#include <map>
#include <tuple>

#include "text/utf8.h"

#include "core/app_state.h"

namespace rorur {
namespace {

// The attribute names must match the name/value pairs passed to the libsecret calls below. The
// entry with a null name ends the list.
const SecretSchema kSchema = {
    "org.rorur.Rorur.Password",
    SECRET_SCHEMA_NONE,
    {
        {"profile", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"kind", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// These strings are saved as the "kind" attribute of the items, so changing one makes the items
// already stored under it impossible to find.
const char* KindName(SecretKind kind) {
    switch (kind) {
    case SecretKind::Pop3:
        return "pop3";
    case SecretKind::Smtp:
        return "smtp";
    case SecretKind::DialUp:
        return "dial-up";
    case SecretKind::OAuthRefresh:
        return "oauth-refresh-token";
    }
    return "pop3";
}

// Returns a reference into the optional, or to one shared empty string, so callers may bind it
// without a copy. It is valid while the optional keeps its value.
const std::u16string& OrEmpty(const std::optional<std::u16string>& text) {
    static const std::u16string empty;
    return text ? *text : empty;
}

class SecretServiceKeyring : public Keyring {
public:
    explicit SecretServiceKeyring(std::string profile) : profile_(std::move(profile)) {}

    bool Available() override {
        // The first answer, yes or no, is kept for the life of the object; a service that starts
        // or stops later is not noticed.
        if (!available_) {
            // A lookup that finds nothing tells whether a service answers.
            GError* error = nullptr;
            // KindName never gives "probe", so this lookup does not match a password stored by
            // this class. The error alone decides the answer.
            gchar* found = secret_password_lookup_sync(&kSchema, nullptr, &error, "profile", profile_.c_str(), "kind",
                                                       "probe", nullptr);
            available_ = error == nullptr;
            if (error) g_error_free(error);
            secret_password_free(found);
        }
        return *available_;
    }

    bool Store(const SecretKey& key, std::u16string_view password) override {
        if (!Available()) return false;
        const Attributes a = AttributesOf(key);
        const std::string secret = Utf16ToUtf8(password);
        const std::string label =
            "Rorur " + std::string(KindName(key.kind)) + " password for " + a.user + " on " + a.server;
        GError* error = nullptr;
        const gboolean ok = secret_password_store_sync(
            &kSchema, SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &error, "profile",
            profile_.c_str(), "kind", a.kind, "server", a.server.c_str(), "user", a.user.c_str(), nullptr);
        if (error) g_error_free(error);
        if (!ok) return false;
        // Remembered after the service has accepted it, so that a failed store is not mistaken for
        // a saved password.
        known_[Id(a)] = std::u16string(password);
        return true;
    }

    std::optional<std::u16string> Load(const SecretKey& key) override {
        const Attributes a = AttributesOf(key);
        // A remembered value is returned without asking the service. Items that were not found are
        // not remembered, so they are looked up again at the next call.
        if (auto it = known_.find(Id(a)); it != known_.end()) return it->second;
        if (!Available()) return std::nullopt;
        GError* error = nullptr;
        gchar* found = secret_password_lookup_sync(&kSchema, nullptr, &error, "profile", profile_.c_str(), "kind",
                                                   a.kind, "server", a.server.c_str(), "user", a.user.c_str(), nullptr);
        if (error) g_error_free(error);
        if (!found) return std::nullopt;
        std::u16string password = Utf8ToUtf16(found);
        secret_password_free(found);
        known_[Id(a)] = password;
        return password;
    }

    bool Forget(const SecretKey& key) override {
        const Attributes a = AttributesOf(key);
        // The remembered value goes even when the service does not answer; otherwise Load would
        // still return the forgotten password.
        known_.erase(Id(a));
        if (!Available()) return false;
        GError* error = nullptr;
        secret_password_clear_sync(&kSchema, nullptr, &error, "profile", profile_.c_str(), "kind", a.kind, "server",
                                   a.server.c_str(), "user", a.user.c_str(), nullptr);
        // Success is judged by the error, not by the call's result, which is also false when
        // nothing matched. Forgetting an item that does not exist therefore succeeds.
        const bool ok = error == nullptr;
        if (error) g_error_free(error);
        return ok;
    }

private:
    struct Attributes {
        const char* kind;
        std::string server;
        std::string user;
    };
    using ItemId = std::tuple<std::string, std::string, std::string>;

    static Attributes AttributesOf(const SecretKey& key) {
        return {KindName(key.kind), Utf16ToUtf8(key.server), Utf16ToUtf8(key.user)};
    }
    static ItemId Id(const Attributes& a) { return {a.kind, a.server, a.user}; }

    std::string profile_;
    std::optional<bool> available_;
    std::map<ItemId, std::u16string> known_;  // what the keyring holds, as last read or written
};

// One password of an account and its marker, with its key.
struct MarkedPassword {
    // Both pointers lead into the MailBox given to Passwords, so writing through them changes the
    // account. They must not outlive it.
    std::optional<std::u16string>* password;
    int* marker;
    SecretKey key;
};

std::vector<MarkedPassword> Passwords(MailBox& box) {
    return {{&box.Pass, &box.PassKeyring, Pop3SecretKey(box)},
            {&box.SmtpPass, &box.SmtpPassKeyring, SmtpSecretKey(box)},
            {&box.OAuthRefreshToken, &box.OAuthRefreshTokenKeyring, OAuthSecretKey(box)}};
}

}  // namespace

std::unique_ptr<Keyring> MakeSecretServiceKeyring(const std::string& profile) {
    return std::make_unique<SecretServiceKeyring>(profile);
}

SecretKey Pop3SecretKey(const MailBox& box) { return {SecretKind::Pop3, OrEmpty(box.Server), OrEmpty(box.User)}; }

SecretKey SmtpSecretKey(const MailBox& box) {
    // Without an SMTP server of its own the account uses its POP3 server in the key. The two
    // passwords still stay apart, because the kind differs.
    const std::u16string& server = OrEmpty(box.SmtpServer).empty() ? OrEmpty(box.Server) : OrEmpty(box.SmtpServer);
    return {SecretKind::Smtp, server, OrEmpty(box.SmtpUser)};
}

SecretKey DialUpSecretKey(const RasInfo& entry) { return {SecretKind::DialUp, entry.RasEntry, entry.RasUser}; }

SecretKey OAuthSecretKey(const MailBox& box) {
    // The provider takes the place of the server in the key.
    return {SecretKind::OAuthRefresh, OrEmpty(box.OAuthProvider), OrEmpty(box.User)};
}

void KeyringLoadPasswords(AppState& app, Keyring& keyring) {
    for (int i = kFirstAccountIndex; i < app.table.Count(); ++i) {
        for (MarkedPassword& p : Passwords(app.table[i])) {
            if (*p.marker != 1) continue;
            if (auto password = keyring.Load(p.key)) *p.password = *password;
        }
    }
    for (RasInfo& entry : app.rasInfo) {
        if (entry.RasPassKeyring != 1) continue;
        if (auto password = keyring.Load(DialUpSecretKey(entry))) entry.RasPass = *password;
    }
}

void KeyringStorePasswords(AppState& app, Keyring& keyring) {
    auto keep = [&keyring](const SecretKey& key, const std::u16string& password, int& marker) {
        if (marker != 1 || password.empty()) return;
        const auto stored = keyring.Load(key);
        // After KeyringLoadPasswords this comparison is normally answered from memory, so a
        // password that has not changed causes no write to the service.
        if (stored && *stored == password) return;
        if (!keyring.Store(key, password)) marker = 0;
    };
    for (int i = kFirstAccountIndex; i < app.table.Count(); ++i)
        for (MarkedPassword& p : Passwords(app.table[i])) keep(p.key, OrEmpty(*p.password), *p.marker);
    for (RasInfo& entry : app.rasInfo) keep(DialUpSecretKey(entry), entry.RasPass, entry.RasPassKeyring);
}

namespace {

bool SaveOne(const SecretKey& key, const std::u16string& password, int& marker, Keyring& keyring) {
    if (!keyring.Available()) {
        // An empty password leaves the marker alone: a marked password that could not be loaded
        // because no service answered keeps its marker and can be loaded at a later start.
        if (!password.empty()) marker = 0;  // typed here: kept in the scrambled form
        return false;
    }
    if (password.empty()) {
        if (marker == 1) keyring.Forget(key);
        marker = 0;
        return false;
    }
    const bool stored = keyring.Store(key, password);
    marker = stored ? 1 : 0;
    return stored;
}

}  // namespace

bool KeyringSaveAccount(MailBox& box, Keyring& keyring) {
    bool all = true;
    for (MarkedPassword& p : Passwords(box)) {
        const std::u16string& password = OrEmpty(*p.password);
        // SaveOne also returns false for an empty password, which is no failure here: an account
        // with just a POP3 password gives true once that one is stored. The loop goes on after a
        // failure so that the remaining passwords are tried too.
        if (!SaveOne(p.key, password, *p.marker, keyring) && !password.empty()) all = false;
    }
    return all;
}

bool KeyringSaveRasInfo(RasInfo& entry, Keyring& keyring) {
    return SaveOne(DialUpSecretKey(entry), entry.RasPass, entry.RasPassKeyring, keyring);
}

void KeyringForgetAccount(const AppState& app, const MailBox& box, Keyring& keyring) {
    auto same = [](const SecretKey& a, const SecretKey& b) {
        return a.kind == b.kind && a.server == b.server && a.user == b.user;
    };
    auto marked = [](const MailBox& b) {
        std::vector<SecretKey> keys;
        if (b.PassKeyring == 1) keys.push_back(Pop3SecretKey(b));
        if (b.SmtpPassKeyring == 1) keys.push_back(SmtpSecretKey(b));
        if (b.OAuthRefreshTokenKeyring == 1) keys.push_back(OAuthSecretKey(b));
        return keys;
    };
    for (const SecretKey& key : marked(box)) {
        bool shared = false;
        for (int i = kFirstAccountIndex; i < app.table.Count() && !shared; ++i) {
            // The account is recognised by its address, so `box` must be the element of app.table
            // itself. A copy would find its own original, count as shared and keep its items.
            if (&app.table[i] == &box) continue;
            // Only marked passwords of other accounts count. If two accounts use the same SMTP
            // server and user and both are marked, deleting one leaves the item for the other.
            for (const SecretKey& other : marked(app.table[i])) shared = shared || same(key, other);
        }
        if (!shared) keyring.Forget(key);
    }
}

}  // namespace rorur
