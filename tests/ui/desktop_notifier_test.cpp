// The new-mail notification against a notification service on a private bus
// (python3-dbusmock's notification daemon), and without one.
#include "ui/desktop_notifier.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "desktop_bus/private_bus.h"

namespace rorur {
namespace {

using testing_support::PrivateBus;

// The account entry's count stays at 2 whatever the body says, so a test varies just the text and
// the account index. That index goes in twice, as the entry's account and as `first`.
NewMailNotice Notice(const char16_t* body, int first) {
    NewMailNotice notice;
    notice.accounts.push_back({first, u"Home", 2});
    notice.first = first;
    notice.summary = u"New mail has arrived: 2 messages";
    notice.body = body;
    return notice;
}

class DesktopNotifierTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // A failed start gives a null pointer and puts its reason in `error`, which the assertion
        // prints.
        bus_ = PrivateBus::Start(error);
        ASSERT_TRUE(bus_) << error;
        ASSERT_TRUE(bus_->StartMock("notification_daemon", "org.freedesktop.Notifications")) << bus_->Logs();
        // Qt keeps connections in a table by name. The object is held by pointer because
        // QDBusConnection has no default constructor and the address is known only once the bus
        // runs.
        connection_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(bus_->Address()), QStringLiteral("notify-test")));
        ASSERT_TRUE(connection_->isConnected());
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, when the pointer may still be null. The name
        // must be given up here: connectToBus returns an existing connection of the same name, so
        // the next test would get one to this test's bus.
        connection_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("notify-test"));
    }

    // Blocks until the mock answers on its control interface, which sits on the same object as the
    // notification service. A failure comes back as an error message, so a caller that needs the
    // result checks the type.
    QDBusMessage Mock(const QString& method, const QVariantList& args) {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                           QStringLiteral("/org/freedesktop/Notifications"),
                                                           QStringLiteral("org.freedesktop.DBus.Mock"), method);
        call.setArguments(args);
        return connection_->call(call);
    }

    // The arguments of every Notify call the service received.
    std::vector<QVariantList> NotifyCalls() {
        const QDBusMessage reply = Mock(QStringLiteral("GetMethodCalls"), {QStringLiteral("Notify")});
        std::vector<QVariantList> calls;
        // An empty list on failure lets the polling check in the first test simply try again.
        if (reply.type() != QDBusMessage::ReplyMessage) return calls;
        // The reply is an array of structures, a time and an argument list, read by hand in that
        // order. The object is const because beginStructure and endStructure have writing
        // overloads for non-const objects.
        const QDBusArgument list = reply.arguments().at(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            qulonglong time = 0;
            QVariantList args;
            list.beginStructure();
            list >> time >> args;
            list.endStructure();
            calls.push_back(args);
        }
        list.endArray();
        return calls;
    }

    // Declared before the connection, so the bus is destroyed after it.
    std::unique_ptr<PrivateBus> bus_;
    std::unique_ptr<QDBusConnection> connection_;
};

