// The tray watch against a StatusNotifierWatcher that starts after it, on a
// private bus (a python3-dbusmock object): its name and then its host are
// noticed.
#include "ui/tray_watch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "desktop_bus/private_bus.h"

namespace rorur {
namespace {

using testing_support::kSystemPython;
using testing_support::PrivateBus;

const char kWatcher[] = "org.kde.StatusNotifierWatcher";

// Gives each test a message bus of its own, so a watcher on the desktop's session bus cannot be
// seen by mistake.
class TrayWatchTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        bus_ = PrivateBus::Start(error);
        ASSERT_TRUE(bus_) << error;
        // QtDBus keeps the connection under this name for the whole process. TearDown has to give
        // up the same name, or a later test would get the old connection back.
        connection_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(bus_->Address()), QStringLiteral("tray-test")));
        ASSERT_TRUE(connection_->isConnected());
    }
    void TearDown() override {
        connection_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("tray-test"));
    }

    bool StartWatcher() {
        if (bus_->Spawn({kSystemPython, "-m", "dbusmock", kWatcher, "/StatusNotifierWatcher", kWatcher}) <= 0)
            return false;
        // A started process does not own its bus name yet, and calls made before it does would
        // fail.
        return bus_->WaitForName(kWatcher);
    }
    // A call on the mock's control interface.
    QDBusMessage Mock(const QString& method, const QVariantList& args) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(QLatin1String(kWatcher), QStringLiteral("/StatusNotifierWatcher"),
                                           QStringLiteral("org.freedesktop.DBus.Mock"), method);
        call.setArguments(args);
        return connection_->call(call);
    }

    // Declared before the connection, so it is destroyed after it.
    std::unique_ptr<PrivateBus> bus_;
    std::unique_ptr<QDBusConnection> connection_;
};

TEST_F(TrayWatchTest, AWatcherAndItsHostThatComeLaterAreNoticed) {
    TrayWatch watch(*connection_, false, nullptr);
    QSignalSpy asked(&watch, &TrayWatch::MayHaveAppeared);
    EXPECT_FALSE(watch.StatusNotifierHostPresent());

    ASSERT_TRUE(StartWatcher()) << bus_->Logs();
    // The wait runs the event loop, through which the bus signals arrive.
    QTRY_VERIFY_WITH_TIMEOUT(asked.count() >= 1, 5000);
    EXPECT_FALSE(watch.StatusNotifierHostPresent());  // a watcher without a host shows no icon

    const QString watcher = QLatin1String(kWatcher);
    // The property is set before the signal goes out, so that a reader who asks on hearing the
    // signal already gets true.
    ASSERT_EQ(Mock(QStringLiteral("AddProperty"),
                   {watcher, QStringLiteral("IsStatusNotifierHostRegistered"), QVariant::fromValue(QDBusVariant(true))})
                  .type(),
              QDBusMessage::ReplyMessage)
        << bus_->Logs();
    // Drops the signals counted for the watcher itself, which would satisfy the next wait at once.
    asked.clear();
    ASSERT_EQ(Mock(QStringLiteral("EmitSignal"),
                   {watcher, QStringLiteral("StatusNotifierHostRegistered"), QString(), QVariantList()})
                  .type(),
              QDBusMessage::ReplyMessage)
        << bus_->Logs();
    QTRY_VERIFY_WITH_TIMEOUT(asked.count() >= 1, 5000);
    EXPECT_TRUE(watch.StatusNotifierHostPresent());
}

}  // namespace
}  // namespace rorur
