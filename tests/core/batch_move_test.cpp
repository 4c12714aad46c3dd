// The batch program's import and export: the Savebox or an account as the
// box, the summary, the saved list, and the exit statuses.
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "text/codepage.h"

#include "store/mailbox.h"
#include "store/mailbox_file.h"
#include "store/store_test_util.h"

#include "core/batch.h"

namespace rorur {
namespace {

namespace fs = std::filesystem;

// The batch program in a child (it takes the profile lock); its exit
// status, with what it printed in `printed`.
int RunBatch(const fs::path& dir, std::vector<std::string> args, std::string& printed) {
    const fs::path output = dir / "printed.txt";
    // Each run gets its own process, so its locks and global state end with it and the next run in
    // the same test can open the profile again.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Truncated on each run, so `printed` never holds output of the run before.
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        // The option comes first and the profile last, so the tests write only the command between
        // them.
        args.insert(args.begin(), {"--batch"});
        args.insert(args.end(), {"--profile-dir", (dir / "profile").string()});
        const int status = BatchMain(args);
        // _exit does not flush C++ streams, so text still buffered would be missing from the file.
        std::cout.flush();
        ::_exit(status);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    printed = test::ReadBytes(output);
    // A child ended by a signal gives -1, which matches none of the statuses the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class BatchMoveTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("rorur-batch-move-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "profile");
        // Three messages, of which the first and third share the Message-ID <1@x>. Only the first
        // has a Status line, and its R marks it as read.
        std::ofstream(dir / "in.mbox", std::ios::binary)
            << "From a x\nMessage-ID: <1@x>\nSubject: one\nStatus: RO\n\nbody 1\n\n"
               "From a x\nMessage-ID: <2@x>\nSubject: two\n\nbody 2\n\n"
               "From a x\nMessage-ID: <1@x>\nSubject: one again\n\nbody 1\n";
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(BatchMoveTest, ImportsIntoTheSaveboxAndExportsItAgain) {
    std::string printed;
    ASSERT_EQ(RunBatch(dir, {"import", "--from", (dir / "in.mbox").string()}, printed), 0) << printed;
    // <1@x> and <2@x> go in, and the third message counts as a duplicate by its ID although its
    // subject differs.
    EXPECT_EQ(printed, "2 imported, 1 duplicates skipped\n");
    MailBox savebox;
    ASSERT_TRUE(MailBoxLoad(dir / "profile" / "SaveBox.dat", savebox));
    ASSERT_EQ(savebox.Items.size(), 2u);
    // Taken from "Status: RO" of the first message.
    EXPECT_EQ(savebox.Items[0]->status, MailStatus::Read);

    ASSERT_EQ(RunBatch(dir, {"export", "--to", (dir / "out").string(), "--format", "maildir"}, printed), 0) << printed;
    EXPECT_EQ(printed, "2 exported\n");
    // Maildir keeps seen mail in cur and unseen mail in new, so the read message lands here and
    // the unread one in new.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out" / "cur"), {}), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out" / "new"), {}), 1);

    // The Maildir back into the Savebox: both known already.
    ASSERT_EQ(RunBatch(dir, {"import", "--from", (dir / "out").string()}, printed), 0) << printed;
    EXPECT_EQ(printed, "0 imported, 2 duplicates skipped\n");
}

TEST_F(BatchMoveTest, WrongCommandLinesAndSourcesExitWithTwo) {
    // Covers a missing source option, unknown formats, an export without a format, an option that
    // does not fit the command, a source that does not exist and an unknown account.
    const std::vector<std::vector<std::string>> wrong = {
        {"import"},
        {"import", "--from", (dir / "in.mbox").string(), "--format", "mbx"},
        {"export", "--to", (dir / "x").string()},
        {"export", "--to", (dir / "x").string(), "--format", "mh"},
        {"check", "--from", (dir / "in.mbox").string()},
        {"import", "--from", (dir / "missing").string()},
        {"import", "--from", (dir / "in.mbox").string(), "--account", "Nobody"},
    };
    for (const auto& args : wrong) {
        std::string printed;
        // Expects 2 exactly, so a crash, reported as -1, does not pass for a refused command line.
        EXPECT_EQ(RunBatch(dir, args, printed), 2) << args[0] << " " << args.back() << ": " << printed;
    }
    // An mbox file starts with a "From " line. This one starts with a header, so the import has to
    // refuse it.
    std::ofstream(dir / "damaged.mbox") << "Subject: not mbox\n\n";
    std::string printed;
    EXPECT_EQ(RunBatch(dir, {"import", "--from", (dir / "damaged.mbox").string()}, printed), 2);
    EXPECT_NE(printed.find("not an mbox file"), std::string::npos) << printed;
    // The profile began empty, so a missing Savebox file shows that none of the refused runs saved
    // anything.
    EXPECT_FALSE(fs::exists(dir / "profile" / "SaveBox.dat"));
}

}  // namespace
}  // namespace rorur
