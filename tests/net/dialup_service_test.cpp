// The NetworkManager dial-up service against python3-dbusmock's
// NetworkManager template on a private bus standing in for the system bus.
#include "net/dialup_service.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>

#include "desktop_bus/nm_mock.h"
#include "desktop_bus/private_bus.h"

namespace rorur {
namespace {

using testing_support::PrivateBus;

class DialUpServiceTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        bus_ = PrivateBus::Start(error);
        ASSERT_TRUE(bus_) << error;
        // The service runs inside this process, so the variable is set here, before a test makes
        // one. The helper that Mock starts inherits it as well.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", bus_->Address().c_str(), 1);
    }
    void TearDown() override { unsetenv("DBUS_SYSTEM_BUS_ADDRESS"); }

    void StartNetworkManager() {
        // A failed ASSERT leaves this helper only, not the test that called it.
        ASSERT_TRUE(bus_->StartMock("networkmanager", "org.freedesktop.NetworkManager")) << bus_->Logs();
        Mock("add-device");
    }

    // Runs the mock helper; its output without the final newline.
    std::string Mock(const std::string& args) {
        bool ok = false;
        std::string out = testing_support::NmMock(args, &ok);
        EXPECT_TRUE(ok) << args;
        return out;
    }

    // Waits for the bus descriptor and reads the progress, until `want` arrives.
    std::vector<DialProgress> WaitFor(DialUpService& service, DialEvent want) {
        // Collects the progress of all rounds, at most 200 with up to 50 ms of polling, about ten
        // seconds. On a timeout it returns what it has without `want`, which is why callers check
        // the last event too.
        std::vector<DialProgress> all;
        for (int i = 0; i < 200; ++i) {
            // Process comes before the poll: an event that was already read from the bus would not
            // make the descriptor readable again.
            for (const DialProgress& p : service.Process()) all.push_back(p);
            for (const DialProgress& p : all)
                if (p.event == want) return all;
            pollfd fd{service.Fd(), POLLIN, 0};
            if (fd.fd >= 0) poll(&fd, 1, 50);
        }
        return all;
    }

    std::unique_ptr<PrivateBus> bus_;
};

TEST_F(DialUpServiceTest, WithoutNetworkManagerEverythingIsReachable) {
    auto service = MakeNetworkManagerDialUp();
    EXPECT_FALSE(service->Present());
    EXPECT_TRUE(service->ListEntries().empty());
    EXPECT_TRUE(service->AnyConnected());
    std::u16string error;
    EXPECT_FALSE(service->Dial(u"Office VPN", {}, error));
    EXPECT_FALSE(service->Holding());
    EXPECT_EQ(service->Fd(), -1);
}

TEST_F(DialUpServiceTest, ListsTheProfilesAndTheConnectivity) {
    StartNetworkManager();
    Mock("add-profile 'Office VPN' vpn");
    Mock("add-profile 'Mobile' gsm");
    auto service = MakeNetworkManagerDialUp();
    EXPECT_TRUE(service->Present());
    EXPECT_EQ(service->ListEntries(), (std::vector<std::u16string>{u"Office VPN", u"Mobile"}));
    // The same service object is asked before and after the change, so an answer remembered from
    // the first call would fail.
    Mock("global-state 20");
    EXPECT_FALSE(service->AnyConnected());
    Mock("global-state 70");
    EXPECT_TRUE(service->AnyConnected());
}

TEST_F(DialUpServiceTest, DialsTheNamedProfileAndHangsUpOnlyItsOwnLink) {
    StartNetworkManager();
    const std::string other = Mock("add-profile 'Home Wi-Fi' 802-11-wireless");
    Mock("add-profile 'Office VPN' vpn");
    auto elsewhere = MakeNetworkManagerDialUp();  // another program's link
    std::u16string error;
    ASSERT_TRUE(elsewhere->Dial(u"Home Wi-Fi", {}, error));

    auto service = MakeNetworkManagerDialUp();
    ASSERT_TRUE(service->Dial(u"Office VPN", {}, error)) << std::string(error.begin(), error.end());
    EXPECT_TRUE(service->Holding());
    const auto progress = WaitFor(*service, DialEvent::Connected);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().event, DialEvent::Connected);
    EXPECT_EQ(Mock("active-paths").find('\n') != std::string::npos, true);  // two links up

    service->HangUp();
    EXPECT_FALSE(service->Holding());
    const std::string left = Mock("active-paths");
    EXPECT_EQ(left.find('\n'), std::string::npos) << left;  // the other link stays
    EXPECT_FALSE(left.empty());
}

