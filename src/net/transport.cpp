#include "net/transport.h"

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rorur {

TcpTransport::TcpTransport(int fd) : fd_(fd) {
    if (fd_ >= 0) {
        const int flags = fcntl(fd_, F_GETFL);
        if (flags >= 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    }
}

TcpTransport::~TcpTransport() { Close(); }

IoResult TcpTransport::Send(std::string_view bytes) {
    if (fd_ < 0) return {IoStatus::Failed, 0};
    for (;;) {
        // MSG_NOSIGNAL: a peer that has gone away is an error result, not SIGPIPE.
        const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n >= 0) return {IoStatus::Done, static_cast<std::size_t>(n)};
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return {IoStatus::WantWrite, 0};
        return {IoStatus::Failed, 0};
    }
}

IoResult TcpTransport::Receive(char* buffer, std::size_t capacity) {
    if (fd_ < 0) return {IoStatus::Failed, 0};
    for (;;) {
        const ssize_t n = recv(fd_, buffer, capacity, 0);
        if (n > 0) {
            // A server that writes a reply line by line holds each next line
            // back until its last one is acknowledged (Nagle): acknowledge at
            // once rather than 40 ms later. The kernel leaves this mode on
            // its own, so it is asked again after every read.
            const int one = 1;
            setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
            return {IoStatus::Done, static_cast<std::size_t>(n)};
        }
        if (n == 0) return {IoStatus::Closed, 0};
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return {IoStatus::WantRead, 0};
        return {IoStatus::Failed, 0};
    }
}

void TcpTransport::Close() {
    if (fd_ < 0) return;
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    fd_ = -1;
}

}  // namespace rorur
