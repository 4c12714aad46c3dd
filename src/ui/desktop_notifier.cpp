/*
 * Sends new-mail notices over D-Bus and turns clicks on them into ShowRequested. The constructor
 * subscribes to the service's signals and asks for its capabilities. Show then sends a Notify that
 * carries currentId_, and the reply stores the id for the next replacement. The two slots compare
 * incoming ids with currentId_, and replies and signals arrive later through the event loop.
 */
#include "ui/desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "ui/icons.h"
#include "ui/qt_text.h"

namespace rorur {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kShowAction = QStringLiteral("show");
const QString kDefaultAction = QStringLiteral("default");
// Milliseconds the service keeps it up: its own default.
constexpr int kServerDefaultTimeout = -1;

QDBusMessage Call(const QString& method) { return QDBusMessage::createMethodCall(kService, kPath, kInterface, method); }

}  // namespace

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {
    if (!bus_.isConnected()) return;
    bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(OnActionInvoked(uint, QString)));
    bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this, SLOT(OnClosed(uint, uint)));
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(Call(QStringLiteral("GetCapabilities"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<QStringList> reply = *w;
        // Until a valid answer comes, markup_ stays false and bodies are sent as they are.
        if (reply.isValid()) markup_ = reply.value().contains(QStringLiteral("body-markup"));
        w->deleteLater();
    });
}

void DesktopNotifier::Show(const NewMailNotice& notice) {
    if (!bus_.isConnected() || notice.accounts.empty()) return;
    first_ = notice.first;
    QString body = Q(notice.body);
    // A service that reads markup would take "<" as the start of a tag, so "A<B" goes out as
    // "A&lt;B". Others would show the escape itself.
    if (markup_) body = body.toHtmlEscaped();
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(kAppId));
    hints.insert(QStringLiteral("category"), QStringLiteral("email.arrived"));
    // The list holds pairs of key and label. "default" is the key for a click on the notification
    // itself.
    const QStringList actions = {kDefaultAction, QStringLiteral("Show"), kShowAction, QStringLiteral("Show")};
    QDBusMessage call = Call(QStringLiteral("Notify"));
    // The order and types of these arguments form the signature of Notify. An id of 0 asks for a
    // new notification, another id replaces that one.
    call << QStringLiteral("Rorur") << currentId_ << QString::fromLatin1(kAppId) << Q(notice.summary) << body << actions
         << hints << kServerDefaultTimeout;
    ++pendingReplies_;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<uint> reply = *w;
        --pendingReplies_;
        if (reply.isValid()) currentId_ = reply.value();
        w->deleteLater();
    });
}

void DesktopNotifier::OnActionInvoked(uint id, const QString& action) {
    // The service's signals can concern other programs' notifications, so the id must match. Zero
    // is refused because it stands for none shown.
    if (id == 0 || id != currentId_) return;
    if (action == kShowAction || action == kDefaultAction) emit ShowRequested(first_);
}

void DesktopNotifier::OnClosed(uint id, uint /*reason*/) {
    // A notification the user closed is not replaced: the next one is sent fresh.
    if (id == currentId_ && pendingReplies_ == 0) currentId_ = 0;
}

}  // namespace rorur
