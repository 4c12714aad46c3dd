// Runs one session over one connection to its end, waiting on the socket:
// for the tests against real servers, the benchmark and the batch program.
// The desktop cycle drives sessions from its own timers instead.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "net/session.h"
#include "net/socket.h"

namespace rorur {

struct SessionRunOptions {
    // The box being served is the one shown in the mail list.
    bool Shown = false;
    // An idle connection ends with "Connection timed-out" after this long.
    std::chrono::milliseconds Timeout = std::chrono::minutes(3);
    // The clock a session's length is measured by (SessionPace); empty: the
    // steady clock.
    std::function<std::chrono::steady_clock::time_point()> Clock;
};

// Feeds every received line to `session` and sends its commands until the
// session stops or the server closes the connection. The result is the
// session's error text: empty after a normal end (QUIT sent, then the
// server's close), else the step's text, "Server disconnected",
// "Connection timed-out" (also, with SessionPaceText's reason, for a session
// too slow for its length) or the socket layer's text. The connection is
// closed at the end.
std::u16string SessionRun(Session& session, SocketConnection& connection, const SessionRunOptions& options = {});

// Resolves `server`, connects to `port` and runs the session; connection
// errors ("Server name not set", "Connection failed", ...) are the result.
std::u16string SessionRunTo(Session& session, const std::optional<std::u16string>& server, std::uint16_t port,
                            const SessionRunOptions& options = {});

}  // namespace rorur
