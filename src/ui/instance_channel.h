// The channel between a second start of the desktop program and the one that
// runs with the same profile: the second hands over its command line (or an
// empty one) and ends.
#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>

class QLocalServer;

namespace rorur {

// The per-user, per-profile name of the channel.
QString InstanceChannelName(const std::filesystem::path& programFolder);

// Sends `commandLine` to the running program; false when none answers.
bool InstanceChannelSend(const QString& name, const QString& commandLine);

class InstanceChannel final : public QObject {
    Q_OBJECT
public:
    using Receiver = std::function<void(const QString& commandLine)>;
    InstanceChannel(Receiver receiver, QObject* parent = nullptr);
    // Listens under `name`; call only while holding the profile's lock.
    bool Listen(const QString& name);

private:
    Receiver receiver_;
    QLocalServer* server_;
};

}  // namespace rorur
