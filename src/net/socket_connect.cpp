// SocketResolve and SocketConnect: from a server name to a connected stream.
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <new>
#include <poll.h>
#include <unistd.h>

#include "text/codepage.h"
#include "text/idna.h"

#include "net/socket.h"

namespace rorur {
namespace {

void Show(const SocketStatus& status, std::u16string_view text) {
    // Calling an empty std::function throws, so a caller without a status display is skipped here.
    if (status) status(text);
}

// Copies the answers of getaddrinfo (TCP ones, IPv4 and IPv6) into `out`.
void TakeAddresses(const addrinfo* list, SocketAddress& out) {
    // Keeps the order getaddrinfo chose and stops once the array is full; `count` is both the
    // number stored and the next free slot.
    for (const addrinfo* ai = list; ai && out.count < SocketAddress::kMaxEndpoints; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6) continue;
        // Must precede the copy: a longer address would write past the end of the storage.
        if (ai->ai_addrlen > sizeof(sockaddr_storage)) continue;
        SocketEndpoint& e = out.endpoints[out.count++];
        std::memcpy(&e.storage, ai->ai_addr, ai->ai_addrlen);
        e.length = ai->ai_addrlen;
    }
}

// getaddrinfo with the given extra flags; false when it found nothing usable.
bool LookUp(const std::string& name, int flags, SocketAddress& out) {
    // The zeroed family field asks for IPv4 and IPv6 alike. Naming the socket type and protocol
    // keeps getaddrinfo from listing the same address once per type, which would use up the few
    // slots with duplicates.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = flags;
    addrinfo* list = nullptr;
    // No service is passed, so the ports stay 0 until SetPort fills them in for one attempt.
    if (getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) return false;
    // The socket addresses belong to the list, so they are copied out before it is freed.
    TakeAddresses(list, out);
    freeaddrinfo(list);
    return !out.empty();
}

void SetPort(sockaddr_storage& storage, std::uint16_t port) {
    // The port field is in network byte order: port 110 (0x006E) is stored as the bytes 00 6E on
    // any machine. The field is reached through a different struct for each family.
    if (storage.ss_family == AF_INET) reinterpret_cast<sockaddr_in&>(storage).sin_port = htons(port);
    else if (storage.ss_family == AF_INET6) reinterpret_cast<sockaddr_in6&>(storage).sin6_port = htons(port);
}

// Waits for a non-blocking connect to finish; true when it succeeded.
bool FinishConnect(int fd, const SocketOptions& options) {
    // The maximum only fills the variable when there is no timeout; the loop tests the option
    // itself and never calculates with it.
    const auto deadline = options.connect_timeout ? std::chrono::steady_clock::now() + *options.connect_timeout
                                                  : std::chrono::steady_clock::time_point::max();
    for (;;) {
        int wait_ms = -1;
        if (options.connect_timeout) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            wait_ms = static_cast<int>(std::min<long long>(left.count(), 1 << 30));
        }
        pollfd p{fd, POLLOUT, 0};
        const int r = poll(&p, 1, wait_ms);
        // Starts a new pass, which takes the time already spent off the next wait.
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        // poll reports the descriptor as ready when the connect has failed as well. SO_ERROR tells
        // the two apart: 0 means connected, otherwise it holds the error, such as ECONNREFUSED.
        int error = 0;
        socklen_t length = sizeof error;
        return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
}

// One attempt: -1 when no socket could be made, -2 when the connect failed,
// else the connected descriptor.
int ConnectOne(const SocketEndpoint& endpoint, std::uint16_t port, const SocketOptions& options) {
    // The port is set in a copy, so the caller's address keeps port 0 and can be used again for
    // another port.
    sockaddr_storage target = endpoint.storage;
    SetPort(target, port);
    // Non-blocking from the start: connect then returns at once with EINPROGRESS and FinishConnect
    // can apply the timeout. The stream stays non-blocking afterwards, which SocketPoll relies on.
    const int fd = socket(target.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return -1;
    int r;
    do {
        r = connect(fd, reinterpret_cast<const sockaddr*>(&target), endpoint.length);
    } while (r < 0 && errno == EINTR);
    // connect may succeed at once, as can happen on the local host. Of the errors only EINPROGRESS
    // is worth waiting for; another one, such as an unreachable network, fails without using up
    // the timeout.
    const bool ok = r == 0 || (errno == EINPROGRESS && FinishConnect(fd, options));
    if (!ok) {
        close(fd);
        return -2;
    }
    // Commands are written whole; do not hold a short one back waiting for an ACK.
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

}  // namespace

std::string SocketAddress::ToString() const {
    if (empty()) return {};
    const sockaddr_storage& s = endpoints[0].storage;
    char text[INET6_ADDRSTRLEN] = {};
    // Whatever is not IPv4 is read as IPv6, which holds because TakeAddresses stores no other
    // family.
    const void* raw = s.ss_family == AF_INET
                          ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in&>(s).sin_addr)
                          : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6&>(s).sin6_addr);
    if (!inet_ntop(s.ss_family, raw, text, sizeof text)) return {};
    return text;
}

std::optional<SocketAddress> SocketResolve(const std::optional<std::u16string>& server, const SocketStatus& status,
                                           std::u16string& error) {
    Show(status, u"Finding Host...");
    if (!server || server->empty()) {
        error = u"Server name not set";
        return std::nullopt;
    }
    try {
        // This narrow form is kept only for an all-ASCII name; one with any other character is
        // replaced below by its IDNA form, or refused when it has none.
        std::string name = StrToNarrow(*server);
        // An internationalised name is looked up by its ASCII form.
        const bool ascii = std::all_of(server->begin(), server->end(), [](char16_t c) { return c < 0x80; });
        if (!ascii) {
            const std::optional<std::string> idna = IdnaToAscii(*server);
            if (!idna) {
                error = u"Unable to find email server";
                return std::nullopt;
            }
            name = *idna;
        }
        // An IPv6 address may be written in brackets, as in URLs: "[::1]".
        if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
        // The numeric attempt comes first and settles literals without asking a name server.
        // LookUp fails only while `address` is still empty, so the second attempt also starts at
        // the first slot.
        SocketAddress address;
        // A NUL inside would cut the name short: such a name finds nothing.
        const bool found =
            name.find('\0') == std::string::npos && (LookUp(name, AI_NUMERICHOST, address) || LookUp(name, 0, address));
        if (!found) {
            error = u"Unable to find email server";
            return std::nullopt;
        }
        return address;
    } catch (const std::bad_alloc&) {
        error = u"Memory Allocation error";
        return std::nullopt;
    }
}

std::unique_ptr<SocketConnection> SocketConnect(const SocketAddress& address, std::uint16_t port,
                                                const SocketStatus& status, std::u16string& error,
                                                const SocketOptions& options) {
    Show(status, u"Connecting...");
    bool made_socket = false;
    for (std::size_t i = 0; i < address.count; ++i) {
        // The timeout applies to each attempt anew: four silent addresses at 10 s each can take 40
        // s in all.
        const int fd = ConnectOne(address.endpoints[i], port, options);
        if (fd >= 0) return std::make_unique<SocketConnection>(std::make_unique<TcpTransport>(fd), options);
        // Remembers that at least one attempt got as far as connecting. Results of -1 and then -2
        // thus end in "Connection failed"; "Socket creation error" needs -1 from all of them. An
        // empty address list also counts as a failed connection.
        made_socket = made_socket || fd == -2;
    }
    error = made_socket || address.empty() ? u"Connection failed" : u"Socket creation error";
    return nullptr;
}

}  // namespace rorur
