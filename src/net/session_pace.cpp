#include "net/session_pace.h"

#include <algorithm>

#include "text/codepage.h"

namespace rorur {

SessionPace::SessionPace(std::chrono::milliseconds idleTimeout)
    : grace_(std::max<std::chrono::milliseconds>(idleTimeout, kSessionGraceMin)) {}

std::chrono::milliseconds SessionPace::Allowed() const {
    // Bytes beyond any real session must not overflow the milliseconds.
    constexpr long long kBytesMax = 1LL << 40;
    return grace_ + std::chrono::milliseconds(std::min(bytes_, kBytesMax) * 1000 / kSessionMinBytesPerSecond);
}

std::u16string SessionPaceText(const SessionPace& pace, std::chrono::milliseconds elapsed) {
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    return u"Connection timed-out\n\nThe server was too slow: " + StrToWide(std::to_string(pace.Bytes())) +
           u" bytes in " + StrToWide(std::to_string(seconds)) + u" seconds";
}

}  // namespace rorur
