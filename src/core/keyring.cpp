/*
 * Keeps the passwords of accounts and dial-up entries in the Secret Service and each marker in
 * step with where its password lives: 1 for the keyring, 0 for the profile. SecretServiceKeyring
 * wraps libsecret in blocking and asynchronous calls that share one State, which remembers known
 * passwords, stores under way and a refusal. The functions below it turn a MailBox or RasInfo into
 * keys, then load, store or forget what is marked. Asynchronous stores end in callbacks on GLib's
 * main context, which find the passwords again by key and value, since the profile may have
 * changed meanwhile.
 */
#include "core/keyring.h"

#include <libsecret/secret.h>
#include <map>
#include <set>
#include <tuple>

#include "text/utf8.h"

#include "core/app_state.h"

namespace rorur {
namespace {

// Items are found again by these attribute names and their values, so renaming one puts passwords
// stored earlier out of reach. The null name ends the list.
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

// These strings are stored with the items as the "kind" attribute and must stay as they are for
// existing items to be found.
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

// Returns a reference into the optional, or to a static empty string when there is no value, so
// the result must not be used after the optional is changed or destroyed.
const std::u16string& OrEmpty(const std::optional<std::u16string>& text) {
    static const std::u16string empty;
    return text ? *text : empty;
}

// How a call the service answered ended. A question the user cancels comes
// back in more than one shape: libsecret reports a dismissed prompt without
// an error, and when the prompt was the one that creates the default
// collection it goes on to store into the collection that was not made
// ("/"), which has no such method or object.
KeyringResult ResultOf(bool ok, const GError* error) {
    if (ok) return KeyringResult::Done;
    if (!error || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT))
        return KeyringResult::Refused;
    // Cancellation has the G_IO_ERROR domain too, so it has to be sorted out above; here it would
    // be taken for a missing service.
    if (error->domain == G_IO_ERROR || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER))
        return KeyringResult::NoService;
    return KeyringResult::Failed;
}

class SecretServiceKeyring : public Keyring {
public:
    explicit SecretServiceKeyring(std::string profile)
        : profile_(std::move(profile)), state_(std::make_shared<State>()) {}

    ~SecretServiceKeyring() override {
        // Cleared before the cancelling, so that callbacks arriving afterwards skip their `done`.
        // The set is copied because Finish erases from the original as calls end.
        state_->alive = false;
        const std::set<GCancellable*> running = state_->running;
        for (GCancellable* cancellable : running) g_cancellable_cancel(cancellable);
    }

    bool Available() override {
        // Tests whether an answer is present, not what it is: false is kept as well, so the probe
        // runs at most once for each object.
        if (!state_->available) {
            // A lookup that finds nothing tells whether a service answers.
            GError* error = nullptr;
            gchar* found = secret_password_lookup_sync(&kSchema, nullptr, &error, "profile", profile_.c_str(), "kind",
                                                       "probe", nullptr);
            state_->available = error == nullptr;
            if (error) g_error_free(error);
            secret_password_free(found);
        }
        return *state_->available;
    }

    bool Store(const SecretKey& key, std::u16string_view password) override {
        if (state_->refused || !Available()) return false;
        const Attributes a = AttributesOf(key);
        const std::string secret = Utf16ToUtf8(password);
        GError* error = nullptr;
        const gboolean ok = secret_password_store_sync(
            &kSchema, SECRET_COLLECTION_DEFAULT, Label(a).c_str(), secret.c_str(), nullptr, &error, "profile",
            profile_.c_str(), "kind", a.kind, "server", a.server.c_str(), "user", a.user.c_str(), nullptr);
        const KeyringResult result = ResultOf(ok, error);
        if (error) g_error_free(error);
        // Success makes the password known, a refusal makes later stores fail at once, and a
        // missing service turns Available() false from here on.
        Record(*state_, Id(a), std::u16string(password), result);
        return result == KeyringResult::Done;
    }

    std::optional<std::u16string> Load(const SecretKey& key) override {
        const Attributes a = AttributesOf(key);
        // A known password is returned even after a refusal or when the service is gone. A miss is
        // not remembered, so the next Load asks again.
        if (auto it = state_->known.find(Id(a)); it != state_->known.end()) return it->second;
        // After a refusal the service is not asked again (a look-up may ask to unlock).
        if (state_->refused || !Available()) return std::nullopt;
        GError* error = nullptr;
        gchar* found = secret_password_lookup_sync(&kSchema, nullptr, &error, "profile", profile_.c_str(), "kind",
                                                   a.kind, "server", a.server.c_str(), "user", a.user.c_str(), nullptr);
        if (error) g_error_free(error);
        if (!found) return std::nullopt;
        std::u16string password = Utf8ToUtf16(found);
        secret_password_free(found);
        state_->known[Id(a)] = password;
        return password;
    }