TEST_F(DesktopNotifierTest, SendsTheTextsAndReplacesThePreviousOne) {
    DesktopNotifier notifier(*connection_);
    QTest::qWait(50);  // the capabilities arrive (body-markup)
    notifier.Show(Notice(u"Home: 2 new messages\nA&B <lists>: 1 new message", 3));
    // The id stays 0 until the service has answered. The second Show has to wait for this, as it
    // passes the first id on as the one to replace.
    QTRY_VERIFY_WITH_TIMEOUT(notifier.CurrentId() != 0, 5000);
    const uint first = notifier.CurrentId();
    notifier.Show(Notice(u"Home: 3 new messages", 3));
    QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>(NotifyCalls().size()), 2, 5000);

    const auto calls = NotifyCalls();
    const QVariantList& one = calls[0];
    // The indexes below follow Notify's argument order: 0 name, 1 replaced id, 2 icon, 3 summary,
    // 4 body, 5 actions, 6 hints.
    ASSERT_EQ(one.size(), 8);
    EXPECT_EQ(one[0].toString(), QStringLiteral("Rorur"));
    EXPECT_EQ(one[1].toUInt(), 0u);
    EXPECT_EQ(one[2].toString(), QStringLiteral("org.rorur.Rorur"));
    EXPECT_EQ(one[3].toString(), QStringLiteral("New mail has arrived: 2 messages"));
    // The mock service reads markup, so the account names are escaped.
    EXPECT_EQ(one[4].toString(), QStringLiteral("Home: 2 new messages\nA&amp;B &lt;lists&gt;: 1 new message"));
    // Actions travel as one flat list of key and label in turn, so "show" is the key that comes
    // back and "Show" the text on the button.
    EXPECT_TRUE(one[5].toStringList().contains(QStringLiteral("show")));
    EXPECT_TRUE(one[5].toStringList().contains(QStringLiteral("Show")));
    // A map nested in the argument list arrives still marshalled, hence the cast.
    const QVariantMap hints = qdbus_cast<QVariantMap>(one[6].value<QDBusArgument>());
    EXPECT_EQ(hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("org.rorur.Rorur"));
    // The second one replaces the first instead of piling up.
    EXPECT_EQ(calls[1][1].toUInt(), first);
    EXPECT_EQ(calls[1][4].toString(), QStringLiteral("Home: 3 new messages"));
}

TEST_F(DesktopNotifierTest, TheShowActionAsksForTheAccount) {
    DesktopNotifier notifier(*connection_);
    QSignalSpy shown(&notifier, &DesktopNotifier::ShowRequested);
    notifier.Show(Notice(u"Home: 2 new messages", 4));
    QTRY_VERIFY_WITH_TIMEOUT(notifier.CurrentId() != 0, 5000);
    // The signature follows the signal's first letter: ActionInvoked carries an id and a text
    // ("us"), NotificationClosed two numbers ("uu").
    auto emitSignal = [&](const char* name, const QVariantList& args) {
        Mock(QStringLiteral("EmitSignal"),
             {QStringLiteral("org.freedesktop.Notifications"), QString::fromLatin1(name),
              QString::fromLatin1(name[0] == 'A' ? "us" : "uu"), QVariant::fromValue(args)});
    };
    // The mock takes the signal's arguments as an array of variants, so both values are wrapped.
    auto variants = [](QVariant a, QVariant b) {
        return QVariantList{QVariant::fromValue(QDBusVariant(a)), QVariant::fromValue(QDBusVariant(b))};
    };
    // Another program's notification is not ours.
    emitSignal("ActionInvoked", variants(notifier.CurrentId() + 100, QStringLiteral("show")));
    emitSignal("ActionInvoked", variants(notifier.CurrentId(), QStringLiteral("show")));
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 5000);
    // 4 is the account index given to Notice, not the notification's id.
    EXPECT_EQ(shown.at(0).at(0).toInt(), 4);
    // Once closed, the next one is new rather than a replacement.
    emitSignal("NotificationClosed", variants(notifier.CurrentId(), 2u));
    QTRY_COMPARE_WITH_TIMEOUT(notifier.CurrentId(), 0u, 5000);
}

TEST(DesktopNotifierWithoutService, NothingBreaks) {
    std::string error;
    auto bus = PrivateBus::Start(error);
    ASSERT_TRUE(bus) << error;
    {
        // The block ends the notifiers and the connection object before the name is disconnected
        // below.
        QDBusConnection connection =
            QDBusConnection::connectToBus(QString::fromStdString(bus->Address()), QStringLiteral("no-service"));
        DesktopNotifier notifier(connection);
        notifier.Show(Notice(u"Home: 2 new messages", 3));
        // Runs the event loop so that a late error reply is handled before the id is read.
        QTest::qWait(100);
        EXPECT_EQ(notifier.CurrentId(), 0u);
        // No bus at all (a session without D-Bus).
        DesktopNotifier unconnected(QDBusConnection(QStringLiteral("never-connected")));
        // A connection name never opened gives a disconnected QDBusConnection, and Show has to
        // cope with that too.
        unconnected.Show(Notice(u"Home: 2 new messages", 3));
        EXPECT_EQ(unconnected.CurrentId(), 0u);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("no-service"));
}

}  // namespace
}  // namespace rorur
