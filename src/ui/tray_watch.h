// Tells when a system tray may have appeared after the start, so that the
// tray icon can be added then. A StatusNotifierItem tray shows on the session
// bus: the watcher's name is registered, or the watcher announces a host
// (StatusNotifierHostRegistered). An XEmbed tray of X11 announces itself on
// no bus, so on X11 the watch also asks again every few seconds.
#pragma once

#include <QDBusConnection>
#include <QObject>

class QDBusServiceWatcher;
class QTimer;

namespace rorur {

class TrayWatch final : public QObject {
    Q_OBJECT
public:
    // `pollForXEmbed`: ask again every kXEmbedPollInterval as well.
    TrayWatch(QDBusConnection bus, bool pollForXEmbed, QObject* parent);

    // A StatusNotifierItem host is registered with the watcher now.
    bool StatusNotifierHostPresent() const;

signals:
    // Something changed that may have brought a tray: ask again.
    void MayHaveAppeared();

private slots:
    void OnHostRegistered();

private:
    QDBusConnection bus_;
    QDBusServiceWatcher* watcher_ = nullptr;
    QTimer* poll_ = nullptr;
};

// Whether a tray icon can be shown now. Qt 6.4 decides once per process, at
// its first question, whether its tray icons go over D-Bus (a
// StatusNotifierItem host present then) or XEmbed; asking while no host runs
// would rule D-Bus out for the rest of the run. So Qt is asked only when a
// host is present, or on X11, where XEmbed can serve.
bool SystemTrayReady(const TrayWatch& watch);

}  // namespace rorur
