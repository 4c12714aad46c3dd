// The NetworkManager dial-up service against python3-dbusmock's
// NetworkManager template on a private bus standing in for the system bus.
#include "net/dialup_service.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>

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
        setenv("DBUS_SYSTEM_BUS_ADDRESS", bus_->Address().c_str(), 1);
    }
    void TearDown() override { unsetenv("DBUS_SYSTEM_BUS_ADDRESS"); }

    void StartNetworkManager() {
        ASSERT_TRUE(bus_->StartMock("networkmanager", "org.freedesktop.NetworkManager")) << bus_->Logs();
        Mock("add-device");
    }

    // Runs the mock helper; its output without the final newline.
    std::string Mock(const std::string& args) {
        const std::string command = std::string(testing_support::kSystemPython) + " " RORUR_NM_MOCK " " + args;
        std::string out;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return out;
        std::array<char, 256> buffer{};
        while (fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
        EXPECT_EQ(pclose(pipe), 0) << command;
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    // Waits for the bus descriptor and reads the progress, until `want` arrives.
    std::vector<DialProgress> WaitFor(DialUpService& service, DialEvent want) {
        std::vector<DialProgress> all;
        for (int i = 0; i < 200; ++i) {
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
    EXPECT_FALSE(service->Dial(u"Office VPN", error));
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
    ASSERT_TRUE(elsewhere->Dial(u"Home Wi-Fi", error));

    auto service = MakeNetworkManagerDialUp();
    ASSERT_TRUE(service->Dial(u"Office VPN", error)) << std::string(error.begin(), error.end());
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
    EXPECT_FALSE(service->Dial(u"Nowhere", error));
    EXPECT_EQ(error, u"No dial-up setting available");
}

TEST_F(DialUpServiceTest, AFailedActivationAndALaterDropAreReported) {
    StartNetworkManager();
    Mock("add-profile 'Office VPN' vpn");
    Mock("activation-pending");
    auto service = MakeNetworkManagerDialUp();
    std::u16string error;
    ASSERT_TRUE(service->Dial(u"Office VPN", error));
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
    ASSERT_TRUE(service->Dial(u"Office VPN", error));
    const std::string second = Mock("active-paths");
    const std::string path = second.substr(second.rfind('\n') + 1);
    Mock("active-state " + path + " 2 0");
    WaitFor(*service, DialEvent::Connected);
    Mock("active-state " + path + " 4 4");
    progress = WaitFor(*service, DialEvent::Disconnected);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().event, DialEvent::Disconnected);
}

}  // namespace
}  // namespace rorur
