// The connection, receiving into lines and sending.
#include "net/socket.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <poll.h>

#include "text/codepage.h"

namespace rorur {
namespace {

// One read takes at most this much; a longer line is joined over reads.
constexpr std::size_t kReceiveChunk = 64 * 1024;

// When a wait for the peer to take data gives up (send_timeout from now).
std::optional<std::chrono::steady_clock::time_point> SendDeadline(const SocketOptions& options) {
    if (!options.send_timeout) return std::nullopt;
    return std::chrono::steady_clock::now() + *options.send_timeout;
}

}  // namespace

// The deadline is a fixed point in time, so each pass works out afresh what is left of it and a
// poll interrupted by a signal does not start the wait over. Without a deadline wait_ms stays -1,
// which lets poll wait without limit.
bool SocketWaitReady(int fd, IoStatus io, const std::optional<std::chrono::steady_clock::time_point>& deadline) {
    for (;;) {
        int wait_ms = -1;
        if (deadline) {
            // The cast cuts fractions off: with 0.4 ms left the count is 0 and the wait ends as
            // timed out, instead of spinning on polls of zero length.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            // poll takes an int, so a very long remainder is capped at 1 << 30 ms (about 12 days)
            // before the cast, which could otherwise overflow into a negative, endless wait.
            wait_ms = static_cast<int>(std::min<long long>(left.count(), 1 << 30));
        }
        pollfd p{fd, static_cast<short>(io == IoStatus::WantRead ? POLLIN : POLLOUT), 0};
        const int r = poll(&p, 1, wait_ms);
        if (r > 0) return true;  // also on POLLERR/POLLHUP: the next send reports it
        // EINTR passes both this test and the next one and goes round the loop again.
        if (r < 0 && errno != EINTR) return false;
        if (r == 0) return false;
    }
}

std::u16string SocketResultText(int result) {
    switch (result) {
    case SOCKET_SELECT_ERROR:
        return u"Selection error";
    case SOCKET_NO_MEMORY:
        return u"Memory Allocation error";
    case SOCKET_LINE_TOO_LONG:
        return u"Line too long";
    default:
        return {};
    }
}

SocketConnection::SocketConnection(std::unique_ptr<Transport> transport, const SocketOptions& options)
    : transport_(std::move(transport)), options_(options) {}

// SocketClose takes the transport out first, so a connection already closed by hand has none left
// here and nothing is closed twice.
SocketConnection::~SocketConnection() { SocketClose(*this); }

bool SocketConnection::HasBufferedInput() const { return transport_ && transport_->BufferedInput() > 0; }

std::unique_ptr<Transport> SocketConnection::TakeTransport() {
    // Afterwards transport_ is null and NativeHandle answers -1. The functions below test that
    // before they call transport(), which would dereference the null pointer.
    lines_.Discard();
    output_.clear();
    return std::move(transport_);
}

void SocketConnection::SetTransport(std::unique_ptr<Transport> transport) {
    lines_.Discard();
    output_.clear();
    transport_ = std::move(transport);
}

int SocketPoll(SocketConnection& connection, const LineSink& sink) {
    // Tested here too because the answer differs: a connection without a descriptor is a selection
    // error to a poll, but SOCKET_CLOSED to a direct SocketReceive.
    if (connection.NativeHandle() < 0) return SOCKET_SELECT_ERROR;
    return SocketReceive(connection, sink);  // nothing there: SOCKET_IDLE
}

int SocketReceive(SocketConnection& connection, const LineSink& sink) {
    if (connection.NativeHandle() < 0) return SOCKET_CLOSED;
    LineBuffer& lines = connection.lines();
    try {
        // The reserved room is reused by the repeated reads below, and only Commit makes bytes
        // count as received. An idle or failed read therefore leaves the pending line as it was.
        char* room = lines.Reserve(kReceiveChunk);
        IoResult got = connection.transport().Receive(room, kReceiveChunk);
        // TLS may have to send (a key update, an alert) before it can read on:
        // wait until the stream takes data, as a send would, and read again.
        const auto deadline = SendDeadline(connection.options());
        while (got.status == IoStatus::WantWrite) {
            if (!SocketWaitReady(connection.NativeHandle(), IoStatus::WantWrite, deadline)) return SOCKET_CLOSED;
            got = connection.transport().Receive(room, kReceiveChunk);
        }
        // This must come before the general test: WantRead is not Done either, and a quiet
        // connection would otherwise be reported as closed.
        if (got.status == IoStatus::WantRead) return SOCKET_IDLE;
        if (got.status != IoStatus::Done) return SOCKET_CLOSED;
        lines.Commit(got.bytes);
        if (lines.Deliver(sink) == LineBuffer::Result::LineTooLong) return SOCKET_LINE_TOO_LONG;
        return SOCKET_RECEIVED;
    } catch (const std::bad_alloc&) {
        return SOCKET_NO_MEMORY;
    }
}

namespace {

// Sends all of `bytes` now.
int SendAll(SocketConnection& connection, std::string_view bytes) {
    // One deadline covers the whole call, not each wait: with a send_timeout of 30 s, a peer that
    // takes a little every 10 s still runs out of time after 30 s of waiting.
    const auto deadline = SendDeadline(connection.options());
    while (!bytes.empty()) {
        if (connection.NativeHandle() < 0) return -1;
        const IoResult sent = connection.transport().Send(bytes);
        switch (sent.status) {
        case IoStatus::Done:
            // A send may take only a part: of 100 bytes with 60 sent, the last 40 go round again.
            // The min keeps remove_prefix within the view, since going past its end is undefined.
            bytes.remove_prefix(std::min(sent.bytes, bytes.size()));
            break;
        case IoStatus::WantRead:
        case IoStatus::WantWrite:
            // Waits in the direction the transport asked for, as a TLS stream may need to read
            // before it can send on. The same bytes are then offered again.
            if (!SocketWaitReady(connection.NativeHandle(), sent.status, deadline)) return -1;
            break;
        case IoStatus::Closed:
        case IoStatus::Failed:
            return -1;
        }
    }
    return 0;
}

}  // namespace

int SocketFlush(SocketConnection& connection) {
    std::string& output = connection.output();
    if (output.empty()) return 0;
    const int result = SendAll(connection, output);
    // Cleared only now, since SendAll reads from a view into this string. It is cleared on failure
    // too: a part may already have gone out, and a later flush would send it twice.
    output.clear();
    return result;
}

int SocketQueue(SocketConnection& connection, std::string_view bytes) {
    try {
        connection.output().append(bytes);
    } catch (const std::bad_alloc&) {
        // The whole queue goes, not just the new command, so that no later flush sends a sequence
        // with a gap in it.
        connection.output().clear();
        return -1;
    }
    // With 65,000 bytes queued, another 600 make 65,600, which reaches the limit of 65,536 and
    // sends the lot.
    return connection.output().size() >= kSocketGatherMax ? SocketFlush(connection) : 0;
}

int SocketSend(SocketConnection& connection, std::string_view bytes) {
    // Queued commands go first to keep the order; if they fail, nothing of `bytes` is sent.
    if (SocketFlush(connection) != 0) return -1;
    return SendAll(connection, bytes);
}

int SocketSendText(SocketConnection& connection, std::u16string_view text) {
    try {
        return SocketSend(connection, StrToNarrow(text));
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

void SocketClose(SocketConnection& connection) {
    if (auto transport = connection.TakeTransport()) transport->Close();
    connection.lines().Release();
    // Swapping with an empty string gives the memory back, where clear() may keep the capacity.
    std::string().swap(connection.output());
}

}  // namespace rorur
