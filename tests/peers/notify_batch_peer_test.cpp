// The batch program's --notify end to end: a check that finds new mail on
// Dovecot leaves a desktop notification (the dbusmock notification service
// on a private session bus); one that finds none leaves nothing.
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

#include "text/utf8.h"

#include "store/mail_list.h"

#include "core/settings_io.h"

#include "desktop_bus/private_bus.h"
#include "peers/peer_test_util.h"
#include "peers/peers_env.h"

namespace rorur::peers {
namespace {

using testing_support::PrivateBus;

class NotifyBatchPeer : public testing::Test {
protected:
    void SetUp() override {
        RORUR_REQUIRE_PEERS();
#ifndef RORUR_PROGRAM
        GTEST_SKIP() << "built without the desktop program";
#else
        std::string error;
        bus_ = PrivateBus::Start(error);
        ASSERT_TRUE(bus_) << error;
        callLog_ = bus_->Folder() / "notifications.log";
        ASSERT_GT(bus_->Spawn({testing_support::kSystemPython, "-m", "dbusmock", "--template", "notification_daemon",
                               "-l", callLog_.string()}),
                  0);
        // Spawn only starts the process. Without this wait the batch program could send its
        // notification before the service owns the name.
        ASSERT_TRUE(bus_->WaitForName("org.freedesktop.Notifications")) << bus_->Logs();
        // Must be set before RunBatchProgram, whose child process inherits it.
        setenv("DBUS_SESSION_BUS_ADDRESS", bus_->Address().c_str(), 1);
        dir_ = bus_->Folder() / "profile";
        std::filesystem::create_directories(dir_);
        const PeersEnv& env = *PeersEnv::Get();
        Settings settings;
        settings.dialAtCheck = false;
        MailBoxTable table;
        MailBox& box = table[MailBoxTableAdd(table)];
        box.Name = u"Alice";
        box.Server = W(env.Host());
        box.Port = env.Port("POP3_PORT");
        box.User = u"alice";
        box.Pass = W(env.Password("alice"));
        ASSERT_TRUE(SettingsSave(dir_, settings, table, {}, false));
#endif
    }
    // Also runs after a skipped SetUp; removing a variable that is not set does no harm.
    void TearDown() override { unsetenv("DBUS_SESSION_BUS_ADDRESS"); }

    std::unique_ptr<PrivateBus> bus_;
    std::filesystem::path callLog_;
    std::filesystem::path dir_;
};

TEST_F(NotifyBatchPeer, NewMailLeavesANotificationAndNoneLeavesNothing) {
#ifdef RORUR_PROGRAM
    ClearMailbox("alice");
    // Two mails, so that the text must hold a real count: "2 new messages".
    ASSERT_TRUE(DeliverMessage("alice", MakeMessage("first", "x")));
    ASSERT_TRUE(DeliverMessage("alice", MakeMessage("second", "y")));
    ASSERT_EQ(RunBatchProgram(dir_, "check-all --notify"), 0) << ReadFile(dir_ / "stderr.txt");
    std::string calls = ReadFile(callLog_);
    EXPECT_NE(calls.find("Notify \"Rorur\" 0 \"org.rorur.Rorur\""), std::string::npos) << calls;
    EXPECT_NE(calls.find("Alice: 2 new messages"), std::string::npos) << calls;

    // Nothing new since: no second notification.
    const std::size_t before = calls.size();
    // The mails are still in the mailbox; the same profile has to tell the program that they are
    // already known.
    ASSERT_EQ(RunBatchProgram(dir_, "check-all --notify"), 0) << ReadFile(dir_ / "stderr.txt");
    calls = ReadFile(callLog_);
    // The search begins where the log ended after the first run, since that run's Notify call
    // would match otherwise.
    EXPECT_EQ(calls.find(" Notify ", before), std::string::npos) << calls;
#endif
}

}  // namespace
}  // namespace rorur::peers