    bool Forget(const SecretKey& key) override {
        const Attributes a = AttributesOf(key);
        // Dropped before the service is asked, so Known() and Load() stop giving out the password
        // even when the removal fails.
        state_->known.erase(Id(a));
        if (!Available()) return false;
        GError* error = nullptr;
        secret_password_clear_sync(&kSchema, nullptr, &error, "profile", profile_.c_str(), "kind", a.kind, "server",
                                   a.server.c_str(), "user", a.user.c_str(), nullptr);
        // Judged by the error and not by the return value, which is also false when no item
        // matched; forgetting an absent item therefore counts as success.
        const bool ok = error == nullptr;
        if (error) g_error_free(error);
        return ok;
    }

    void StoreAsync(const SecretKey& key, std::u16string password, StoreDone done) override {
        const Attributes a = AttributesOf(key);
        // The raw pointer is owned by the callback, which takes it into a unique_ptr. Its share of
        // State keeps that alive when the keyring object goes first.
        auto* call = new StoreCall{state_, Id(a), std::move(password), std::move(done), nullptr};
        // Answered from an idle source to keep the promise that `done` never runs within the call.
        // No cancellable is made and `pending` is not raised, so StoreRefusedLater has neither to
        // undo.
        if (state_->refused) {
            g_idle_add_full(G_PRIORITY_DEFAULT, StoreRefusedLater, call, nullptr);
            return;
        }
        call->cancellable = g_cancellable_new();
        state_->running.insert(call->cancellable);
        // A count and not a flag, since stores of one key can overlap: with two under way it goes
        // from 2 to 1 when the first ends, and Pending() stays true until the second does.
        ++state_->pending[call->id];
        const std::string secret = Utf16ToUtf8(call->password);
        secret_password_store(&kSchema, SECRET_COLLECTION_DEFAULT, Label(a).c_str(), secret.c_str(), call->cancellable,
                              StoreFinished, call, "profile", profile_.c_str(), "kind", a.kind, "server",
                              a.server.c_str(), "user", a.user.c_str(), nullptr);
    }

    void LoadAsync(const SecretKey& key, LoadDone done) override {
        const Attributes a = AttributesOf(key);
        auto* call = new LoadCall{state_, Id(a), std::move(done), g_cancellable_new()};
        state_->running.insert(call->cancellable);
        secret_password_lookup(&kSchema, call->cancellable, LoadFinished, call, "profile", profile_.c_str(), "kind",
                               a.kind, "server", a.server.c_str(), "user", a.user.c_str(), nullptr);
    }

    std::optional<std::u16string> Known(const SecretKey& key) const override {
        const auto it = state_->known.find(Id(AttributesOf(key)));
        if (it == state_->known.end()) return std::nullopt;
        return it->second;
    }

    bool Pending(const SecretKey& key) const override {
        const auto it = state_->pending.find(Id(AttributesOf(key)));
        return it != state_->pending.end() && it->second > 0;
    }

    bool Refused() const override { return state_->refused; }

private:
    struct Attributes {
        const char* kind;
        std::string server;
        std::string user;
    };
    using ItemId = std::tuple<std::string, std::string, std::string>;

    // What outlives the object for the calls still under way: they find
    // `alive` false when it is gone.
    struct State {
        bool alive = true;
        bool refused = false;
        // Empty until the first probe or until a store finds no service.
        std::optional<bool> available;
        std::map<ItemId, std::u16string> known;  // what the keyring holds, as last read or written
        std::map<ItemId, int> pending;           // stores under way
        // The calls the destructor has to cancel. The reference to each cancellable belongs to its
        // call and is dropped in Finish.
        std::set<GCancellable*> running;
    };
    struct StoreCall {
        std::shared_ptr<State> state;
        ItemId id;
        std::u16string password;
        StoreDone done;
        GCancellable* cancellable;
    };
    struct LoadCall {
        std::shared_ptr<State> state;
        ItemId id;
        LoadDone done;
        GCancellable* cancellable;
    };

