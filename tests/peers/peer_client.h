// A blocking line client over the socket layer, for talking to the test
// servers by hand: send a command, wait for the reply lines.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/socket.h"

namespace rorur::peers {

class PeerClient {
public:
    // Resolves and connects; the error text is kept in error().
    bool Connect(const std::string& host, std::uint16_t port);
    const std::u16string& error() const { return error_; }
    SocketConnection& connection() { return *connection_; }

    // The next line, waiting at most `timeout`; absent on time-out or close.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Sends `line` with CR LF and returns the first reply line ("" on failure).
    std::string Command(std::string_view line);
    // The lines of a POP3 multi-line answer after its status line, up to and
    // without the "." line (dot-stuffing left as it is).
    std::vector<std::string> ReadDotList();
    // An SMTP reply: all its lines, the last one without "-" after the code.
    std::vector<std::string> ReadSmtpReply();
    bool Send(std::string_view bytes);

private:
    std::unique_ptr<SocketConnection> connection_;
    std::deque<std::string> lines_;
    std::u16string error_;
};

}  // namespace rorur::peers
