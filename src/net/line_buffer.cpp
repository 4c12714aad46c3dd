#include "net/line_buffer.h"

#include <algorithm>
#include <cstring>

namespace rorur {

char* LineBuffer::Reserve(std::size_t size) {
    if (begin_ > 0) {
        // Only an unterminated line is left before the new bytes: move it
        // to the front rather than letting the buffer creep forward.
        std::memmove(data_.data(), data_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        scan_ -= begin_;
        begin_ = 0;
    }
    if (data_.size() < end_ + size) data_.resize(std::max(end_ + size, data_.size() * 2));
    return data_.data() + end_;
}

void LineBuffer::Commit(std::size_t size) { end_ = std::min(end_ + size, data_.size()); }

std::string_view LineBuffer::Pending() const { return {data_.data() + begin_, end_ - begin_}; }

void LineBuffer::Discard() { begin_ = end_ = scan_ = 0; }

void LineBuffer::Release() {
    Discard();
    std::vector<char>().swap(data_);
}

LineBuffer::Result LineBuffer::Deliver(const LineSink& sink) {
    for (;;) {
        const std::string_view held(data_.data(), end_);
        const std::size_t cr = held.find("\r\n", scan_);
        if (cr == std::string_view::npos) break;
        if (cr - begin_ > kMaxLine) return Result::LineTooLong;
        const std::string_view line = held.substr(begin_, cr - begin_);
        begin_ = scan_ = cr + 2;
        // A Discard from within the sink empties `held` for the next round.
        if (!sink(line)) {
            Discard();
            return Result::Stopped;
        }
    }
    // A CR at the very end may be completed by an LF in the next chunk.
    scan_ = std::max(begin_, end_ > 0 ? end_ - 1 : 0);
    const std::size_t pending = end_ - begin_;
    const bool cr_last = pending > 0 && data_[end_ - 1] == '\r';
    if (pending > kMaxLine + (cr_last ? 1 : 0)) return Result::LineTooLong;
    if (begin_ == end_) begin_ = end_ = scan_ = 0;
    return Result::Delivered;
}

}  // namespace rorur
