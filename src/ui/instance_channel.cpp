/*
 * Passes one command line between two processes over a local socket. The message has no length or
 * end mark: the sender writes it and disconnects, and the receiver collects bytes until the
 * disconnect and then calls its callback once with the decoded text.
 */
#include "ui/instance_channel.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <unistd.h>

namespace rorur {
namespace {

// Applies separately to connecting and to disconnecting.
constexpr int kWaitMs = 3000;
constexpr qint64 kMaxLine = 64 * 1024;

}  // namespace

// Resolves the path first, so that different spellings of one folder give the same name; if that
// fails, the path is hashed as given. User 1000 gets "rorur-1000-" and 16 hex digits, the first 8
// bytes of the hash.
QString InstanceChannelName(const std::filesystem::path& programFolder) {
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(programFolder, ec);
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString((ec ? programFolder : canonical).string()),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    return QStringLiteral("rorur-%1-%2").arg(::getuid()).arg(QString::fromLatin1(digest));
}

bool InstanceChannelSend(const QString& name, const QString& commandLine) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kWaitMs)) return false;
    socket.write(commandLine.toUtf8());
    socket.flush();
    socket.disconnectFromServer();
    // The socket may have closed already, and then there is nothing to wait for.
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kWaitMs);
    return true;
}

InstanceChannel::InstanceChannel(Receiver receiver, QObject* parent)
    : QObject(parent), receiver_(std::move(receiver)), server_(new QLocalServer(this)) {
    // Restricts the socket to the same user; it has to be set before listen().
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections.
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            auto* buffer = new QByteArray;
            connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
                buffer->append(socket->readAll());
                // Must stay the last use of `buffer`: abort() can emit `disconnected` at once, and
                // that handler frees it.
                if (buffer->size() > kMaxLine) socket->abort();
            });
            connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                const QString line = buffer->size() <= kMaxLine ? QString::fromUtf8(*buffer) : QString();
                delete buffer;
                // The socket is still emitting its signal here, so it cannot be deleted directly.
                socket->deleteLater();
                receiver_(line);
            });
        }
    });
}

bool InstanceChannel::Listen(const QString& name) {
    // This would also take the name from a server that is still alive, hence the need for the
    // profile's lock.
    QLocalServer::removeServer(name);  // left by a program that ended without closing it
    return server_->listen(name);
}

}  // namespace rorur
