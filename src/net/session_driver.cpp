/*
 * Runs one protocol session over one socket connection until it ends, fails or runs out of time.
 * SessionRunTo resolves and connects, then hands over to SessionRun, whose loop flushes queued
 * commands, waits for input and feeds each received line to Session::Step, which queues the next
 * commands. When the connection fails or time runs out, Session::Abort is called. The returned
 * text is the error, empty after a normal end.
 */
#include "net/session_driver.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>

#include "net/session_pace.h"

namespace rorur {
namespace {

// Waits until the connection has something to read; false on time-out.
bool WaitReadable(SocketConnection& connection, std::chrono::milliseconds timeout) {
    // Bytes already read into the connection's buffer are invisible to poll, which could wait for
    // input that never comes.
    if (connection.HasBufferedInput()) return true;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Worked out anew on each pass, so a signal that interrupts poll does not restart the full
        // wait.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{connection.NativeHandle(), POLLIN, 0};
        const int r = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
        if (r > 0) return true;
        if (r == 0) return false;
        if (errno != EINTR) return true;  // the read reports the failure
    }
}

}  // namespace

std::u16string SessionRun(Session& session, SocketConnection& connection, const SessionRunOptions& options) {
    const auto now = [&options] { return options.Clock ? options.Clock() : std::chrono::steady_clock::now(); };
    const auto start = now();
    const auto elapsed = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(now() - start); };
    SessionPace pace(options.Timeout);
    // Commands are queued as the session answers, and the queue goes out in
    // one send before the next wait: every command answering one received
    // chunk shares a send.
    session.SetSender([&connection, &pace](const SessionCommand& command) {
        pace.Count(command.bytes.size());
        return SocketQueue(connection, command.bytes) == 0;
    });
    std::u16string error;
    bool stopped = false;
    const LineSink sink = [&](std::string_view line) {
        pace.Count(line.size() + 2);  // with its CR LF
        if (session.Step(line, error, options.Shown) == StepResult::Continue) return true;
        stopped = true;
        return false;
    };
    std::u16string result;
    for (;;) {
        if (SocketFlush(connection) != 0) {
            session.Abort();
            result = u"Send error";
            break;
        }
        session.CommandsSent();
        const auto left = pace.Allowed() - elapsed();
        // The shorter limit wins: with a Timeout of 60 s and 20 s left of the pace's allowance,
        // the wait is 20 s.
        if (left.count() <= 0 || !WaitReadable(connection, std::min(options.Timeout, left))) {
            session.Abort();
            result = pace.Overdue(elapsed()) ? SessionPaceText(pace, elapsed()) : u"Connection timed-out";
            break;
        }
        const int received = SocketReceive(connection, sink);
        // Tested before `received`, so the session's own error text wins over the socket's result.
        if (stopped) {
            SocketFlush(connection);  // the QUIT of a failed step
            result = error;
            break;
        }
        if (received == SOCKET_CLOSED) {
            // After QUIT the loop keeps reading until the server closes, so a close is then the
            // normal end and `result` stays empty.
            if (!session.Finished()) {
                session.Abort();
                result = u"Server disconnected";
            }
            break;
        }
        if (received < 0) {
            session.Abort();
            result = SocketResultText(received);
            break;
        }
    }
    // A break can skip the call at the top of the loop, so work the last step put off is done
    // here.
    session.CommandsSent();
    // The sender refers to the local `pace`, which the session outlives.
    session.SetSender({});
    SocketClose(connection);
    return result;
}

std::u16string SessionRunTo(Session& session, const std::optional<std::u16string>& server, std::uint16_t port,
                            const SessionRunOptions& options) {
    std::u16string error;
    const std::optional<SocketAddress> address = SocketResolve(server, {}, error);
    if (!address) {
        session.Abort();
        return error;
    }
    std::unique_ptr<SocketConnection> connection = SocketConnect(*address, port, {}, error);
    if (!connection) {
        session.Abort();
        return error;
    }
    return SessionRun(session, *connection, options);
}

}  // namespace rorur
