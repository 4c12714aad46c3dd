// The byte stream under the line layer: plain TCP now, TLS later under the
// same interface, so that the sessions never see which one carries them.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace rorur {

// What one send or receive did. Transports never block: when the stream
// cannot move yet, they say which readiness of the descriptor to wait for
// (TLS may need to read in order to write, and the other way round).
enum class IoStatus {
    Done,       // `bytes` were moved (at least 1)
    WantRead,   // nothing moved; wait until the descriptor is readable
    WantWrite,  // nothing moved; wait until the descriptor is writable
    Closed,     // receive: the peer ended the stream
    Failed,     // the connection is broken
};

struct IoResult {
    IoStatus status = IoStatus::Failed;
    std::size_t bytes = 0;
};

class Transport {
public:
    virtual ~Transport() = default;
    // Sends a prefix of `bytes` (a partial send is normal).
    virtual IoResult Send(std::string_view bytes) = 0;
    // Receives at most `capacity` bytes into `buffer`, with a single read.
    virtual IoResult Receive(char* buffer, std::size_t capacity) = 0;
    // Bytes the transport already holds that a read of the descriptor would
    // not announce (decrypted TLS records). Plain TCP holds none.
    virtual std::size_t BufferedInput() const { return 0; }
    // Shuts the stream down in both directions and releases the descriptor.
    // Safe to call more than once.
    virtual void Close() = 0;
    // The descriptor to wait on (poll, QSocketNotifier); -1 once closed.
    virtual int NativeHandle() const = 0;
};

// A connected stream socket (TCP, or a Unix socket pair in tests). Takes
// ownership of `fd` and makes it non-blocking.
class TcpTransport final : public Transport {
public:
    explicit TcpTransport(int fd);
    ~TcpTransport() override;
    TcpTransport(const TcpTransport&) = delete;
    TcpTransport& operator=(const TcpTransport&) = delete;

    IoResult Send(std::string_view bytes) override;
    IoResult Receive(char* buffer, std::size_t capacity) override;
    void Close() override;
    int NativeHandle() const override { return fd_; }

private:
    int fd_;
};

}  // namespace rorur
