// The main window's Save All and Exit while a check waits for its dial-up
// link, against the NetworkManager double on a private system bus.
#include <QAction>
#include <gtest/gtest.h>
#include <unistd.h>

#include "net/dialup_service.h"

#include "core/settings_io.h"

#include "ui/main_window.h"

#include "compose_test_util.h"
#include "desktop_bus/nm_mock.h"
#include "desktop_bus/private_bus.h"

namespace rorur {
namespace {

using testing_support::NmMock;
using testing_support::PrivateBus;
using testing_support::WaitFor;

class MainWindowDialUpTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        bus_ = PrivateBus::Start(error);
        ASSERT_TRUE(bus_) << error;
        ASSERT_TRUE(bus_->StartMock("networkmanager", "org.freedesktop.NetworkManager")) << bus_->Logs();
        setenv("DBUS_SYSTEM_BUS_ADDRESS", bus_->Address().c_str(), 1);
        NmMock("add-device");
        NmMock("add-profile 'Home Wi-Fi' 802-11-wireless");
        NmMock("add-profile 'Office VPN' vpn");
        // Another program's link, up before Rorur dials.
        elsewhere_ = MakeNetworkManagerDialUp();
        std::u16string dialError;
        ASSERT_TRUE(elsewhere_->Dial(u"Home Wi-Fi", {}, dialError));
        wifi_ = NmMock("active-paths");
        NmMock("activation-pending");  // Rorur's dial stays under way
        NmMock("global-state 20");

        dir_ = bus_->Folder() / "profile";
        std::filesystem::create_directories(dir_);
        Settings settings;
        settings.ShowTrayIcon = false;
        settings.dialAtCheck = true;
        settings.RasEndDisCon = false;
        settings.RasCheckEndDisCon = false;
        MailBoxTable table;
        MailBox& box = table[MailBoxTableAdd(table)];
        box.Name = u"Office";
        box.Server = u"pop.example.com";
        box.User = u"joe";
        box.Pass = u"pw";
        box.connectMode = ConnectMode::DialUp;
        box.RasEntry = u"Office VPN";
        ASSERT_TRUE(SettingsSave(dir_, settings, table, {{u"Office VPN", u"joe", u"", 0}}, false));
    }
    void TearDown() override { unsetenv("DBUS_SYSTEM_BUS_ADDRESS"); }

    QAction* Action(MainWindow& window, const QString& text) {
        for (QAction* action : window.findChildren<QAction*>())
            if (action->text() == text) return action;
        return nullptr;
    }
    // Checks the account and waits until its dial is under way.
    bool CheckAndWaitForTheDial(MainWindow& window) {
        window.ShowMailBox(kFirstAccountIndex);
        QAction* check = Action(window, QStringLiteral("&Check account\tCtrl+N"));
        if (!check) return false;
        check->trigger();
        return window.TheCycle().DialUp().Waiting() &&
               WaitFor([] { return NmMock("active-paths").find('\n') != std::string::npos; });
    }

    std::unique_ptr<PrivateBus> bus_;
    std::unique_ptr<DialUpService> elsewhere_;
    std::string wifi_;
    std::filesystem::path dir_;
};

TEST_F(MainWindowDialUpTest, SaveAllAndExitEndTheWaitAndTakeDownOnlyTheirDial) {
    MainWindow window;
    ASSERT_TRUE(window.Start({"--profile-dir", dir_.string()}));
    ASSERT_TRUE(CheckAndWaitForTheDial(window));

    // Save All, with RasEndDisCon 0: the wait ends and the activation under
    // way is taken down; the other program's link stays.
    Action(window, QStringLiteral("&Save All"))->trigger();
    EXPECT_FALSE(window.TheCycle().DialUp().Waiting());
    EXPECT_TRUE(window.TheCycle().Idle());
    EXPECT_EQ(NmMock("active-paths"), wifi_);
    EXPECT_EQ(NmMock("calls DeactivateConnection"), "1");
    // Nothing comes back later: no session, no second dial.
    QTest::qWait(300);
    EXPECT_FALSE(window.TheCycle().SessionOpen());
    EXPECT_EQ(NmMock("calls ActivateConnection"), "2");

    ASSERT_TRUE(CheckAndWaitForTheDial(window));
    Action(window, QStringLiteral("&Exit"))->trigger();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.TheCycle().DialUp().Waiting());
    EXPECT_EQ(NmMock("active-paths"), wifi_);
    EXPECT_EQ(NmMock("calls DeactivateConnection"), "2");
}

}  // namespace
}  // namespace rorur
