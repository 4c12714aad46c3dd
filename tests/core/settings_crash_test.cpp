/*
 * Checks that a save leaves profile and backup readable by their owner alone, and that a save cut
 * off by SIGKILL leaves a whole profile, old or new. Both tests watch the rewrite through the step
 * hook, whose functions take no arguments and therefore share their data through globals that must
 * be set before the hook is installed. The crash test forks a child to do the saving, waits for
 * its end and then loads the profile in the parent.
 */
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>

#include "core/settings_fixture.h"

namespace rorur {
namespace {

using namespace testing_settings;

// ---- permissions and crashes -----------------------------------------------------

fs::path g_backupToCheck;
// 0 means no backup seen yet. Just the first mode is kept, so a backup created too open and
// narrowed at a later step still fails the test.
mode_t g_backupMode = 0;
void RecordBackupMode() {
    if (g_backupMode == 0 && fs::exists(g_backupToCheck)) g_backupMode = ModeOf(g_backupToCheck);
}

TEST_F(SettingsIoTest, ProfileAndBackupArePrivate) {
    WriteIni("[GENERAL]\r\n");
    ::chmod(Ini().c_str(), 0644);
    g_backupToCheck = BackupPath(Ini());
    g_backupMode = 0;
    SafeFileSetStepHook(RecordBackupMode);
    settings_.startPassword = u"x";
    ASSERT_TRUE(Save(false));
    // The hook outlives the test, so it is taken out before the next save.
    SafeFileSetStepHook(nullptr);
    EXPECT_EQ(g_backupMode, 0600u);
    EXPECT_EQ(ModeOf(Ini()), 0600u);
    fs::remove(Ini());
    ASSERT_TRUE(Save(false));
    EXPECT_EQ(ModeOf(Ini()), 0600u) << "a new profile too";
}

int g_stepsLeft = 0;
// A count of 1 kills at the first step. If the save has fewer steps than the count, the child
// finishes normally.
void KillAtStep() {
    if (--g_stepsLeft == 0) ::raise(SIGKILL);
}

// Saves `next` in a child that is killed at the given step of the rewrite
// (0: at a random moment of repeated saves).
void SaveInKilledChild(const fs::path& dir, const Settings& next, const MailBoxTable& table, int step,
                       int delayMicros) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child ends by signal or _exit and so does not return into the test runner.
    if (pid == 0) {
        if (step > 0) {
            g_stepsLeft = step;
            SafeFileSetStepHook(KillAtStep);
            SettingsSave(dir, next, table, {}, false, nullptr);
        } else {
            for (;;) SettingsSave(dir, next, table, {}, false, nullptr);
        }
        ::_exit(0);
    }
    if (step == 0) {
        ::usleep(static_cast<useconds_t>(delayMicros));
        ::kill(pid, SIGKILL);
    }
    // The child must be gone before the parent reads the folder.
    int status = 0;
    ::waitpid(pid, &status, 0);
}

TEST_F(SettingsIoTest, KilledSaveLeavesOldOrNewProfileComplete) {
    Settings a;
    a.FontName = std::u16string(3000, u'a');  // long enough for writes to take a while
    a.FontSize = 1;
    Settings b;
    b.FontName = std::u16string(5000, u'b');
    b.FontSize = 2;
    MailBoxTable table;
    table[MailBoxTableAdd(table)] = FullAccount();
    ASSERT_TRUE(SettingsSave(dir_, a, table, {}, false, nullptr));

    std::mt19937 random(12345);
    for (int round = 0; round < 60; ++round) {
        // Rounds 0 to 9 kill at steps 1 to 10, the later ones after 0 to 2999 microseconds.
        const bool stepped = round < 10;
        const Settings& next = round % 2 ? a : b;
        SaveInKilledChild(dir_, next, table, stepped ? round + 1 : 0, stepped ? 0 : static_cast<int>(random() % 3000));
        Settings got;
        MailBoxTable gotTable;
        RasInfoList ras;
        ASSERT_TRUE(SettingsLoad(dir_, got, gotTable, ras, nullptr).ok);
        // Both sides are cut to 254 characters. FontSize still tells a from b, so a mix of the two
        // fails.
        got.FontName.resize(std::min<std::size_t>(got.FontName.size(), 254));
        Settings wantA = a, wantB = b;
        wantA.FontName.resize(254);
        wantB.FontName.resize(254);
        ASSERT_TRUE(got == wantA || got == wantB) << "round " << round;
        ASSERT_EQ(gotTable.Count(), 3) << "round " << round;
        // These saves leave out the mailbox files, so LastNo and LastMessageId were not stored.
        ExpectSameAccount(gotTable[2], [] {
            MailBox m = FullAccount();
            m.LastMessageId = "";
            m.LastNo = 0;
            return m;
        }());
        ASSERT_FALSE(fs::exists(BackupPath(Ini())));
        ASSERT_EQ(ModeOf(Ini()), 0600u);
    }
}

}  // namespace
}  // namespace rorur
