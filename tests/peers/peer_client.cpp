/*
 * Talks a line protocol over one socket, blocking the caller up to a time limit. Received lines
 * wait in a queue that ReadLine alone empties; Command and the reply readers are built on it.
 * Connect has to succeed first. Each reply has to be read to its end before the next command, or
 * the leftover lines are taken for the next answer.
 */
#include "peers/peer_client.h"

#include <poll.h>

#include "text/codepage.h"

namespace rorur::peers {

bool PeerClient::Connect(const std::string& host, std::uint16_t port) {
    const auto address = SocketResolve(StrToWide(host), nullptr, error_);
    if (!address) return false;
    SocketOptions options;
    options.connect_timeout = std::chrono::seconds(10);
    options.send_timeout = std::chrono::seconds(10);
    connection_ = SocketConnect(*address, port, nullptr, error_, options);
    return connection_ != nullptr;
}

std::optional<std::string> PeerClient::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (lines_.empty()) {
        if (!connection_) return std::nullopt;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{connection_->NativeHandle(), POLLIN, 0};
        // poll sees only the socket, not input the connection has already read, so that is asked
        // for first. After a time-out or an interrupted poll the loop works out the remaining time
        // again.
        if (!connection_->HasBufferedInput() && poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        const int r = SocketReceive(*connection_, [this](std::string_view line) {
            lines_.emplace_back(line);
            return true;
        });
        if (r != SOCKET_RECEIVED && r != SOCKET_IDLE) {
            connection_.reset();
            break;
        }
    }
    if (lines_.empty()) return std::nullopt;
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    return line;
}

bool PeerClient::Send(std::string_view bytes) { return connection_ && SocketSend(*connection_, bytes) == 0; }

std::string PeerClient::Command(std::string_view line) {
    if (!Send(std::string(line) + "\r\n")) return {};
    return ReadLine().value_or(std::string());
}

std::vector<std::string> PeerClient::ReadDotList() {
    std::vector<std::string> out;
    while (auto line = ReadLine()) {
        if (*line == ".") break;
        out.push_back(std::move(*line));
    }
    return out;
}

std::vector<std::string> PeerClient::ReadSmtpReply() {
    std::vector<std::string> out;
    while (auto line = ReadLine()) {
        out.push_back(std::move(*line));
        // "250-SIZE" has more lines after it, "250 OK" ends the reply, and so does a line too
        // short for the mark.
        if (out.back().size() < 4 || out.back()[3] != '-') break;
    }
    return out;
}

}  // namespace rorur::peers
