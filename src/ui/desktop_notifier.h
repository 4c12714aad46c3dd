// New mail as a desktop notification (org.freedesktop.Notifications): each
// one replaces the one before, names the accounts and counts, carries the
// "desktop-entry" hint and a "Show" action. Every call is asynchronous, and
// without a notification service nothing happens.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include "core/new_mail_notice.h"

namespace rorur {

class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    void Show(const NewMailNotice& notice);
    // The id the service gave the shown notification; 0 while none is shown.
    uint CurrentId() const { return currentId_; }

signals:
    // "Show" (or a click on the notification): bring the window up on the account.
    void ShowRequested(int account);

private slots:
    void OnActionInvoked(uint id, const QString& action);
    void OnClosed(uint id, uint reason);

private:
    QDBusConnection bus_;
    uint currentId_ = 0;
    int first_ = -1;
    bool markup_ = false;     // the service reads the body as markup
    int pendingReplies_ = 0;  // a Notify sent whose id has not come back
};

}  // namespace rorur
