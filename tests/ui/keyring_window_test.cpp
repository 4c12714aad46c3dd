// The account dialog's OK against a Secret Service whose keyring is not set
// up yet: its question ("Choose password for new keyring") stays open, and the
// window must go on working meanwhile. The service is the double of
// tests/desktop_bus/secret_service_mock.py on a private bus, started by
// main() below before anything talks to the session bus.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "text/codepage.h"

#include "core/app_files.h"
#include "core/password.h"
#include "core/settings_io.h"

#include "ui/main_window.h"
#include "ui/settings_sheet.h"
#include "ui/settings_test_util.h"

#include "desktop_bus/private_bus.h"

namespace rorur {
namespace {

namespace fs = std::filesystem;

fs::path g_control;  // the double's control folder
const testing_support::PrivateBus* g_bus = nullptr;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

int PromptsShown() {
    const std::string log = ReadFile(g_control / "prompts");
    return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

QString StatusText(MainWindow& window) {
    QString all;
    for (const QLabel* label : window.statusBar()->findChildren<QLabel*>()) all += label->text() + u'\n';
    return all;
}

TEST(KeyringQuestion, TheWindowWorksWhileItIsOpenAndCancelKeepsThePasswordInTheProfile) {
    CodePage::SetLocal("UTF-8");
    const fs::path dir = fs::temp_directory_path() / ("rorur-keyring-window-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    Settings settings;
    settings.dialAtCheck = false;
    settings.ShowTrayIcon = false;
    settings.AutoSave = true;
    MailBoxTable table;
    MailBox& account = table[MailBoxTableAdd(table)];
    account.Name = u"Home";
    account.Server = u"pop.example.com";
    account.User = u"joe";
    account.Pass = u"pop-secret";
    ASSERT_TRUE(SettingsSave(dir, settings, table, {}, false));
    const std::string scrambled = "Pass=\"" + StrToNarrow(PasswordEncode(u"joe", u"pop-secret")) + "\"";

    // Were the window to wait for the service, only this would end the wait.
    struct Watchdog {
        std::atomic<bool> finished = false;
        std::thread thread{[this] {
            for (int i = 0; i < 150 && !finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!finished) std::ofstream(g_control / "dismiss");
        }};
        ~Watchdog() {
            finished = true;
            thread.join();
        }
    } watchdog;

    {
        MainWindow window;
        ASSERT_TRUE(window.Start({"--profile-dir", dir.string()}));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // libsecret's answers arrive through GLib's context, which this loop runs.
        EXPECT_TRUE(QByteArray(QAbstractEventDispatcher::instance()->metaObject()->className()).contains("Glib"));
        PaintCounter counter;
        QWidget* list = window.findChild<QTreeView*>()->viewport();
        list->installEventFilter(&counter);
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start(10);

        testing_support::WhenModalOpens<SettingsSheet>([](SettingsSheet&) {});
        ASSERT_TRUE(window.RunAccountSheet(kFirstAccountIndex));
        ASSERT_TRUE(QTest::qWaitFor([] { return PromptsShown() == 1; }, 10000)) << g_bus->Logs();
        // The question is open: timers fire and the list repaints.
        ticks = 0;
        counter.paints = 0;
        list->update();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 5 && counter.paints >= 1; }, 5000));
        EXPECT_FALSE(fs::exists(g_control / "dismiss")) << "the window waited for the service";
        EXPECT_EQ(window.KeyringSavesPending(), 1);

        // Cancel: the password stays in the profile, and that is said once.
        std::ofstream(g_control / "dismiss");
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.KeyringSavesPending() == 0; }, 10000)) << g_bus->Logs();
        const MailBox& box = window.App().table[kFirstAccountIndex];
        EXPECT_EQ(box.PassKeyring, 0);
        EXPECT_EQ(box.Pass, std::u16string(u"pop-secret"));
        EXPECT_TRUE(StatusText(window).contains(QStringLiteral("The keyring's question was cancelled")))
            << StatusText(window).toStdString();

        // The next OK asks nothing and says nothing more.
        fs::remove(g_control / "dismiss");
        window.Jobs().status.SetStatus(STATUS_SESSION, u"Ready");
        testing_support::WhenModalOpens<SettingsSheet>([](SettingsSheet&) {});
        ASSERT_TRUE(window.RunAccountSheet(kFirstAccountIndex));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.KeyringSavesPending() == 0; }, 10000));
        EXPECT_EQ(PromptsShown(), 1);
        EXPECT_FALSE(StatusText(window).contains(QStringLiteral("keyring"))) << StatusText(window).toStdString();
        ASSERT_TRUE(SaveProfile(window.App(), false));
        const std::string ini = ReadFile(dir / "Zavo.ini");
        EXPECT_NE(ini.find(scrambled), std::string::npos) << ini;
        EXPECT_EQ(ini.find("PassKeyring=1"), std::string::npos) << ini;
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace rorur

// The private bus and the Secret Service double come first: libsecret keeps
// its bus connection for the life of the process.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string error;
    auto bus = rorur::testing_support::PrivateBus::Start(error);
    if (!bus) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    rorur::g_control = bus->Folder() / "secret-service";
    rorur::g_bus = bus.get();
    std::filesystem::create_directories(rorur::g_control);
    setenv("DBUS_SESSION_BUS_ADDRESS", bus->Address().c_str(), 1);
    bus->Spawn({rorur::testing_support::kSystemPython, RORUR_SECRET_SERVICE_MOCK, rorur::g_control.string()});
    if (!bus->WaitForName("org.freedesktop.secrets")) {
        std::fprintf(stderr, "the Secret Service double did not start:\n%s\n", bus->Logs().c_str());
        return 1;
    }
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
