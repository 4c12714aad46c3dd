// Where the account dialog's passwords end up when the keyring's answer comes
// later: stored, refused by the user, or failed. The keyring is a scripted
// double whose answers the test hands out.
#include <gtest/gtest.h>
#include <map>
#include <tuple>

#include "store/mail_list.h"

#include "core/app_state.h"
#include "core/keyring.h"

namespace rorur {
namespace {

using Id = std::tuple<SecretKind, std::u16string, std::u16string>;

Id IdOf(const SecretKey& key) { return {key.kind, key.server, key.user}; }

class ScriptedKeyring : public Keyring {
public:
    std::map<Id, std::u16string> held;  // what the keyring holds
    std::vector<std::pair<Id, StoreDone>> asked;
    bool refused = false;

    // Answers every store asked so far with `result`.
    void Answer(KeyringResult result) {
        auto calls = std::move(asked);
        asked.clear();
        for (auto& [id, done] : calls) {
            if (result == KeyringResult::Refused) refused = true;
            if (result == KeyringResult::Done) held[id] = typed[id];
            done(result);
        }
    }

    bool Available() override { return true; }
    bool Store(const SecretKey&, std::u16string_view) override { return false; }
    std::optional<std::u16string> Load(const SecretKey& key) override { return Known(key); }
    bool Forget(const SecretKey& key) override { return held.erase(IdOf(key)) > 0; }
    void StoreAsync(const SecretKey& key, std::u16string password, StoreDone done) override {
        typed[IdOf(key)] = std::move(password);
        asked.emplace_back(IdOf(key), std::move(done));
    }
    void LoadAsync(const SecretKey& key, LoadDone done) override { done(KeyringResult::Done, Known(key)); }
    std::optional<std::u16string> Known(const SecretKey& key) const override {
        const auto it = held.find(IdOf(key));
        if (it == held.end()) return std::nullopt;
        return it->second;
    }
    bool Pending(const SecretKey&) const override { return !asked.empty(); }
    bool Refused() const override { return refused; }

private:
    std::map<Id, std::u16string> typed;
};

struct SaveCase {
    const char* name;
    bool heldBefore;         // the account's password is in the keyring (marked)
    const char16_t* before;  // the keyring's value
    const char16_t* typed;   // the password when OK is pressed
    KeyringResult answer;
    bool asked;    // a store was started
    int marker;    // the marker afterwards
    bool changed;  // the profile must be written again
    bool firstRefusal;
};

class KeyringSave : public testing::TestWithParam<SaveCase> {};

TEST_P(KeyringSave, ThePasswordEndsWhereTheAnswerSays) {
    const SaveCase& c = GetParam();
    AppState app;
    auto owned = std::make_unique<ScriptedKeyring>();
    ScriptedKeyring& keyring = *owned;
    app.keyring = std::move(owned);
    MailBox& box = app.table[MailBoxTableAdd(app.table)];
    box.Server = u"pop.example.com";
    box.User = u"joe";
    box.Pass = c.typed;
    if (c.heldBefore) {
        box.PassKeyring = 1;
        keyring.held[IdOf(Pop3SecretKey(box))] = c.before;
    }
    std::optional<KeyringSaveReport> report;
    KeyringSaveAccountAsync(app, kFirstAccountIndex, [&report](const KeyringSaveReport& r) { report = r; });
    EXPECT_EQ(!keyring.asked.empty(), c.asked);
    if (c.asked) {
        EXPECT_FALSE(report);
        EXPECT_EQ(box.PassKeyring, c.heldBefore ? 1 : 0) << "the marker waits for the answer";
        keyring.Answer(c.answer);
    }
    ASSERT_TRUE(report);
    EXPECT_EQ(box.PassKeyring, c.marker);
    EXPECT_EQ(box.Pass, std::u16string(c.typed)) << "the typed password is never lost";
    EXPECT_EQ(report->markersChanged, c.changed);
    EXPECT_EQ(report->firstRefusal, c.firstRefusal);
    if (c.asked) {
        EXPECT_EQ(report->result, c.answer);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, KeyringSave,
    testing::Values(
        SaveCase{"NewPasswordStored", false, u"", u"pw", KeyringResult::Done, true, 1, true, false},
        SaveCase{"NewPasswordRefusedStaysInTheProfile", false, u"", u"pw", KeyringResult::Refused, true, 0, false,
                 true},
        SaveCase{"NewPasswordFailedStaysInTheProfile", false, u"", u"pw", KeyringResult::Failed, true, 0, false, false},
        SaveCase{"HeldUnchangedAsksNothing", true, u"pw", u"pw", KeyringResult::Done, false, 1, false, false},
        SaveCase{"HeldChangedStored", true, u"old", u"new", KeyringResult::Done, true, 1, false, false},
        // The keyring keeps the old one: the new one goes to the profile rather than be lost.
        SaveCase{"HeldChangedRefusedGoesToTheProfile", true, u"old", u"new", KeyringResult::Refused, true, 0, true,
                 true}),
    [](const testing::TestParamInfo<SaveCase>& row) { return std::string(row.param.name); });

// Two accounts with one server and user share the keyring's item: a store
// marks both, and a refusal is said once however often OK is pressed.
TEST(KeyringSaveShared, AStoreMarksEveryHolderAndARefusalIsSaidOnce) {
    AppState app;
    auto owned = std::make_unique<ScriptedKeyring>();
    ScriptedKeyring& keyring = *owned;
    app.keyring = std::move(owned);
    for (int i = 0; i < 2; ++i) {
        MailBox& box = app.table[MailBoxTableAdd(app.table)];
        box.Server = u"pop.example.com";
        box.User = u"joe";
        box.Pass = u"pw";
    }
    std::vector<KeyringSaveReport> reports;
    auto keep = [&reports](const KeyringSaveReport& r) { reports.push_back(r); };
    KeyringSaveAccountAsync(app, kFirstAccountIndex, keep);
    keyring.Answer(KeyringResult::Refused);
    app.table[kFirstAccountIndex + 1].SmtpServer = u"smtp.example.com";
    app.table[kFirstAccountIndex + 1].SmtpUser = u"joe";
    app.table[kFirstAccountIndex + 1].SmtpPass = u"smtp-pw";
    KeyringSaveAccountAsync(app, kFirstAccountIndex + 1, keep);
    keyring.Answer(KeyringResult::Refused);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_TRUE(reports[0].firstRefusal);
    EXPECT_FALSE(reports[1].firstRefusal);
    EXPECT_EQ(reports[1].result, KeyringResult::Refused);

    keyring.refused = false;
    KeyringSaveAccountAsync(app, kFirstAccountIndex, keep);
    keyring.Answer(KeyringResult::Done);
    EXPECT_EQ(app.table[kFirstAccountIndex].PassKeyring, 1);
    EXPECT_EQ(app.table[kFirstAccountIndex + 1].PassKeyring, 1);
    EXPECT_EQ(app.table[kFirstAccountIndex + 1].SmtpPassKeyring, 0);
}

// A profile save of the window: a changed password stays in the profile
// until the keyring has it, then the profile is written again.
TEST(KeyringKeepPasswords, AChangedPasswordWaitsInTheProfileForTheKeyring) {
    for (const KeyringResult answer : {KeyringResult::Done, KeyringResult::Refused}) {
        SCOPED_TRACE(static_cast<int>(answer));
        AppState app;
        auto owned = std::make_unique<ScriptedKeyring>();
        ScriptedKeyring& keyring = *owned;
        app.keyring = std::move(owned);
        int saves = 0;
        app.keyringStoredLater = [&saves] { ++saves; };
        MailBox& box = app.table[MailBoxTableAdd(app.table)];
        box.Server = u"pop.example.com";
        box.User = u"joe";
        box.Pass = u"typed at the question";
        box.PassKeyring = 1;
        box.SmtpServer = u"smtp.example.com";
        box.SmtpPass = u"unchanged";
        box.SmtpPassKeyring = 1;
        keyring.held[IdOf(Pop3SecretKey(box))] = u"old";
        keyring.held[IdOf(SmtpSecretKey(box))] = u"unchanged";
        KeyringKeepPasswords(app);
        ASSERT_EQ(keyring.asked.size(), 1u);
        EXPECT_EQ(box.PassKeyring, 0);
        EXPECT_EQ(box.SmtpPassKeyring, 1);
        KeyringKeepPasswords(app);  // a second save while the store is under way asks nothing more
        EXPECT_EQ(keyring.asked.size(), 1u);
        keyring.Answer(answer);
        const bool stored = answer == KeyringResult::Done;
        EXPECT_EQ(box.PassKeyring, stored ? 1 : 0);
        EXPECT_EQ(saves, stored ? 1 : 0);
        EXPECT_EQ(box.Pass, std::u16string(u"typed at the question"));
    }
}

}  // namespace
}  // namespace rorur