    static Attributes AttributesOf(const SecretKey& key) {
        return {KindName(key.kind), Utf16ToUtf8(key.server), Utf16ToUtf8(key.user)};
    }
    // The profile is left out because one object serves a single profile.
    static ItemId Id(const Attributes& a) { return {a.kind, a.server, a.user}; }
    static std::string Label(const Attributes& a) {
        return "Rorur " + std::string(a.kind) + " password for " + a.user + " on " + a.server;
    }
    // Failed matches none of the three cases and leaves the state as it was, so a later store asks
    // the service again.
    static void Record(State& state, const ItemId& id, std::u16string password, KeyringResult result) {
        if (result == KeyringResult::Done) state.known[id] = std::move(password);
        if (result == KeyringResult::Refused) state.refused = true;
        if (result == KeyringResult::NoService) state.available = false;
    }
    // Runs before the `alive` check in both callbacks, so the reference is dropped even when the
    // keyring object is gone. The null case is a call that never got a cancellable.
    static void Finish(State& state, GCancellable*& cancellable) {
        if (!cancellable) return;
        state.running.erase(cancellable);
        g_object_unref(cancellable);
        cancellable = nullptr;
    }

    static void StoreFinished(GObject*, GAsyncResult* answer, gpointer data) {
        std::unique_ptr<StoreCall> call(static_cast<StoreCall*>(data));
        GError* error = nullptr;
        const gboolean ok = secret_password_store_finish(answer, &error);
        const KeyringResult result = ResultOf(ok, error);
        if (error) g_error_free(error);
        State& state = *call->state;
        Finish(state, call->cancellable);
        if (!state.alive) return;
        // The count and the known password are brought up to date before `done`, which may ask
        // Pending() or Known() and has to see this store as ended.
        if (--state.pending[call->id] <= 0) state.pending.erase(call->id);
        Record(state, call->id, call->password, result);
        call->done(result);
    }

    static gboolean StoreRefusedLater(gpointer data) {
        std::unique_ptr<StoreCall> call(static_cast<StoreCall*>(data));
        if (call->state->alive) call->done(KeyringResult::Refused);
        return G_SOURCE_REMOVE;
    }

    static void LoadFinished(GObject*, GAsyncResult* answer, gpointer data) {
        std::unique_ptr<LoadCall> call(static_cast<LoadCall*>(data));
        GError* error = nullptr;
        gchar* found = secret_password_lookup_finish(answer, &error);
        // A look-up that finds nothing without an error is Done with no password; Refused needs an
        // error here, unlike a store, where failure without one means a dismissed prompt.
        const KeyringResult result = ResultOf(error == nullptr, error);
        if (error) g_error_free(error);
        std::optional<std::u16string> password;
        if (found) password = Utf8ToUtf16(found);
        secret_password_free(found);
        State& state = *call->state;
        Finish(state, call->cancellable);
        if (!state.alive) return;
        if (result == KeyringResult::Refused) state.refused = true;
        if (password) state.known[call->id] = *password;
        call->done(result, std::move(password));
    }

    std::string profile_;
    std::shared_ptr<State> state_;
};

