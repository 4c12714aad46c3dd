// Starting TLS on a connection: right after connecting, or when the server
// has accepted STLS/STARTTLS.
#include <chrono>

#include "net/tls_transport.h"

namespace rorur {

// The plain transport is taken out before the handshake and put back only inside the finished TLS
// transport. After any failure the connection therefore has no transport, and a caller that
// carries on cannot send commands in the clear.
bool SocketStartTls(SocketConnection& connection, const TlsOptions& options, const SocketStatus& status,
                    std::u16string& error) {
    if (status) status(u"Starting TLS...");
    std::unique_ptr<Transport> plain = connection.TakeTransport();
    if (!plain || plain->NativeHandle() < 0) {
        error = u"Server disconnected";
        return false;
    }
    // The handshake's own limit wins, then the connect timeout; with neither, the handshake may
    // wait forever.
    const auto limit = options.handshake_timeout ? options.handshake_timeout : connection.options().connect_timeout;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (limit) deadline = std::chrono::steady_clock::now() + *limit;
    auto tls = std::make_unique<TlsTransport>(std::move(plain), options);
    for (;;) {
        const IoStatus step = tls->Handshake();
        if (step == IoStatus::Done) break;
        if (step != IoStatus::WantRead && step != IoStatus::WantWrite) {
            error = tls->ErrorText();
            tls->Close();
            return false;
        }
        // One deadline spans all steps of the handshake, so a server that answers in small pieces
        // cannot stretch it.
        if (!SocketWaitReady(tls->NativeHandle(), step, deadline)) {
            error = u"TLS handshake timed-out";
            tls->Close();
            return false;
        }
    }
    connection.SetTransport(std::move(tls));
    return true;
}

std::unique_ptr<SocketConnection> SocketConnectTls(const SocketAddress& address, std::uint16_t port,
                                                   const TlsOptions& tls, const SocketStatus& status,
                                                   std::u16string& error, const SocketOptions& options) {
    std::unique_ptr<SocketConnection> connection = SocketConnect(address, port, status, error, options);
    if (!connection) return nullptr;
    // Returning here destroys the connection; `error` already holds the reason from
    // SocketStartTls.
    if (!SocketStartTls(*connection, tls, status, error)) return nullptr;
    return connection;
}

}  // namespace rorur
