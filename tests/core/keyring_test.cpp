// Passwords in the Secret Service: a real gnome-keyring-daemon on a private
// session bus, unlocked with a test password (started by main() below), one
// whose keyring is not made yet (--new-keyring), and the same program without
// any Secret Service (--no-keyring).
#include "core/keyring.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

#include "text/codepage.h"

#include "store/mail_list.h"

#include "core/app_files.h"
#include "core/app_state.h"
#include "core/password.h"
#include "core/settings_io.h"

#include "desktop_bus/private_bus.h"

namespace rorur {
namespace {

namespace fs = std::filesystem;
using testing_support::PrivateBus;

// Binary mode keeps line ends as they are, because the tests search for "\r\n". A file that can't
// be opened gives an empty string, so a search for text that must be there then fails.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Runs GLib's main context (where libsecret answers) until `done` holds, at
// most `timeoutMs`.
void DispatchUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done() && std::chrono::steady_clock::now() < until) {
        KeyringDispatch();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A profile folder with one account holding a POP3 and an SMTP password.
class KeyringProfile : public testing::Test {
protected:
    // The folder name holds the process id and the test name, so tests and parallel runs do not
    // share a profile. The same path is handed to MakeSecretServiceKeyring, which keeps profiles
    // apart by it, so tests on one daemon do not see each other's items either.
    void SetUp() override {
        CodePage::SetLocal("UTF-8");
        dir_ = fs::temp_directory_path() / ("rorur-keyring-" + std::to_string(::getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left, which Load would
        // otherwise read.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Fills the app without reading a profile. All secrets differ, so one stored in the wrong
    // place shows up, and the POP3 and SMTP users differ because the scrambled form is made from
    // the user name as well as the password. Calling it twice reuses the account but appends a
    // second dial-up entry.
    void SetUpAccount(AppState& app) {
        app.programFolder = dir_;
        app.dataFolder = dir_;
        if (app.table.Count() <= kFirstAccountIndex) MailBoxTableAdd(app.table);
        MailBox& box = app.table[kFirstAccountIndex];
        box.Name = u"Home";
        box.Server = u"pop.example.com";
        box.User = u"joe";
        box.Pass = u"pop-secret-ä";
        box.SmtpServer = u"smtp.example.com";
        box.SmtpUser = u"joe.smtp";
        box.SmtpPass = u"smtp-secret";
        app.rasInfo.push_back({u"Office VPN", u"joe", u"vpn-secret", 0});
    }

    // The profile read back as the programs read it, with the keyring.
    void Load(AppState& app) {
        // Set before AppLoad, which makes app.keyring from it: the tests use the keyring of a
        // loaded AppState without ever assigning one.
        app.makeKeyring = MakeSecretServiceKeyring;
        FolderInputs folders;
        folders.profileDir = dir_;
        std::u16string error;
        ASSERT_TRUE(AppLoad(app, folders, error)) << StrToNarrow(error);
    }

    std::string Ini() const { return ReadFile(dir_ / "Zavo.ini"); }

    fs::path dir_;
};

using WithService = KeyringProfile;

// Needs the daemon that main() starts by default. WithService and WithoutService are the same
// fixture under two names, so a gtest filter can pick the tests that fit the way the program was
// started.
TEST_F(WithService, StoreLoadForgetRoundTrip) {
    auto keyring = MakeSecretServiceKeyring(dir_.string());
    ASSERT_TRUE(keyring->Available());
    const SecretKey key{SecretKind::Pop3, u"pop.example.com", u"ann"};
    // An unknown key gives an empty result. Checked before Store, it also shows that the later
    // Load does not find an old item.
    EXPECT_FALSE(keyring->Load(key));
    ASSERT_TRUE(keyring->Store(key, u"pässwörd \"with\" spaces"));
    // A fresh object asks the daemon, not its own memory.
    auto other = MakeSecretServiceKeyring(dir_.string());
    EXPECT_EQ(other->Load(key), std::u16string(u"pässwörd \"with\" spaces"));
    // Another profile, kind or user does not see it.
    EXPECT_FALSE(MakeSecretServiceKeyring("/elsewhere")->Load(key));
    // Each of these changes just one part of the key, so a part left out of the lookup would let
    // the stored item through.
    EXPECT_FALSE(other->Load({SecretKind::Smtp, u"pop.example.com", u"ann"}));
    EXPECT_FALSE(other->Load({SecretKind::Pop3, u"pop.example.com", u"bob"}));
    // Forgotten through a different object than the one that stored it, then looked up through a
    // third, so the item must be gone from the daemon itself.
    ASSERT_TRUE(other->Forget(key));
    EXPECT_FALSE(MakeSecretServiceKeyring(dir_.string())->Load(key));
}

// Follows the passwords through a whole life: scrambled in the profile, moved to the keyring, read
// back, changed and finally emptied.
TEST_F(WithService, SavingTheAccountMovesItsPasswordsOutOfTheProfile) {
    {
        AppState app;
        SetUpAccount(app);
        app.keyring = MakeSecretServiceKeyring(dir_.string());
        // Before the user saves the account, nothing moves.
        ASSERT_TRUE(SaveProfile(app, true));
        EXPECT_NE(Ini().find(StrToNarrow(PasswordEncode(u"joe", u"pop-secret-ä"))), std::string::npos);

        // Stores the secrets and sets the markers in the account. It has to come before
        // SaveProfile, which then writes an empty password for a marked field instead of the
        // scrambled one.
        EXPECT_TRUE(KeyringSaveAccount(app.table[kFirstAccountIndex], *app.keyring));
        EXPECT_TRUE(KeyringSaveRasInfo(app.rasInfo[0], *app.keyring));
        ASSERT_TRUE(SaveProfile(app, true));
    }
    const std::string ini = Ini();
    EXPECT_NE(ini.find("Pass=\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("PassKeyring=1"), std::string::npos);
    EXPECT_NE(ini.find("SmtpPassKeyring=1"), std::string::npos);
    EXPECT_NE(ini.find("RasPassKeyring=1"), std::string::npos);
    // The scrambled form depends on the user name, so each secret is searched for under both
    // names. A secret written with the wrong user would otherwise go unnoticed.
    for (const char16_t* secret : {u"pop-secret-ä", u"smtp-secret", u"vpn-secret"}) {
        EXPECT_EQ(ini.find(StrToNarrow(PasswordEncode(u"joe", secret))), std::string::npos);
        EXPECT_EQ(ini.find(StrToNarrow(PasswordEncode(u"joe.smtp", secret))), std::string::npos);
    }

    // Read back (desktop or batch program alike).
    AppState again;
    // The first AppState is gone by now, so the passwords can only come from the files and the
    // daemon.
    Load(again);
    const MailBox& box = again.table[kFirstAccountIndex];
    EXPECT_EQ(box.Pass, std::u16string(u"pop-secret-ä"));
    EXPECT_EQ(box.SmtpPass, std::u16string(u"smtp-secret"));
    ASSERT_EQ(again.rasInfo.size(), 1u);
    EXPECT_EQ(again.rasInfo[0].RasPass, u"vpn-secret");

    // A new password typed later goes to the keyring with the next save.
    again.table[kFirstAccountIndex].Pass = u"changed";
    // No KeyringSaveAccount is needed here: for an account that already has its marker,
    // SaveProfile itself puts the changed password into the keyring.
    ASSERT_TRUE(SaveProfile(again, true));
    // box refers to the entry just changed. Its key is made without the password, so it still
    // finds the item after the change.
    EXPECT_EQ(MakeSecretServiceKeyring(dir_.string())->Load(Pop3SecretKey(box)), std::u16string(u"changed"));
    EXPECT_EQ(Ini().find(StrToNarrow(PasswordEncode(u"joe", u"changed"))), std::string::npos);

    // Emptying the password in the dialog forgets the item and the marker.
    again.table[kFirstAccountIndex].Pass = u"";
    KeyringSaveAccount(again.table[kFirstAccountIndex], *again.keyring);
    // With the marker back at 0 the account no longer claims to have an item in the keyring.
    EXPECT_EQ(again.table[kFirstAccountIndex].PassKeyring, 0);
    EXPECT_FALSE(MakeSecretServiceKeyring(dir_.string())->Load(Pop3SecretKey(box)));
}

// The window's save: the stores run on GLib's main context, the markers follow
// when they end, and a password the keyring holds already asks nothing.
TEST_F(WithService, SavingWithoutWaitingMarksWhatWasStored) {
    AppState app;
    SetUpAccount(app);
    app.table[kFirstAccountIndex].RasEntry = u"Office VPN";
    app.keyring = MakeSecretServiceKeyring(dir_.string());
    std::optional<KeyringSaveReport> report;
    KeyringSaveAccountAsync(app, kFirstAccountIndex, [&report](const KeyringSaveReport& r) { report = r; });
    EXPECT_FALSE(report) << "answered within the call";
    EXPECT_EQ(app.table[kFirstAccountIndex].PassKeyring, 0);  // in the profile until stored
    DispatchUntil([&report] { return report.has_value(); });
    ASSERT_TRUE(report);
    EXPECT_EQ(report->result, KeyringResult::Done);
    EXPECT_TRUE(report->markersChanged);
    EXPECT_FALSE(report->firstRefusal);
    const MailBox& box = app.table[kFirstAccountIndex];
    EXPECT_EQ(box.PassKeyring, 1);
    EXPECT_EQ(box.SmtpPassKeyring, 1);
    EXPECT_EQ(app.rasInfo[0].RasPassKeyring, 1);
    EXPECT_EQ(MakeSecretServiceKeyring(dir_.string())->Load(SmtpSecretKey(box)), std::u16string(u"smtp-secret"));
    // A look-up without waiting, by another object: found, and not found.
    auto other = MakeSecretServiceKeyring(dir_.string());
    std::vector<std::pair<KeyringResult, std::optional<std::u16string>>> found;
    for (const SecretKey& key : {SmtpSecretKey(box), SecretKey{SecretKind::Smtp, u"nowhere.example", u"joe"}})
        other->LoadAsync(key, [&found](KeyringResult r, std::optional<std::u16string> p) { found.emplace_back(r, p); });
    DispatchUntil([&found] { return found.size() == 2; });
    ASSERT_EQ(found.size(), 2u);
    for (const auto& [result, password] : found) {
        EXPECT_EQ(result, KeyringResult::Done);
        EXPECT_TRUE(!password || *password == u"smtp-secret");
    }
    EXPECT_NE(found[0].second.has_value(), found[1].second.has_value());

    report.reset();
    KeyringSaveAccountAsync(app, kFirstAccountIndex, [&report](const KeyringSaveReport& r) { report = r; });
    ASSERT_TRUE(report) << "nothing to store: answered at once";
    EXPECT_FALSE(report->markersChanged);

    // A keyring that goes away while a store is under way calls nobody back.
    bool called = false;
    app.table[kFirstAccountIndex].Pass = u"changed";
    KeyringSaveAccountAsync(app, kFirstAccountIndex, [&called](const KeyringSaveReport&) { called = true; });
    app.keyring.reset();
    DispatchUntil([] { return false; }, 500);
    EXPECT_FALSE(called);
}

TEST_F(WithService, AnOAuthRefreshTokenMovesToTheKeyringToo) {
    {
        AppState app;
        SetUpAccount(app);
        MailBox& box = app.table[kFirstAccountIndex];
        box.oauthMode = OAuthMode::XOAuth2;
        box.OAuthProvider = u"https://id.example";
        box.OAuthRefreshToken = u"rt-lasting-sign-in";
        app.keyring = MakeSecretServiceKeyring(dir_.string());
        EXPECT_TRUE(KeyringSaveAccount(box, *app.keyring));
        ASSERT_TRUE(SaveProfile(app, true));
    }
    const std::string ini = Ini();
    EXPECT_NE(ini.find("OAuthRefreshTokenKeyring=1"), std::string::npos) << ini;
    EXPECT_NE(ini.find("OAuthRefreshToken=\r\n"), std::string::npos) << ini;
    EXPECT_EQ(ini.find(StrToNarrow(PasswordEncode(u"joe", u"rt-lasting-sign-in"))), std::string::npos);
    AppState again;
    Load(again);
    EXPECT_EQ(again.table[kFirstAccountIndex].OAuthRefreshToken, std::u16string(u"rt-lasting-sign-in"));
}

TEST_F(WithService, AMissingItemLeavesThePasswordToBeAsked) {
    {
        AppState app;
        SetUpAccount(app);
        app.keyring = MakeSecretServiceKeyring(dir_.string());
        KeyringSaveAccount(app.table[kFirstAccountIndex], *app.keyring);
        ASSERT_TRUE(SaveProfile(app, true));
        // Done after SaveProfile on purpose: the profile still says PassKeyring=1 while the daemon
        // no longer has the item.
        app.keyring->Forget(Pop3SecretKey(app.table[kFirstAccountIndex]));
    }
    AppState again;
    Load(again);
    // value_or accepts an unset password as well as an empty one; either way there is nothing to
    // log in with.
    EXPECT_EQ(again.table[kFirstAccountIndex].Pass.value_or(u""), u"");
    EXPECT_EQ(again.table[kFirstAccountIndex].PassKeyring, 1);  // still found there once typed and saved
    // One missing item must not stop the others from being loaded.
    EXPECT_EQ(again.table[kFirstAccountIndex].SmtpPass, std::u16string(u"smtp-secret"));
}

TEST_F(WithService, ForgettingAnAccountKeepsItemsAnotherAccountUses) {
    AppState app;
    SetUpAccount(app);
    app.keyring = MakeSecretServiceKeyring(dir_.string());
    const int twin = MailBoxTableAdd(app.table);
    // Both references are taken after the add, so they stay good even if the table moves its
    // entries when it grows.
    MailBox& other = app.table[twin];
    const MailBox& first = app.table[kFirstAccountIndex];
    // Same server and user as the first account, so both share one POP3 item. The SMTP server is
    // shared too, but the user "twin" gives this account an SMTP item of its own.
    other.Server = first.Server;
    other.User = first.User;
    other.Pass = first.Pass;
    other.SmtpServer = first.SmtpServer;
    other.SmtpUser = u"twin";
    other.SmtpPass = u"twin-secret";
    KeyringSaveAccount(app.table[kFirstAccountIndex], *app.keyring);
    KeyringSaveAccount(app.table[twin], *app.keyring);
    // Gets the whole app because the other accounts have to be searched for the same key before an
    // item is dropped.
    KeyringForgetAccount(app, app.table[twin], *app.keyring);
    auto fresh = MakeSecretServiceKeyring(dir_.string());
    EXPECT_TRUE(fresh->Load(Pop3SecretKey(app.table[kFirstAccountIndex])));  // shared: kept
    EXPECT_FALSE(fresh->Load(SmtpSecretKey(app.table[twin])));               // its own: gone
}

// A gnome-keyring-daemon whose login keyring does not exist yet: storing asks
// for its new password through a prompter, which cannot show here (no
// display), so the question ends unanswered, as when the user cancels it.
using NewKeyring = KeyringProfile;

TEST_F(NewKeyring, AnUnansweredQuestionLeavesThePasswordInTheProfileAndIsNotAskedAgain) {
    AppState app;
    SetUpAccount(app);
    app.keyring = MakeSecretServiceKeyring(dir_.string());
    ASSERT_TRUE(app.keyring->Available());
    std::optional<KeyringSaveReport> report;
    KeyringSaveAccountAsync(app, kFirstAccountIndex, [&report](const KeyringSaveReport& r) { report = r; });
    DispatchUntil([&report] { return report.has_value(); });
    ASSERT_TRUE(report);
    EXPECT_EQ(report->result, KeyringResult::Refused);
    EXPECT_TRUE(report->firstRefusal);
    EXPECT_TRUE(app.keyring->Refused());
    const MailBox& box = app.table[kFirstAccountIndex];
    EXPECT_EQ(box.PassKeyring, 0);
    EXPECT_EQ(box.SmtpPassKeyring, 0);
    EXPECT_EQ(box.Pass, std::u16string(u"pop-secret-ä"));

    // The next OK asks nothing: its answer is ready at the first dispatch.
    report.reset();
    KeyringSaveAccountAsync(app, kFirstAccountIndex, [&report](const KeyringSaveReport& r) { report = r; });
    KeyringDispatch();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->result, KeyringResult::Refused);
    EXPECT_FALSE(report->firstRefusal);
    EXPECT_FALSE(app.keyring->Store(Pop3SecretKey(box), u"other"));
    ASSERT_TRUE(SaveProfile(app, true));
    EXPECT_NE(Ini().find(StrToNarrow(PasswordEncode(u"joe", u"pop-secret-ä"))), std::string::npos);
}

using WithoutService = KeyringProfile;

// Needs --no-keyring, so that the private bus has no Secret Service on it.
TEST_F(WithoutService, TheProfileKeepsTheScrambledFormAsBefore) {
    {
        AppState app;
        SetUpAccount(app);
        app.keyring = MakeSecretServiceKeyring(dir_.string());
        EXPECT_FALSE(app.keyring->Available());
        // False tells the caller that nothing was moved; the account stays unmarked and
        // SaveProfile goes on writing the scrambled form.
        EXPECT_FALSE(KeyringSaveAccount(app.table[kFirstAccountIndex], *app.keyring));
        EXPECT_FALSE(KeyringSaveRasInfo(app.rasInfo[0], *app.keyring));
        ASSERT_TRUE(SaveProfile(app, true));
    }
    const std::string ini = Ini();
    // Every marker's name ends in "Keyring", so this one search covers them all.
    EXPECT_EQ(ini.find("Keyring"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Pass=\"" + StrToNarrow(PasswordEncode(u"joe", u"pop-secret-ä")) + "\""), std::string::npos);
    AppState again;
    Load(again);
    EXPECT_EQ(again.table[kFirstAccountIndex].Pass, std::u16string(u"pop-secret-ä"));
}

TEST_F(WithoutService, AMarkedProfileFromAnotherMachineLoadsWithoutItsPasswords) {
    {
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before Load reads it. [MAILBOX-0] becomes the account at kFirstAccountIndex.
        std::ofstream(dir_ / "Zavo.ini", std::ios::binary)
            << "[GENERAL]\r\nMailBoxCnt=1\r\n[MAILBOX-0]\r\nName=Home\r\nServer=pop.example.com\r\nUser=joe\r\n"
               "Pass=\r\nPassKeyring=1\r\n";
    }
    AppState app;
    Load(app);
    EXPECT_EQ(app.table[kFirstAccountIndex].Pass.value_or(u""), u"");
    // Saving keeps the marker: the password is still in that machine's keyring.
    ASSERT_TRUE(SaveProfile(app, true));
    EXPECT_NE(Ini().find("PassKeyring=1"), std::string::npos);
}

}  // namespace
}  // namespace rorur

// Starts the private bus (and the keyring unless --no-keyring) before any
// test talks to the session bus: libsecret keeps its bus connection for the
// life of the process.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    bool withKeyring = true;
    bool newKeyring = false;  // no login keyring yet, nothing unlocked
    for (int i = 1; i < argc; ++i) {
        withKeyring = withKeyring && std::string(argv[i]) != "--no-keyring";
        newKeyring = newKeyring || std::string(argv[i]) == "--new-keyring";
    }
    std::string error;
    auto bus = rorur::testing_support::PrivateBus::Start(error);
    if (!bus) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const auto home = bus->Folder() / "home";
    const auto runtime = bus->Folder() / "runtime";
    std::filesystem::create_directories(home / "data");
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    setenv("DBUS_SESSION_BUS_ADDRESS", bus->Address().c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    if (newKeyring) {
        // The prompter must not find a display to ask on.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        bus->Spawn({"gnome-keyring-daemon", "--foreground", "--components=secrets"});
        if (!bus->WaitForName("org.freedesktop.secrets")) {
            std::fprintf(stderr, "gnome-keyring-daemon did not start:\n%s\n", bus->Logs().c_str());
            return 1;
        }
    } else if (withKeyring) {
        const auto unlock = bus->Folder() / "unlock";
        std::ofstream(unlock) << "rorur-test-password";
        bus->Spawn({"gnome-keyring-daemon", "--foreground", "--components=secrets", "--unlock"}, {}, unlock);
        if (!bus->WaitForName("org.freedesktop.secrets")) {
            std::fprintf(stderr, "gnome-keyring-daemon did not start:\n%s\n", bus->Logs().c_str());
            return 1;
        }
    }
    return RUN_ALL_TESTS();
}
