/*
 * Sends one signal, MayHaveAppeared, from three sources: the watcher's name appearing on the bus,
 * a host announcement and a timer. The signal carries no answer, so whoever receives it has to ask
 * SystemTrayReady, which queries the bus and then Qt.
 */
#include "ui/tray_watch.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QTimer>
#include <chrono>

namespace rorur {
namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");

constexpr std::chrono::milliseconds kXEmbedPollInterval{5000};
// The watcher answers at once; a hung one must not hold the window up.
constexpr int kPropertyTimeoutMs = 1000;

}  // namespace

// Without a bus connection watcher_ stays null and only the timer, if asked for, can raise the
// signal. The timer is never stopped here, so it emits at each interval whether or not anything
// changed.
TrayWatch::TrayWatch(QDBusConnection bus, bool pollForXEmbed, QObject* parent) : QObject(parent), bus_(std::move(bus)) {
    if (bus_.isConnected()) {
        watcher_ = new QDBusServiceWatcher(kWatcherService, bus_, QDBusServiceWatcher::WatchForRegistration, this);
        connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, &TrayWatch::MayHaveAppeared);
        // From any sender: a watcher that registers later announces its host too.
        bus_.connect(QString(), kWatcherPath, kWatcherInterface, QStringLiteral("StatusNotifierHostRegistered"), this,
                     SLOT(OnHostRegistered()));
    }
    if (pollForXEmbed) {
        poll_ = new QTimer(this);
        poll_->setInterval(kXEmbedPollInterval);
        connect(poll_, &QTimer::timeout, this, &TrayWatch::MayHaveAppeared);
        poll_->start();
    }
}

// QDBusConnection::connect takes its receiver as a slot name, hence this forwarding slot.
void TrayWatch::OnHostRegistered() { emit MayHaveAppeared(); }

// Blocks the caller until the reply or the timeout. An absent watcher is answered without the
// property call.
bool TrayWatch::StatusNotifierHostPresent() const {
    if (!bus_.isConnected() || !bus_.interface()->isServiceRegistered(kWatcherService)) return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kWatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus_.call(get, QDBus::Block, kPropertyTimeoutMs);
    // Properties.Get wraps its value in a variant, so it is unwrapped before toBool. An error, a
    // timeout or an empty reply all count as no host.
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

bool SystemTrayReady(const TrayWatch& watch) {
    // On xcb the host query is skipped, and with it the blocking call.
    const bool xembedPossible = QGuiApplication::platformName() == QLatin1String("xcb");
    if (!xembedPossible && !watch.StatusNotifierHostPresent()) return false;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

}  // namespace rorur
