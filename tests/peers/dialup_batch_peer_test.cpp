// The batch program's check-all end to end with dial-up: two accounts on two
// NetworkManager profiles (the dbusmock NetworkManager on a private system
// bus) and the real Dovecot behind them.
#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <sys/wait.h>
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

#ifdef RORUR_PROGRAM
// Returns the output without trailing line breaks, so it can be compared directly with values such
// as "2". A command that fails gets its wait status appended to the text, which makes such a
// comparison fail and shows the reason in the test's message.
std::string RunCommand(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 4096> buffer{};
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += "\n[exit status " + std::to_string(status) + "]";
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// RORUR_NM_MOCK has to be a string literal, since it is joined to its neighbours at compile time.
// The arguments pass through the shell, so a profile name with a space needs its own quotes, as in
// 'Office VPN'.
std::string Mock(const std::string& args) {
    return RunCommand(std::string(testing_support::kSystemPython) + " " RORUR_NM_MOCK " " + args);
}

#endif

// The dbusmock NetworkManager on a private system bus, with one device.
class DialUpBatchPeer : public testing::Test {
protected:
    void SetUp() override {
        // A skip or a failed ASSERT in SetUp keeps the test body from running. The bodies below
        // can therefore use the servers and bus_ without checking them again.
        RORUR_REQUIRE_PEERS();
#ifndef RORUR_PROGRAM
        GTEST_SKIP() << "built without the desktop program";
#else
        std::string error;
        bus_ = PrivateBus::Start(error);
        ASSERT_TRUE(bus_) << error;
        ASSERT_TRUE(bus_->StartMock("networkmanager", "org.freedesktop.NetworkManager")) << bus_->Logs();
        // Child processes inherit this variable, so both the mock script and the batch program
        // talk to the private bus and not to the machine's own. It must be set before the first
        // Mock call.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", bus_->Address().c_str(), 1);
        Mock("add-device");
#endif
    }
    // Runs after a skipped SetUp too, where removing an unset variable does nothing. Later tests
    // in this process must not inherit the address of a bus that has ended.
    void TearDown() override { unsetenv("DBUS_SYSTEM_BUS_ADDRESS"); }

    std::unique_ptr<PrivateBus> bus_;
};

TEST_F(DialUpBatchPeer, CheckAllDialsEachAccountsProfileAndHangsUp) {
#ifdef RORUR_PROGRAM
    const PeersEnv& env = *PeersEnv::Get();
    Mock("add-profile 'Office VPN' vpn");
    Mock("add-profile 'Mobile' gsm");
    Mock("global-state 20");  // nothing connected

    ClearMailbox("alice");
    ClearMailbox("bob");
    ASSERT_TRUE(DeliverMessage("alice", MakeMessage("over the VPN", "x")));
    ASSERT_TRUE(DeliverMessage("bob", MakeMessage("over the mobile link", "y")));

    const auto dir = bus_->Folder() / "profile";
    std::filesystem::create_directories(dir);
    Settings settings;
    settings.dialAtCheck = true;
    settings.logServerReplies = true;
    settings.RasWaitSec = 1;
    settings.RasCheckEndDisCon = true;
    MailBoxTable table;
    const std::pair<const char*, const char16_t*> accounts[] = {{"alice", u"Office VPN"}, {"bob", u"Mobile"}};
    for (const auto& [user, entry] : accounts) {
        MailBox& box = table[MailBoxTableAdd(table)];
        box.Name = W(user);
        box.Server = W(env.Host());
        box.Port = env.Port("POP3_PORT");
        box.User = W(user);
        box.Pass = W(env.Password(user));
        box.connectMode = ConnectMode::DialUp;
        // Names the NetworkManager profile to dial, so it has to match the name given to
        // add-profile above.
        box.RasEntry = entry;
        box.redialForAccount = true;  // the second account's link replaces the first
    }
    RasInfoList rasInfo = {{u"Office VPN", u"", u"", 0}, {u"Mobile", u"", u"", 0}};
    ASSERT_TRUE(SettingsSave(dir, settings, table, rasInfo, false));

    // The whole run happens inside this call, both dials included, so the mock's call counts are
    // read only once it is over.
    const int status = RunBatchProgram(dir, "check-all");
    const std::string out = ReadFile(dir / "stdout.txt");
    const std::string log = ReadFile(dir / "stderr.txt");
    EXPECT_EQ(status, 0) << out << log;
    EXPECT_NE(out.find("alice: 1 listed"), std::string::npos) << out << log;
    EXPECT_NE(out.find("bob: 1 listed"), std::string::npos) << out << log;
    const std::string sessionLog = ReadFile(dir / "Zavo.log");
    EXPECT_NE(sessionLog.find("Starting Dial-up"), std::string::npos) << sessionLog;
    EXPECT_NE(sessionLog.find("Dial-up connected"), std::string::npos) << sessionLog;
    // Each profile brought up once; ours taken down again (the first before
    // the second dial, the second at the end of the run); nothing left up.
    EXPECT_EQ(Mock("calls ActivateConnection"), "2");
    EXPECT_EQ(Mock("calls DeactivateConnection"), "2");
    // This goes beyond the counts: two deactivations could also have hit the same link, but then
    // one path would still be listed.
    EXPECT_EQ(Mock("active-paths"), "");
#endif
}

TEST_F(DialUpBatchPeer, ACheckWaitsForALinkThatComesUpLater) {
#ifdef RORUR_PROGRAM
    const PeersEnv& env = *PeersEnv::Get();
    Mock("add-profile 'Office VPN' vpn");
    Mock("global-state 20");
    Mock("activation-pending");  // the link stays activating until the test brings it up

    ClearMailbox("alice");
    ASSERT_TRUE(DeliverMessage("alice", MakeMessage("after the dial", "x")));
    const auto dir = bus_->Folder() / "profile";
    std::filesystem::create_directories(dir);
    Settings settings;
    settings.dialAtCheck = true;
    MailBoxTable table;
    MailBox& box = table[MailBoxTableAdd(table)];
    box.Name = u"alice";
    box.Server = W(env.Host());
    box.Port = env.Port("POP3_PORT");
    box.User = u"alice";
    box.Pass = W(env.Password("alice"));
    box.connectMode = ConnectMode::DialUp;
    box.RasEntry = u"Office VPN";
    RasInfoList rasInfo = {{u"Office VPN", u"", u"", 0}};
    ASSERT_TRUE(SettingsSave(dir, settings, table, rasInfo, false));

    // The time limit ends a program that never notices the link, which would otherwise leave the
    // read loop below waiting forever. Its status is then not 0, and the test fails. Both output
    // streams go into the one pipe.
    const std::string command = std::string("timeout 60 '") + RORUR_PROGRAM + "' --batch check --profile-dir '" +
                                dir.string() + "' 2>&1 </dev/null";
    // Started with popen and not through RunBatchProgram, because the test has to act while the
    // program is still waiting for its link.
    FILE* batch = ::popen(command.c_str(), "r");
    ASSERT_TRUE(batch);
    std::string active;
    // Polls until the program has asked for the connection: up to 200 tries with 50 ms between
    // them, so at least 10 seconds. The path that comes back is needed to address the link in the
    // next step.
    for (int i = 0; i < 200 && active.empty(); ++i) {
        active = Mock("active-paths");
        if (active.empty()) ::usleep(50 * 1000);
    }
    ASSERT_FALSE(active.empty());
    Mock("active-state " + active + " 2 0");  // the link is up
    std::string out;
    std::array<char, 4096> buffer{};
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), batch)) > 0) out.append(buffer.data(), n);
    // The output is read to its end first, and that end comes only after the link was brought up
    // above. Reading before that step would block both sides.
    const int status = ::pclose(batch);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_NE(out.find("alice: 1 listed"), std::string::npos) << out;
#endif
}

}  // namespace
}  // namespace rorur::peers
