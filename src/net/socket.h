// The socket layer: name resolution, one TCP connection, sending command
// text, and cutting the received bytes into lines for the open session.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/socket.h>

#include "net/line_buffer.h"
#include "net/transport.h"

namespace rorur {

// Shows a progress text ("Finding Host...", "Connecting...") in the status
// line and the log; may be empty.
using SocketStatus = std::function<void(std::u16string_view text)>;

// One address of a server, with its port still 0.
struct SocketEndpoint {
    sockaddr_storage storage{};
    socklen_t length = 0;
};

// The addresses a server name resolved to, in the order they are tried. A
// small value that an account keeps while cacheServerAddresses is set.
struct SocketAddress {
    static constexpr std::size_t kMaxEndpoints = 4;
    std::array<SocketEndpoint, kMaxEndpoints> endpoints{};
    std::size_t count = 0;

    bool empty() const { return count == 0; }
    // The first address as text ("127.0.0.1", "::1"), for logs and tests.
    std::string ToString() const;
};

struct SocketOptions {
    // How long one connection attempt may take; absent: as long as the system lets it.
    std::optional<std::chrono::milliseconds> connect_timeout;
    // How long a send may wait for the peer to take data; absent: no limit.
    std::optional<std::chrono::milliseconds> send_timeout;
};

// Results of SocketPoll and SocketReceive.
enum SocketResult : int {
    SOCKET_CLOSED = 0,         // the server closed the connection (or it broke)
    SOCKET_RECEIVED = 1,       // data arrived and complete lines were delivered
    SOCKET_IDLE = 2,           // nothing happened
    SOCKET_SELECT_ERROR = -1,  // waiting on the socket failed
    SOCKET_NO_MEMORY = -2,
    SOCKET_LINE_TOO_LONG = -3,  // the server sent a line over LineBuffer::kMaxLine
};

// The text that ends a session after a negative result ("Selection error",
// "Memory Allocation error", "Line too long"); empty for the others.
std::u16string SocketResultText(int result);

// The open connection: its transport, the receive buffer and the pending line.
class SocketConnection {
public:
    explicit SocketConnection(std::unique_ptr<Transport> transport, const SocketOptions& options = {});
    ~SocketConnection();
    SocketConnection(const SocketConnection&) = delete;
    SocketConnection& operator=(const SocketConnection&) = delete;

    Transport& transport() { return *transport_; }
    int NativeHandle() const { return transport_ ? transport_->NativeHandle() : -1; }
    const SocketOptions& options() const { return options_; }
    // The received bytes after the last complete line.
    std::string_view PendingLine() const { return lines_.Pending(); }
    // True when received bytes wait in the transport although the descriptor
    // will not report them: call SocketReceive again without waiting.
    bool HasBufferedInput() const;

    // Puts a new transport under the lines (TLS over the same stream after
    // STLS/STARTTLS), taking the old one out. Whatever was received before
    // the switch and not yet delivered is dropped, also when this is called
    // from a line sink: bytes that arrived in the clear must never count as
    // part of the protected stream. Queued commands are dropped likewise.
    std::unique_ptr<Transport> TakeTransport();
    void SetTransport(std::unique_ptr<Transport> transport);

    LineBuffer& lines() { return lines_; }
    // Commands queued by SocketQueue and not yet sent.
    std::string& output() { return output_; }
    bool HasQueuedOutput() const { return !output_.empty(); }

private:
    std::unique_ptr<Transport> transport_;
    SocketOptions options_;
    LineBuffer lines_;
    std::string output_;
};

// Resolves a server name (converted to the local code page). A dotted IPv4
// address or an IPv6 literal (also in brackets) is taken as it is, without a
// look-up. Fails with
// "Server name not set", "Unable to find email server" or "Memory Allocation
// error" in `error`.
std::optional<SocketAddress> SocketResolve(const std::optional<std::u16string>& server, const SocketStatus& status,
                                           std::u16string& error);

// Connects to `port` of the first address that answers. Fails (nullptr) with
// "Socket creation error" or "Connection failed" in `error`. Reads nothing:
// the greeting arrives through SocketPoll.
std::unique_ptr<SocketConnection> SocketConnect(const SocketAddress& address, std::uint16_t port,
                                                const SocketStatus& status, std::u16string& error,
                                                const SocketOptions& options = {});

// Waits until `fd` is readable (WantRead) or writable (WantWrite), at most
// until `deadline` (absent: no limit). False on time-out or a failed wait.
bool SocketWaitReady(int fd, IoStatus io, const std::optional<std::chrono::steady_clock::time_point>& deadline);

// Without waiting: SocketReceive, which reads what has arrived or answers
// SOCKET_IDLE at once (the stream never blocks, so no readiness check is
// needed first).
int SocketPoll(SocketConnection& connection, const LineSink& sink);
// Reads once and delivers the complete lines to `sink` until it answers false.
// When the transport must send before it can read (TLS), waits for the
// stream to take data as SocketSend does (send_timeout), then reads; a
// stream that does not take it in time is broken (SOCKET_CLOSED).
int SocketReceive(SocketConnection& connection, const LineSink& sink);
// Sends the queued commands, then all of `bytes`, waiting for the peer as
// needed: 0, or -1 on error. The send is tried first; only a stream that
// cannot take more makes it wait for the descriptor.
int SocketSend(SocketConnection& connection, std::string_view bytes);
// Queues `bytes` behind the commands not yet sent, so that the commands of
// one exchange go out together in one send (SocketFlush). Once the queue
// holds kSocketGatherMax bytes it is sent at once: 0, or -1 when that send
// failed.
inline constexpr std::size_t kSocketGatherMax = 64 * 1024;
int SocketQueue(SocketConnection& connection, std::string_view bytes);
// Sends every queued command: 0, or -1 on error (the queue is then dropped).
int SocketFlush(SocketConnection& connection);
// Converts `text` to the local code page and sends it.
int SocketSendText(SocketConnection& connection, std::u16string_view text);
// Ends the connection and frees the receive buffer and the pending line.
void SocketClose(SocketConnection& connection);

}  // namespace rorur
