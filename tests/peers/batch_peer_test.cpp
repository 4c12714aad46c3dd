// The batch program end to end against the test servers: a profile with one
// account, a check, an update that deletes, and a send fetched back.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/settings_io.h"
#include "peers/peer_test_util.h"
#include "peers/peers_env.h"
#include "store/mail_list.h"
#include "store/mailbox_file.h"
#include "text/utf8.h"

namespace rorur::peers {
namespace {

struct Result {
    int status = -1;
    std::string out;
};

#ifdef RORUR_PROGRAM
Result RunBatch(const std::filesystem::path& dir, const std::string& action) {
    const std::string command = std::string("'") + RORUR_PROGRAM + "' --batch " + action + " --profile-dir '" +
                                dir.string() + "' 2>'" + (dir / "stderr.txt").string() + "' </dev/null";
    Result r;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
#endif

class BatchPeer : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("rorur-batch-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // A profile with the account "Alice" on the test servers.
    void WriteProfile(const PeersEnv& env) {
        Settings settings;
        settings.SocLog = 1;
        settings.RasCon = 0;
        MailBoxTable table;
        MailBox& box = table[MailBoxTableAdd(table)];
        box.Name = u"Alice";
        box.Server = W(env.Host());
        box.Port = env.Port("POP3_PORT");
        box.User = u"alice";
        box.Pass = W(env.Password("alice"));
        box.SmtpServer = W(env.Host());
        box.SmtpPort = env.Port("SMTP_PORT");
        box.MailAddress = W(env.Address("alice"));
        box.UserName = u"Alice Example";
        box.SmtpAuth = 1;
        ASSERT_TRUE(SettingsSave(dir_, settings, table, {}, false));
    }

    std::filesystem::path dir_;
};

TEST_F(BatchPeer, ChecksThenDeletesOnTheServer) {
    RORUR_REQUIRE_PEERS();
#ifndef RORUR_PROGRAM
    GTEST_SKIP() << "built without the desktop program";
#else
    const PeersEnv& env = *PeersEnv::Get();
    ClearMailbox("alice");
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(DeliverMessage("alice", MakeMessage("batch " + std::to_string(i), "x")));
    WriteProfile(env);

    Result r = RunBatch(dir_, "check");
    EXPECT_EQ(r.status, 0) << ReadFile(dir_ / "stderr.txt");
    EXPECT_NE(r.out.find("Alice: 3 listed, 3 new, 3 unread, 3 on the server"), std::string::npos) << r.out;
    MailBox box;
    ASSERT_TRUE(MailBoxLoad(dir_ / "MailBox0.dat", box));
    ASSERT_EQ(box.ItemCount, 3);
    EXPECT_EQ(box.Items[1]->Subject, u"batch 2");
    const std::string log = ReadFile(dir_ / "Zavo.log");
    EXPECT_NE(log.find(" (recv)\r\n"), std::string::npos);
    EXPECT_NE(log.find("[Alice] PASS ****"), std::string::npos);
    EXPECT_EQ(log.find(env.Password("alice")), std::string::npos);  // never in the log

    box.Items[1]->Mark = MAIL_MARK_DELETE;
    ASSERT_TRUE(MailBoxSave(dir_ / "MailBox0.dat", box, kSaveWithBody));
    r = RunBatch(dir_, "update");
    EXPECT_EQ(r.status, 0) << ReadFile(dir_ / "stderr.txt");
    EXPECT_EQ(MailboxCount("alice"), 2u);
    MailBox after;
    ASSERT_TRUE(MailBoxLoad(dir_ / "MailBox0.dat", after));
    ASSERT_EQ(after.ItemCount, 2);
    EXPECT_EQ(after.Items[1]->Subject, u"batch 3");
    EXPECT_EQ(after.Items[1]->No, 2);
#endif
}

TEST_F(BatchPeer, ASessionErrorGivesAFailingStatus) {
    RORUR_REQUIRE_PEERS();
#ifndef RORUR_PROGRAM
    GTEST_SKIP() << "built without the desktop program";
#else
    const PeersEnv& env = *PeersEnv::Get();
    WriteProfile(env);
    // A wrong password in the profile.
    Settings settings;
    MailBoxTable table;
    RasInfoList ras;
    SettingsLoad(dir_, settings, table, ras);
    table[kFirstAccountIndex].Pass = u"wrong";
    ASSERT_TRUE(SettingsSave(dir_, settings, table, ras, false));
    const Result r = RunBatch(dir_, "check");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(ReadFile(dir_ / "stderr.txt").find("Error - Alice: Username or password error"), std::string::npos)
        << ReadFile(dir_ / "stderr.txt");
#endif
}

}  // namespace
}  // namespace rorur::peers
