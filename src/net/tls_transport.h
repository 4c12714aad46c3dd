// TLS over the socket layer: a client transport that wraps the plain one
// (from the start, for POP3S and SMTPS, or after STLS/STARTTLS), checks the
// server's certificate against the system's store and the server's name, and
// says why a certificate was refused, with its SHA-256 fingerprint, so that a
// user can accept exactly that certificate for the account.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/socket.h"
#include "net/transport.h"

namespace rorur {

struct TlsOptions {
    // The server as the account names it: a host name, sent in the handshake
    // (SNI) and checked against the certificate, or an IPv4/IPv6 address
    // (also in brackets), checked as an address and not sent.
    std::string host;
    // The SHA-256 fingerprint of a certificate the user accepted (hex, any
    // case, colons optional). That certificate passes even when it does not
    // verify; any other one is checked as usual.
    std::string trusted_fingerprint;
    // How long the handshake may take; absent: the connection's
    // connect_timeout, and without that no limit.
    std::optional<std::chrono::milliseconds> handshake_timeout;
};

// The client side of TLS over another transport (normally TCP). Certificates
// are checked against OpenSSL's default locations, so SSL_CERT_FILE and
// SSL_CERT_DIR apply; TLS 1.2 is the oldest version accepted.
class TlsTransport final : public Transport {
public:
    TlsTransport(std::unique_ptr<Transport> inner, const TlsOptions& options);
    ~TlsTransport() override;
    TlsTransport(const TlsTransport&) = delete;
    TlsTransport& operator=(const TlsTransport&) = delete;

    // Moves the handshake on without blocking. Done once it is complete and
    // the certificate was accepted; Failed with the reason in ErrorText().
    IoStatus Handshake();
    // Why the handshake failed (empty before a failure).
    const std::u16string& ErrorText() const;
    // "AB:CD:…" of the server's certificate once it was seen, else empty.
    const std::string& PeerFingerprint() const;
    // The protocol version in use ("TLSv1.3"), empty before the handshake.
    std::string Version() const;

    IoResult Send(std::string_view bytes) override;
    IoResult Receive(char* buffer, std::size_t capacity) override;
    std::size_t BufferedInput() const override;
    void Close() override;
    int NativeHandle() const override;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// Starts TLS on the connection's stream and waits for the handshake, showing
// "Starting TLS...". Data received before the switch is dropped. False with
// the reason in `error` (a refused certificate, the handshake's failure,
// "TLS handshake timed-out"); the stream is then closed.
bool SocketStartTls(SocketConnection& connection, const TlsOptions& options, const SocketStatus& status,
                    std::u16string& error);

// SocketConnect, then SocketStartTls: implicit TLS (POP3S, SMTPS).
std::unique_ptr<SocketConnection> SocketConnectTls(const SocketAddress& address, std::uint16_t port,
                                                   const TlsOptions& tls, const SocketStatus& status,
                                                   std::u16string& error, const SocketOptions& options = {});

// The fingerprint a certificate's refusal shows ("AB:CD:…"), so that the
// user can be offered to trust that certificate; empty for other texts.
std::string TlsRefusedFingerprint(std::u16string_view error);

// A fingerprint in the form the error texts show ("AB:CD:…", 32 bytes);
// empty when `text` is not 64 hex digits (colons and blanks are ignored).
std::string TlsFingerprintNormal(std::string_view text);

}  // namespace rorur
