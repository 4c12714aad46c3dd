/*
 * Checks loading and saving of the whole program state against real files in a temporary folder,
 * along with the instance lock, the core dump guard and leaving during a POP3 session. AppLoad
 * fills an AppState from the folder, a Cycle is set up over that state, and SaveAll writes it
 * back, so the tests that save keep this order. A FakeHost stands in for the user interface:
 * answerYes settles how a question is answered, and questions and status hold what would have been
 * shown.
 */
#include "core/app_files.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include "store/mail_list.h"
#include "store/mailbox_file.h"

#include "core/cycle.h"
#include "core/instance_lock.h"
#include "core/process_guard.h"
#include "core/settings_io.h"

#include "fake_servers.h"

namespace rorur {
namespace {

using testing_support::FakeHost;
using testing_support::FakeMailbox;
using testing_support::FakePop3Server;

// Each test gets a fresh fixture, so no folder, answer or recorded question carries over to the
// next.
class AppFilesTest : public testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep runs side by side out of each other's files.
        dir_ = std::filesystem::temp_directory_path() / ("rorur-appfiles-" + std::to_string(::getpid()) + "-" +
                                                         testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a broken-off run left. The folder is not made here, so AppLoad meets a true
        // first start; the lock test does not call AppLoad and makes the folder itself.
        std::filesystem::remove_all(dir_);
        folders_.profileDir = dir_;
        // Answers null for every variable, so the environment of the machine running the tests has
        // no influence.
        folders_.getenv = [](const char*) -> const char* { return nullptr; };
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
    FolderInputs folders_;
    FakeHost host_;
};

TEST_F(AppFilesTest, FirstStartThenEverythingSavedAndLoadedBack) {
    AppState app;
    std::u16string error;
    ASSERT_TRUE(AppLoad(app, folders_, error));
    EXPECT_TRUE(app.firstStart);
    // The account sits right after the fixed boxes, so its index plus one is the count.
    EXPECT_EQ(app.table.Count(), kFirstAccountIndex + 1);  // an empty account is made
    EXPECT_EQ(app.table.Savebox().Name, u"[Savebox]");
    EXPECT_EQ(app.table.Outbox().Name, u"[Outbox]");

    MailBox& account = app.table[kFirstAccountIndex];
    account.Name = u"Home";
    auto kept = std::make_shared<MailItem>();
    kept->Subject = u"kept";
    kept->Body = u"text";
    MailBoxAppend(app.table.Savebox(), kept);
    // A copy with another subject, so that a mail saved to the wrong box's file would show up
    // below.
    auto received = std::make_shared<MailItem>(*kept);
    received->Subject = u"received";
    MailBoxAppend(account, received);
    app.addressBook.entries.push_back({u"ann@example.com", u""});

    StatusLog status([](int, std::u16string_view) {}, dir_ / "Zavo.log");
    Cycle cycle(app, host_.Jobs(), status);
    ASSERT_TRUE(SaveAll(app, cycle, host_.Jobs()));
    for (const char* file : {"Zavo.ini", "SaveBox.dat", "SendBox.dat", "Address.lst", "MailBox0.dat"})
        EXPECT_TRUE(std::filesystem::exists(dir_ / file)) << file;

    // A second, empty state: whatever it holds after AppLoad can have come only from the files.
    AppState again;
    ASSERT_TRUE(AppLoad(again, folders_, error));
    EXPECT_FALSE(again.firstStart);
    ASSERT_EQ(again.table.Count(), kFirstAccountIndex + 1);
    EXPECT_EQ(again.table[kFirstAccountIndex].Name, u"Home");
    ASSERT_EQ(again.table[kFirstAccountIndex].Items.size(), 1u);
    EXPECT_EQ(again.table[kFirstAccountIndex].Items[0]->Subject, u"received");
    ASSERT_EQ(again.table.Savebox().Items.size(), 1u);
    EXPECT_EQ(again.table.Savebox().Items[0]->Subject, u"kept");
    EXPECT_EQ(again.addressBook.entries, (std::vector<AddressEntry>{{u"ann@example.com", u""}}));
}

TEST_F(AppFilesTest, AFailedSaveAsksAndNoKeepsRunning) {
    AppState app;
    std::u16string error;
    ASSERT_TRUE(AppLoad(app, folders_, error));
    // A data folder that is a file: nothing can be written into it.
    app.dataFolder = dir_ / "not-a-folder";
    // One byte makes it a regular file, so no path below it can be created.
    std::ofstream(app.dataFolder) << "x";
    StatusLog status([](int, std::u16string_view) {}, dir_ / "Zavo.log");
    Cycle cycle(app, host_.Jobs(), status);
    host_.answerYes = false;
    // False means the user said No and the program should keep running. The exact list also shows
    // that only one question was asked.
    EXPECT_FALSE(SaveAll(app, cycle, host_.Jobs()));
    EXPECT_EQ(host_.questions, (std::vector<std::u16string>{u"Error: Save File error \nContinue?"}));
    host_.answerYes = true;
    host_.questions.clear();
    EXPECT_TRUE(SaveAll(app, cycle, host_.Jobs()));  // Yes: go on and exit
    // Checks only that something was asked, as going on after Yes may lead to more than one
    // question.
    EXPECT_FALSE(host_.questions.empty());
}

TEST_F(AppFilesTest, AProfileThatCannotBeWrittenIsASaveError) {
    AppState app;
    std::u16string error;
    ASSERT_TRUE(AppLoad(app, folders_, error));
    // Cleared first so that create_directory can take the name. The data folder stays as AppLoad
    // set it, so here the settings file is the obstacle.
    std::filesystem::remove(dir_ / "Zavo.ini");
    std::filesystem::create_directory(dir_ / "Zavo.ini");  // unwritable, also for root
    StatusLog status([](int, std::u16string_view) {}, dir_ / "Zavo.log");
    Cycle cycle(app, host_.Jobs(), status);
    host_.answerYes = false;
    EXPECT_FALSE(SaveAll(app, cycle, host_.Jobs()));
    EXPECT_EQ(host_.questions, (std::vector<std::u16string>{u"Error: Save File error \nContinue?"}));
}

TEST_F(AppFilesTest, AnUnwritableFolderIsNotTakenForARunningProgram) {
    std::filesystem::create_directories(dir_);
    InstanceLock running;
    // This object stays in scope and holds the lock while the second tries. Both are in one
    // process, so the lock has to refuse a second holder there too.
    ASSERT_TRUE(running.Acquire(dir_));
    InstanceLock second;
    EXPECT_FALSE(second.Acquire(dir_));
    EXPECT_FALSE(second.Unwritable()) << "another program holds it";
    const std::filesystem::path other = dir_ / "read-only";
    // A directory with the lock file's name is in the way, so opening a file there for writing
    // fails.
    std::filesystem::create_directories(other / ".Zavo.lock");  // no lock file can be made there, even by root
    InstanceLock third;
    EXPECT_FALSE(third.Acquire(other));
    EXPECT_TRUE(third.Unwritable());
}

TEST(ProcessGuard, NoCoreDumpUnlessAllowed) {
    for (const bool allowed : {false, true}) {
        // The dumpable flag belongs to the whole process, so each case runs in a child and leaves
        // the test program as it was.
        const pid_t pid = ::fork();
        // The child exits with 0 when the flag is as expected, 1 if allowed and 0 if not. _exit
        // leaves without running the exit handlers it inherited from the test program.
        if (pid == 0) {
            if (allowed) ::setenv(kAllowCoreDumpVariable, "1", 1);
            ProcessGuardSecrets();
            ::_exit(::prctl(PR_GET_DUMPABLE) == (allowed ? 1 : 0) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child ended by a signal fails as well, since WIFEXITED is then false.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "allowed " << allowed;
    }
}

TEST_F(AppFilesTest, ExitDuringASessionSendsRsetAndQuit) {
    AppState app;
    std::u16string error;
    ASSERT_TRUE(AppLoad(app, folders_, error));
    MailBox& account = app.table[kFirstAccountIndex];
    account.Name = u"Home";
    account.Server = u"pop.example.com";
    account.User = u"joe";
    account.Pass = u"pw";
    app.settings.dialAtCheck = false;
    FakeMailbox mailbox;
    mailbox.messages = {"Subject: a\r\n\r\nx"};
    FakePop3Server server(mailbox);
    StatusLog status([this](StatusPart part, std::u16string_view t) { host_.status[part] = std::u16string(t); },
                     dir_ / "Zavo.log");
    Cycle cycle(app, host_.Jobs(), status);
    // Hands the cycle a connection to the fake server, so no network is used.
    cycle.SetConnector([&server](int, Protocol, const std::optional<std::u16string>&, int, std::u16string&) {
        return server.Accept();
    });
    cycle.CheckAccount();
    // Server and cycle run in one thread and take turns: the server answers, then the cycle reads.
    // Three rounds leave the session open, as asserted next.
    for (int i = 0; i < 3; ++i) {
        server.Serve();
        cycle.OnSocketReady();
    }
    ASSERT_TRUE(cycle.SessionOpen());
    const std::u16string shownBefore = host_.status[STATUS_SESSION];
    ASSERT_TRUE(SaveAll(app, cycle, host_.Jobs()));
    // One more turn lets the server read what SaveAll sent on the way out.
    server.Serve();
    // Has to stop the test here, as size() - 2 would wrap around with fewer than two commands.
    ASSERT_GE(server.commands.size(), 2u);
    EXPECT_EQ(server.commands[server.commands.size() - 2], "RSET");
    EXPECT_EQ(server.commands.back(), "QUIT");
    EXPECT_EQ(host_.status[STATUS_SESSION], shownBefore);  // neither shown nor logged
    EXPECT_FALSE(cycle.SessionOpen());
}

}  // namespace
}  // namespace rorur