TEST_F(DialUpServiceTest, AnUnknownProfileIsNoDialUpSetting) {
    StartNetworkManager();
    auto service = MakeNetworkManagerDialUp();
    std::u16string error;
    EXPECT_FALSE(service->Dial(u"Nowhere", {}, error));
    EXPECT_EQ(error, u"No dial-up setting available");
}

TEST_F(DialUpServiceTest, AFailedActivationAndALaterDropAreReported) {
    StartNetworkManager();
    Mock("add-profile 'Office VPN' vpn");
    Mock("activation-pending");
    auto service = MakeNetworkManagerDialUp();
    std::u16string error;
    ASSERT_TRUE(service->Dial(u"Office VPN", {}, error));
    auto progress = WaitFor(*service, DialEvent::OpeningPort);
    ASSERT_FALSE(progress.empty());
    const std::string active = Mock("active-paths");
    // The steps of the device and of the VPN while the link comes up.
    for (const auto& [step, event] : {std::pair{"device-state 50", DialEvent::ConnectingDevice},
                                      std::pair{"device-state 60", DialEvent::VerifyingUser},
                                      std::pair{"device-state 70", DialEvent::OpeningPort},  // stands for: no event
                                      std::pair{"vpn-state ACTIVE 2", DialEvent::VerifyingUser},
                                      std::pair{"vpn-state ACTIVE 3", DialEvent::ConnectingDevice}}) {
        std::string command = step;
        if (const auto at = command.find("ACTIVE"); at != std::string::npos) command.replace(at, 6, active);
        Mock(command);
        if (event == DialEvent::OpeningPort) continue;
        progress = WaitFor(*service, event);
        ASSERT_EQ(progress.size(), 1u) << step;  // and nothing for the step before
        EXPECT_EQ(progress.back().event, event) << step;
    }
    Mock("active-state " + active + " 4 10");  // deactivated: login failed
    progress = WaitFor(*service, DialEvent::Failed);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().event, DialEvent::Failed);
    EXPECT_EQ(progress.back().error, u"Login failed");
    EXPECT_FALSE(service->Holding());

    // Up, then dropped by the network.
    ASSERT_TRUE(service->Dial(u"Office VPN", {}, error));
    const std::string second = Mock("active-paths");
    const std::string path = second.substr(second.rfind('\n') + 1);
    Mock("active-state " + path + " 2 0");
    WaitFor(*service, DialEvent::Connected);
    Mock("active-state " + path + " 4 4");
    progress = WaitFor(*service, DialEvent::Disconnected);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().event, DialEvent::Disconnected);
}

// The entry's user and password go to NetworkManager through a secret agent
// registered for the dial, in the keys of the setting it asks for.
struct AgentCase {
    const char* name;
    const char* type;     // the profile's connection.type
    const char* setting;  // the setting whose secrets its activation needs
    const char* answer;   // what NetworkManager receives
};

class DialUpAgentTest : public DialUpServiceTest, public testing::WithParamInterface<AgentCase> {
protected:
    // The mock's records of its secret requests, one JSON a line.
    std::string Requests() { return Mock("secret-requests"); }
};

TEST_P(DialUpAgentTest, TheEntrysUserAndPasswordArrive) {
    const AgentCase& c = GetParam();
    StartNetworkManager();
    Mock("secret-agents");
    Mock(std::string("add-profile Link ") + c.type + " " + c.setting);  // secrets not saved
    auto service = MakeNetworkManagerDialUp();
    std::u16string error;
    ASSERT_TRUE(service->Dial(u"Link", {u"joe", u"s3cret"}, error));
    const auto progress = WaitFor(*service, DialEvent::Connected);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().event, DialEvent::Connected) << Requests();
    EXPECT_NE(Requests().find(std::string("\"secrets\": ") + c.answer), std::string::npos) << Requests();
    EXPECT_EQ(Mock("agents"), "");  // registered for the dial only
    service->HangUp();
}