// One password of an account and its marker, with its key.
struct MarkedPassword {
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

void KeyringDispatch() {
    // FALSE keeps the iteration from blocking; it returns false once nothing was ready, which ends
    // the loop.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

std::unique_ptr<Keyring> MakeSecretServiceKeyring(const std::string& profile) {
    return std::make_unique<SecretServiceKeyring>(profile);
}

SecretKey Pop3SecretKey(const MailBox& box) { return {SecretKind::Pop3, OrEmpty(box.Server), OrEmpty(box.User)}; }

SecretKey SmtpSecretKey(const MailBox& box) {
    // Without an SMTP server of its own the account's POP3 server names the item: Server "alpha"
    // with an empty SmtpServer gives "alpha", with SmtpServer "beta" it gives "beta". The user has
    // no such fallback.
    const std::u16string& server = OrEmpty(box.SmtpServer).empty() ? OrEmpty(box.Server) : OrEmpty(box.SmtpServer);
    return {SecretKind::Smtp, server, OrEmpty(box.SmtpUser)};
}

SecretKey DialUpSecretKey(const RasInfo& entry) { return {SecretKind::DialUp, entry.RasEntry, entry.RasUser}; }

SecretKey OAuthSecretKey(const MailBox& box) {
    return {SecretKind::OAuthRefresh, OrEmpty(box.OAuthProvider), OrEmpty(box.User)};
}

void KeyringLoadPasswords(AppState& app, Keyring& keyring) {
    for (int i = kFirstAccountIndex; i < app.table.Count(); ++i) {
        for (MarkedPassword& p : Passwords(app.table[i])) {
            // Any other marker means the password came with the profile and stays untouched.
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
        // An empty password under a marker is what a failed look-up leaves behind, so the marker
        // is kept for the item that may still exist. A pending store settles the marker itself
        // when it ends.
        if (marker != 1 || password.empty() || keyring.Pending(key)) return;
        // Load answers from the known passwords first, so an unchanged one usually costs no
        // question. With "a" known and "b" typed, the two differ and "b" is stored.
        const auto stored = keyring.Load(key);
        if (stored && *stored == password) return;
        if (!keyring.Store(key, password)) marker = 0;
    };
    for (int i = kFirstAccountIndex; i < app.table.Count(); ++i)
        for (MarkedPassword& p : Passwords(app.table[i])) keep(p.key, OrEmpty(*p.password), *p.marker);
    for (RasInfo& entry : app.rasInfo) keep(DialUpSecretKey(entry), entry.RasPass, entry.RasPassKeyring);
}

namespace {

// Brings one password and its marker into line, and returns true only when the keyring holds the
// password. With no service an empty password leaves the marker alone, as the item may still be
// there; with one, an empty password means the item is to go.
bool SaveOne(const SecretKey& key, const std::u16string& password, int& marker, Keyring& keyring) {
    if (!keyring.Available()) {
        if (!password.empty()) marker = 0;  // typed here: kept in the scrambled form
        return false;
    }
    if (password.empty()) {
        if (marker == 1) keyring.Forget(key);
        marker = 0;
        return false;
    }
    // An unknown password compares unequal and is stored. An unmarked one is stored even when
    // known, since the marker has yet to be earned.
    if (marker == 1 && keyring.Known(key) == password) return true;
    const bool stored = keyring.Store(key, password);
    marker = stored ? 1 : 0;
    return stored;
}

}  // namespace

bool KeyringSaveAccount(MailBox& box, Keyring& keyring) {
    bool all = true;
    for (MarkedPassword& p : Passwords(box)) {
        const std::u16string& password = OrEmpty(*p.password);
        // SaveOne also returns false for an empty password, which is no failure: a stored POP3
        // password beside an empty SMTP one still gives true. SaveOne stands first so that it runs
        // for every password.
        if (!SaveOne(p.key, password, *p.marker, keyring) && !password.empty()) all = false;
    }
    return all;
}

bool KeyringSaveRasInfo(RasInfo& entry, Keyring& keyring) {
    return SaveOne(DialUpSecretKey(entry), entry.RasPass, entry.RasPassKeyring, keyring);
}

namespace {

bool SameKey(const SecretKey& a, const SecretKey& b) {
    return a.kind == b.kind && a.server == b.server && a.user == b.user;
}

// Calls `visit(key, password, marker)` for every password of the profile:
// the accounts' and the dial-up entries'.
template <typename Visit>
void ForEachPassword(AppState& app, Visit visit) {
    for (int i = kFirstAccountIndex; i < app.table.Count(); ++i)
        for (MarkedPassword& p : Passwords(app.table[i])) visit(p.key, OrEmpty(*p.password), *p.marker);
    for (RasInfo& entry : app.rasInfo) visit(DialUpSecretKey(entry), entry.RasPass, entry.RasPassKeyring);
}

// A store of `password` under `key` ended: where it was stored, every
// password of the profile with that key and value is marked; where it was
// not, a marked one that the keyring does not hold as it is goes to the
// profile. True when a marker changed.
bool FollowStore(AppState& app, const SecretKey& key, const std::u16string& password, KeyringResult result) {
    bool changed = false;
    ForEachPassword(app, [&](const SecretKey& k, const std::u16string& value, int& marker) {
        // The value is compared as well as the key, because the user may have typed another
        // password during the store. If "a" was sent and the account now has "b", its marker is
        // left alone.
        if (!SameKey(k, key) || value != password) return;
        // For example, with "a" known and a marked "b" refused, Known() differs from "b", so the
        // marker becomes 0 and the profile keeps "b". A marked "a" whose store was refused stays
        // at 1.
        const int wanted = result == KeyringResult::Done || (marker == 1 && app.keyring->Known(key) == value) ? 1 : 0;
        changed = changed || marker != wanted;
        marker = wanted;
    });
    return changed;
}

// One save of an account, shared by the callbacks of its stores; `open` counts those that have not
// ended, and the last one reports.
struct SaveRun {
    KeyringSaveReport report;
    KeyringSaveDone done;
    int open = 0;
};

void SaveRunEnded(SaveRun& run, KeyringResult result, bool changed) {
    // Keeps the first result that was not Done: Done, Refused, Failed in that order reports
    // Refused.
    if (run.report.result == KeyringResult::Done) run.report.result = result;
    run.report.markersChanged = run.report.markersChanged || changed;
}

void SaveRunFinish(SaveRun& run, Keyring& keyring) {
    // RefusalNews gives true a single time, so it is asked only here, where the answer is sure to
    // be passed on.
    run.report.firstRefusal = keyring.RefusalNews();
    run.done(run.report);
}

}  // namespace

void KeyringSaveAccountAsync(AppState& app, int index, KeyringSaveDone done) {
    auto run = std::make_shared<SaveRun>();
    run->done = std::move(done);
    // Unlike KeyringKeepPasswords, this needs app.keyring to be set.
    Keyring& keyring = *app.keyring;
    MailBox& box = app.table[index];
    struct Work {
        SecretKey key;
        std::u16string password;
        // Used only within this call. The callbacks capture copies of key and password instead, as
        // the account may be moved or deleted before they run.
        int* marker;
    };
    std::vector<Work> work;
    for (MarkedPassword& p : Passwords(box)) work.push_back({p.key, OrEmpty(*p.password), p.marker});
    const int entry = RasInfoFind(app.rasInfo, box.RasEntry.value_or(u""));
    if (entry >= 0) {
        RasInfo& ras = app.rasInfo[static_cast<std::size_t>(entry)];
        work.push_back({DialUpSecretKey(ras), ras.RasPass, &ras.RasPassKeyring});
    }
    const bool available = keyring.Available();
    for (Work& w : work) {
        const int before = *w.marker;
        // Without a service, with an empty password or with one the keyring already holds, SaveOne
        // can settle the marker at once; everything else goes to StoreAsync.
        if (!available || w.password.empty() || (*w.marker == 1 && keyring.Known(w.key) == w.password)) {
            // Nothing to ask: the synchronous rules (forget, or keep in the profile).
            SaveOne(w.key, w.password, *w.marker, keyring);
            // A typed password that finds no service is reported as NoService, while an empty one
            // loses nothing and counts as Done.
            const bool unheld = !available && !w.password.empty();
            SaveRunEnded(*run, unheld ? KeyringResult::NoService : KeyringResult::Done, *w.marker != before);
            continue;
        }
        // Raised before the store starts. As `done` never comes from within StoreAsync, the count
        // cannot fall to 0 while this loop is still adding work.
        ++run->open;
        keyring.StoreAsync(w.key, w.password, [&app, run, key = w.key, password = w.password](KeyringResult result) {
            SaveRunEnded(*run, result, FollowStore(app, key, password, result));
            if (--run->open == 0) SaveRunFinish(*run, *app.keyring);
        });
    }
    // Reached with 0 only when every password was settled above; otherwise the last callback
    // finishes the run.
    if (run->open == 0) SaveRunFinish(*run, keyring);
}

void KeyringKeepPasswords(AppState& app) {
    if (!app.keyring) return;
    Keyring& keyring = *app.keyring;
    // With no service the blocking version does not wait either: Store fails at once and clears
    // the marker of a changed password, so the profile keeps it.
    if (!app.keyringStoredLater || !keyring.Available()) {
        KeyringStorePasswords(app, keyring);
        return;
    }
    ForEachPassword(app, [&app, &keyring](const SecretKey& key, const std::u16string& password, int& marker) {
        if (marker != 1 || password.empty() || keyring.Pending(key) || keyring.Known(key) == password) return;
        // Cleared first, so that the profile written next contains the password while the store is
        // under way. On Done, FollowStore sets the marker back to 1 and keyringStoredLater is
        // called; on a refusal it stays 0, nothing has changed and no call follows.
        marker = 0;
        keyring.StoreAsync(key, password, [&app, key, password](KeyringResult result) {
            if (FollowStore(app, key, password, result) && app.keyringStoredLater) app.keyringStoredLater();
        });
    });
}

void KeyringForgetAccount(const AppState& app, const MailBox& box, Keyring& keyring) {
    auto same = SameKey;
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
            // Compared by address, so `box` has to be the table's own element: for a copy, the
            // original row would count as another user of every key and nothing would be
            // forgotten.
            if (&app.table[i] == &box) continue;
            for (const SecretKey& other : marked(app.table[i])) shared = shared || same(key, other);
        }
        // Two accounts with the same server and user share one POP3 item: deleting the first keeps
        // it, and deleting the second then removes it.
        if (!shared) keyring.Forget(key);
    }
}

}  // namespace rorur
