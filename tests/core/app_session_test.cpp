/*
 * Checks how an AppSession starts: Open takes the profile named on the command line and locks it,
 * and Load then reads settings and mailboxes into the AppState. Load without a successful Open
 * returns false and leaves the state untouched. A data folder outside the profile is locked during
 * Load, so two profiles can both open and the second still be refused there. Each test writes its
 * profile with SettingsSave first, and the sessions stay alive to the end of the test so that
 * their locks hold.
 */
#include "core/app_session.h"

#include <fstream>
#include <gtest/gtest.h>

#include "text/codepage.h"

#include "core/instance_lock.h"
#include "core/settings_io.h"

#include "fake_servers.h"

namespace rorur {
namespace {

using testing_support::FakeHost;

TEST(AppSessionTest, OpensLoadsAndTakesTheLogOver) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("rorur-appsession-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    Settings settings;
    // Turned on so that Logging() can be expected true after the load.
    settings.logServerReplies = true;
    MailBoxTable table;
    table[MailBoxTableAdd(table)].Name = u"Home";
    ASSERT_TRUE(SettingsSave(dir, settings, table, {}, false));
    // Stands for the log of an earlier run, which has to be gone after Load.
    std::ofstream(dir / kLogFileName) << "the last run\n";

    FakeHost host;
    AppState app;
    AppSession session(app, host.Jobs());
    std::u16string error;
    EXPECT_FALSE(session.Load(error));  // not opened: nothing is read
    ASSERT_EQ(session.Open({"--profile-dir", dir.string()}), AppSession::OpenResult::Opened);
    ASSERT_TRUE(session.Load(error)) << std::string(error.begin(), error.end());
    // The two fixed boxes, Savebox and Outbox, plus the account Home.
    EXPECT_EQ(app.table.Count(), 3);
    EXPECT_EQ(session.Status().LogFile(), dir / kLogFileName);
    EXPECT_TRUE(session.Status().Logging());
    EXPECT_FALSE(std::filesystem::exists(dir / kLogFileName));  // the log of the last run went

    // A second session on the same profile finds it locked and reads nothing.
    FakeHost otherHost;
    AppState other;
    AppSession second(other, otherHost.Jobs());
    EXPECT_EQ(second.Open({"--profile-dir", dir.string()}), AppSession::OpenResult::Locked);
    EXPECT_EQ(second.ProgramFolder(), dir);
    EXPECT_FALSE(second.Load(error));
    // Still empty, so the refused session put nothing into its state.
    EXPECT_TRUE(other.programFolder.empty());
    std::filesystem::remove_all(dir);
}

// Two profiles that keep their mail in one DataFileDir: the second program
// is refused before it reads a mailbox file, with the folder named; a
// profile whose data folder is its own program folder takes no second lock.
TEST(AppSessionTest, ADataFolderSharedByTwoProfilesIsLockedByTheFirst) {
    const std::filesystem::path base =
        std::filesystem::temp_directory_path() / ("rorur-datalock-" + std::to_string(::getpid()));
    std::filesystem::remove_all(base);
    const std::filesystem::path data = base / "mail";
    std::filesystem::create_directories(data);
    // Writes a profile folder whose settings point to the given data folder. It uses EXPECT_TRUE
    // because gtest's ASSERT macros need a function that returns void.
    auto profile = [&base](const std::string& name, const std::filesystem::path& dataFolder) {
        const std::filesystem::path dir = base / name;
        std::filesystem::create_directories(dir);
        Settings settings;
        settings.DataFileDir = StrToWide(dataFolder.string());
        MailBoxTable table;
        table[MailBoxTableAdd(table)].Name = u"Home";
        EXPECT_TRUE(SettingsSave(dir, settings, table, {}, false));
        return dir;
    };
    const std::filesystem::path first = profile("first", data), second = profile("second", data);
    // The data folder is the profile folder itself, so a second lock on it would clash with the
    // session's own.
    const std::filesystem::path own = profile("own", base / "own");

    FakeHost host;
    AppState app, other, third;
    // All three live to the end of the test, so the first keeps its lock on the data folder while
    // the others try.
    AppSession running(app, host.Jobs()), refused(other, host.Jobs()), alone(third, host.Jobs());
    std::u16string error;
    ASSERT_EQ(running.Open({"--profile-dir", first.string()}), AppSession::OpenResult::Opened);
    ASSERT_TRUE(running.Load(error));
    EXPECT_TRUE(std::filesystem::exists(data / kLockFileName));
    // Opening works because the program folders differ. The clash shows only in Load, once the
    // settings have named the shared folder.
    ASSERT_EQ(refused.Open({"--profile-dir", second.string()}), AppSession::OpenResult::Opened);
    EXPECT_FALSE(refused.Load(error));
    // rfind from position 0 finds the text only at the very start, so this tests the beginning of
    // the message and leaves the rest open.
    EXPECT_EQ(error.rfind(u"Rorur is already running with the data folder " + StrToWide(data.string()), 0), 0u)
        << StrToNarrow(error);
    EXPECT_TRUE(other.programFolder.empty()) << "nothing was read";
    ASSERT_EQ(alone.Open({"--profile-dir", own.string()}), AppSession::OpenResult::Opened);
    EXPECT_TRUE(alone.Load(error));
    std::filesystem::remove_all(base);
}

// Hiding needs three things together: StartHide, ShowTrayIcon and a tray that is there. Each false
// case below takes away exactly one.
TEST(AppSessionTest, StartsHiddenOnlyWithATrayIcon) {
    Settings s;
    s.StartHide = true;
    s.ShowTrayIcon = true;
    EXPECT_TRUE(StartsHidden(s, true));
    EXPECT_FALSE(StartsHidden(s, false));  // no tray to bring it back: shown
    s.ShowTrayIcon = false;
    EXPECT_FALSE(StartsHidden(s, true));
    s.ShowTrayIcon = true;
    s.StartHide = false;
    EXPECT_FALSE(StartsHidden(s, true));
}

}  // namespace
}  // namespace rorur
