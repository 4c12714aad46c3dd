// The bound on a session's length. The idle time-out alone restarts at every
// line, so a server that answers one short line at a time could keep a
// session (and with it the batch program's profile lock) open for hours.
// Beyond a grace period a session must have moved a minimum number of bytes
// (received and sent together: sending a long message is work too) for each
// second it has lasted; every byte buys time, so a large transfer over a slow
// link goes on, while a dripping server ends with a time-out.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace rorur {

// The grace period: never shorter than this, nor than the idle time-out
// (a server may take that long over a single reply).
inline constexpr std::chrono::seconds kSessionGraceMin{60};
// The minimum average transfer rate beyond the grace period. It stays low
// enough for a session of small round trips (UIDL, DELE) over a link of
// half a second's latency.
inline constexpr long long kSessionMinBytesPerSecond = 32;

class SessionPace {
public:
    explicit SessionPace(std::chrono::milliseconds idleTimeout = kSessionGraceMin);

    // Bytes of the session that went over the connection.
    void Count(std::size_t bytes) { bytes_ += static_cast<long long>(bytes); }
    long long Bytes() const { return bytes_; }

    // The longest the session may have lasted with what it moved so far.
    std::chrono::milliseconds Allowed() const;
    // True when a session that has lasted `elapsed` is too slow to go on.
    bool Overdue(std::chrono::milliseconds elapsed) const { return elapsed > Allowed(); }

private:
    std::chrono::milliseconds grace_;
    long long bytes_ = 0;
};

// "Connection timed-out" with what the session moved in how long.
std::u16string SessionPaceText(const SessionPace& pace, std::chrono::milliseconds elapsed);

}  // namespace rorur