INSTANTIATE_TEST_SUITE_P(
    Settings, DialUpAgentTest,
    testing::Values(AgentCase{"Mobile", "gsm", "gsm", R"({"gsm": {"password": "s3cret", "username": "joe"}})"},
                    AgentCase{"Dsl", "pppoe", "pppoe", R"({"pppoe": {"password": "s3cret", "username": "joe"}})"},
                    AgentCase{"Vpn", "vpn", "vpn",
                              R"({"vpn": {"secrets": {"password": "s3cret"}, "user-name": "joe"}})"},
                    AgentCase{"Enterprise", "802-11-wireless", "802-1x",
                              R"({"802-1x": {"identity": "joe", "password": "s3cret"}})"}),
    [](const testing::TestParamInfo<AgentCase>& row) { return std::string(row.param.name); });

TEST_F(DialUpServiceTest, WithoutAPasswordNetworkManagerKeepsItsOwnSecrets) {
    StartNetworkManager();
    Mock("secret-agents");
    Mock("add-profile 'Office VPN' vpn vpn kept");  // stored by NetworkManager
    Mock("add-profile 'Mobile' gsm gsm");           // not saved: an agent must give it
    auto service = MakeNetworkManagerDialUp();
    std::u16string error;
    ASSERT_TRUE(service->Dial(u"Office VPN", {u"joe", u""}, error));
    auto progress = WaitFor(*service, DialEvent::Connected);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().event, DialEvent::Connected);
    EXPECT_EQ(Mock("calls Register"), "0");
    service->HangUp();

    // No agent of ours and none stored: NetworkManager says why it gave up.
    ASSERT_TRUE(service->Dial(u"Mobile", {}, error));
    progress = WaitFor(*service, DialEvent::Failed);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().event, DialEvent::Failed);
    EXPECT_EQ(progress.back().error, u"The dial-up connection needs a password that was not given");
    const std::string requests = Mock("secret-requests");
    EXPECT_NE(requests.find(R"("error": "no agent")"), std::string::npos) << requests;
}

TEST_F(DialUpServiceTest, TheAgentAnswersOnlyNetworkManagerAndOnlyForTheDial) {
    StartNetworkManager();
    Mock("secret-agents 1000");  // time for the other requests before the dial's own
    const std::string office = Mock("add-profile 'Office VPN' vpn vpn");
    const std::string home = Mock("add-profile 'Home' pppoe pppoe");
    auto service = MakeNetworkManagerDialUp();
    std::u16string error;
    ASSERT_TRUE(service->Dial(u"Office VPN", {u"joe", u"s3cret"}, error));
    const std::string agent = Mock("agents");
    ASSERT_NE(agent.find(' '), std::string::npos);
    // While the dial's own request waits: NetworkManager asks for another
    // profile, and anew for the dialled one; another program asks too.
    Mock("ask-agent " + home + " pppoe");
    Mock("ask-agent " + office + " vpn request-new");
    auto foreign = std::async(std::launch::async, [&] {
        return testing_support::NmMock("foreign-ask " + agent.substr(0, agent.find(' ')) + " " + office + " vpn");
    });
    bool connected = false;
    for (int i = 0; i < 200 && !(connected && foreign.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
         ++i) {
        for (const DialProgress& p : service->Process()) connected = connected || p.event == DialEvent::Connected;
        pollfd fd{service->Fd(), POLLIN, 0};
        if (fd.fd >= 0) poll(&fd, 1, 20);
    }
    ASSERT_TRUE(connected);
    EXPECT_EQ(foreign.get(), "org.freedesktop.NetworkManager.SecretAgent.PermissionDenied");
    const std::string requests = Mock("secret-requests");
    const std::string refused = R"("error": "org.freedesktop.NetworkManager.SecretAgent.NoSecrets")";
    EXPECT_NE(requests.find(R"("connection": ")" + home + R"(", )" + refused), std::string::npos) << requests;
    // Asked anew, the agent has no other password; the dial's own request has it.
    EXPECT_NE(requests.find("s3cret"), std::string::npos) << requests;
    EXPECT_NE(requests.find(R"("connection": ")" + office + R"(", )" + refused), std::string::npos) << requests;
}

}  // namespace
}  // namespace rorur
