// Cuts a received byte stream into lines at CR LF, across reads.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace rorur {

// Receives one complete line without its CR LF; answers false to stop.
using LineSink = std::function<bool(std::string_view line)>;

class LineBuffer {
public:
    // The longest line accepted (bytes before the CR LF). A longer one means a
    // broken or hostile peer; the buffer would otherwise grow without bound.
    static constexpr std::size_t kMaxLine = std::size_t{1} << 20;

    enum class Result { Delivered, Stopped, LineTooLong };

    // Room for `size` more bytes after the held ones; write into it, then
    // Commit the number written.
    char* Reserve(std::size_t size);
    void Commit(std::size_t size);

    // Delivers every complete line held, in order. Only CR LF ends a line; a
    // lone CR or LF is part of it, and CR LF alone is a line of length 0.
    // The rest stays held as the pending line. When the sink answers false,
    // nothing more is delivered and the rest is dropped.
    Result Deliver(const LineSink& sink);

    // The bytes after the last complete line.
    std::string_view Pending() const;
    // Drops everything held, also from within the sink: the rest of the
    // chunk being delivered is not delivered (used when the stream under the
    // lines changes, so that bytes sent before the change are never taken as
    // coming after it).
    void Discard();
    // Drops everything and frees the memory.
    void Release();

private:
    std::vector<char> data_;
    std::size_t begin_ = 0;  // first byte not yet delivered
    std::size_t end_ = 0;    // end of the bytes held
    std::size_t scan_ = 0;   // where the search for the next CR LF resumes
};

}  // namespace rorur
