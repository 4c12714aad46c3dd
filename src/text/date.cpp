// Local offset, zone conversion, the outgoing Date header and Message-Id.
#include "text/date.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "text/strings.h"
#include "text/utf8.h"

namespace rorur {
namespace {

constexpr int kDefaultOffset = 540;  // what "+0900" gives
// Both limits fit the 16-bit Year of DateTime; FromMinutes checks them before it narrows the year.
constexpr int kMinYear = 1601, kMaxYear = 30827;
constexpr const char* kDayAbbrev[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthAbbrev[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Days since 1970-01-01 of a proleptic Gregorian date.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // Counts years from March, so that the leap day is the last day of a year; January and
    // February belong to the year before.
    y -= m <= 2;
    // Rounds down for negative years too, which keeps yoe within 0..399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years or 146097 days, and 719468 is the distance from 0000-03-01 to
    // 1970-01-01. For 1970-01-01: era 4, yoe 369, doy 306, doe 135080, and 584388 + 135080 -
    // 719468 = 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same March-based years. Day 0 gives doe 135080, yoe 369,
// doy 306 and mp 10, which is January 1; the last line then adds the year back, giving 1970.
void CivilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
}

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `m` must be 1 to 12, as it indexes the table.
unsigned DaysInMonth(unsigned y, unsigned m) {
    static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Minutes since the epoch <-> DateTime (seconds kept aside).
long long ToMinutes(const DateTime& dt) {
    return DaysFromCivil(dt.Year, dt.Month, dt.Day) * 1440 + dt.Hour * 60 + dt.Minute;
}

bool FromMinutes(long long minutes, std::uint16_t second, DateTime& dt) {
    long long days = minutes / 1440, rest = minutes % 1440;
    // Division truncates toward zero, so times before 1970 leave a negative rest. Minute -1
    // becomes day -1 with rest 1439, that is 1969-12-31 23:59.
    if (rest < 0) {
        rest += 1440;
        --days;
    }
    long long y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    // Tested before `dt` is written, so the caller's value is untouched on failure.
    if (y < kMinYear || y > kMaxYear) return false;
    dt = {static_cast<std::uint16_t>(y),         static_cast<std::uint16_t>(m),         static_cast<std::uint16_t>(d),
          static_cast<std::uint16_t>(rest / 60), static_cast<std::uint16_t>(rest % 60), second};
    return true;
}

// A ±HHMM value as minutes; absent beyond ±9959.
std::optional<int> HhmmMinutes(int value, bool allowBigMinutes) {
    // Negating INT_MIN would overflow.
    if (value == INT_MIN) return std::nullopt;
    const int a = value < 0 ? -value : value;
    if (a > 9959) return std::nullopt;
    // The last two digits may be 60 or more only when the caller allows it: 190 is then 60 + 90 =
    // 150 minutes, otherwise absent.
    if (!allowBigMinutes && a % 100 >= 60) return std::nullopt;
    // 930 gives 9 * 60 + 30 = 570 and -330 gives -210; the sign applies to hours and minutes
    // together.
    const int minutes = a / 100 * 60 + a % 100;
    return value < 0 ? -minutes : minutes;
}

DateTime LocalNow(std::time_t now, int localOffset) {
    if (localOffset == kSystemZoneOffset) localOffset = SystemZoneOffset(now);
    DateTime dt;
    const long long t = static_cast<long long>(now);
    long long minutes = t / 60, sec = t % 60;
    // The same rounding down as in FromMinutes: second -1 is second 59 of minute -1.
    if (sec < 0) {
        sec += 60;
        --minutes;
    }
    // A time outside the supported years becomes the epoch, so callers get a date whose month can
    // index the name table.
    if (!FromMinutes(minutes + localOffset, static_cast<std::uint16_t>(sec), dt)) dt = {1970, 1, 1, 0, 0, 0};
    return dt;
}

// A cheap 32-bit mixer (the finaliser of MurmurHash3's 64-bit variant).
std::uint32_t Mix(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return static_cast<std::uint32_t>(x);
}

}  // namespace

int SystemZoneOffset(std::time_t now) {
    std::tm tm{};
    if (!localtime_r(&now, &tm)) return kDefaultOffset;
    // tm_gmtoff is in seconds east of UTC and includes daylight saving time at `now`, so the
    // result can differ between two moments.
    return static_cast<int>(tm.tm_gmtoff / 60);
}

int LocalOffsetSetting(std::u16string_view timeZone) {
    if (!timeZone.empty()) {
        // Minutes of 60 or more are refused here, unlike in a message's zone. An empty or refused
        // setting gives kSystemZoneOffset, a marker that must be resolved before any arithmetic.
        if (auto minutes = HhmmMinutes(StrToInt(timeZone), false)) return *minutes;
    }
    return kSystemZoneOffset;
}

int LocalOffsetCompute(std::u16string_view timeZone, std::time_t now) {
    const int offset = LocalOffsetSetting(timeZone);
    return offset == kSystemZoneOffset ? SystemZoneOffset(now) : offset;
}

std::optional<int> DateZoneOffset(std::string_view zone) {
    // A signed zone is decided here alone: one out of range is absent and is not looked up among
    // the names.
    if (!zone.empty() && (zone[0] == '+' || zone[0] == '-')) return HhmmMinutes(StrToInt(zone), true);
    static constexpr std::pair<std::string_view, int> kNamed[] = {
        {"GMT", 0},       {"UT", 0},        {"UTC", 0},       {"EST", -5 * 60}, {"EDT", -4 * 60}, {"CST", -6 * 60},
        {"CDT", -5 * 60}, {"MST", -7 * 60}, {"MDT", -6 * 60}, {"PST", -8 * 60}, {"PDT", -7 * 60},
    };
    for (const auto& [name, minutes] : kNamed)
        if (StrEqualNoCase(zone, name)) return minutes;
    // A single letter other than J (which names no zone) is a military zone.
    if (zone.size() == 1) {
        // Setting bit 0x20 lowers a letter; the range test then drops digits and punctuation. Each
        // accepted letter counts as UTC, not as an offset of its own.
        const char c = static_cast<char>(zone[0] | 0x20);
        if (c >= 'a' && c <= 'z' && c != 'j') return 0;
    }
    return std::nullopt;
}

bool DateIsValid(const DateTime& dt) {
    // The month is tested before DaysInMonth uses it as an index. Second 60 is refused, so a leap
    // second makes the date invalid.
    return dt.Year >= kMinYear && dt.Year <= kMaxYear && dt.Month >= 1 && dt.Month <= 12 && dt.Day >= 1 &&
           dt.Day <= DaysInMonth(dt.Year, dt.Month) && dt.Hour < 24 && dt.Minute < 60 && dt.Second < 60;
}

bool DateToLocal(DateTime& dt, std::string_view zone, int localOffset) {
    if (!DateIsValid(dt)) return false;
    const std::optional<int> zoneOffset = DateZoneOffset(zone);
    if (!zoneOffset) return true;  // a named zone or none: kept as written
    // The offset is what the zone is ahead of UTC, so it is subtracted: 12:00 at +0900 is 03:00
    // UTC.
    const long long utc = ToMinutes(dt) - *zoneOffset;
    // Asks for the system offset at the time of the date itself, not at the present, so a summer
    // date gets summer time even when read in winter.
    if (localOffset == kSystemZoneOffset) localOffset = SystemZoneOffset(static_cast<std::time_t>(utc * 60));
    DateTime moved;
    // Works on a copy, so `dt` keeps its value when the shift leaves the supported years.
    if (!FromMinutes(utc + localOffset, dt.Second, moved)) return false;
    dt = moved;
    return true;
}

int DateWeekday(const DateTime& dt) {
    // A month of 0 is read as January.
    const long long days = DaysFromCivil(dt.Year, dt.Month ? dt.Month : 1, dt.Day);
    // days % 7 lies between -6 and 6, and adding 11 makes it positive. Day 0 gives 11 % 7 = 4,
    // Thursday when Sunday is 0, as in kDayAbbrev.
    return static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
}

std::string DateHeaderNow(std::time_t now, int localOffset) {
    // Resolved once, before use, so that the clock time and the printed zone come from the same
    // offset.
    if (localOffset == kSystemZoneOffset) localOffset = SystemZoneOffset(now);
    const DateTime dt = LocalNow(now, localOffset);
    const int a = localOffset < 0 ? -localOffset : localOffset;
    char buf[64];
    // The names come from the tables rather than strftime, so the header stays English in any
    // locale. For the zone, -210 minutes gives 210 / 60 * 100 + 30 = 330, printed as "-0330".
    std::snprintf(buf, sizeof buf, "%s, %d %s %d %02d:%02d:%02d %c%04d", kDayAbbrev[DateWeekday(dt)], dt.Day,
                  kMonthAbbrev[dt.Month - 1], dt.Year, dt.Hour, dt.Minute, dt.Second, localOffset < 0 ? '-' : '+',
                  a / 60 * 100 + a % 60);
    return buf;
}

std::u16string MessageIdMake(std::uint64_t itemTag, std::u16string_view address, std::time_t now, int millisecond,
                             int localOffset) {
    // Shared by all threads. It changes the seed even when tag, time and millisecond repeat; after
    // the shift by 40 its low 24 bits remain.
    static std::atomic<std::uint32_t> sequence{0};
    const DateTime dt = LocalNow(now, localOffset);
    const std::uint64_t seed = itemTag * 0x9E3779B97F4A7C15ULL + static_cast<std::uint64_t>(now) * 1000 +
                               static_cast<std::uint64_t>(millisecond) +
                               (static_cast<std::uint64_t>(sequence.fetch_add(1)) << 40);
    char buf[48];
    std::snprintf(buf, sizeof buf, "<%04d%02d%02d%02d%02d%02d.%08X.", dt.Year, dt.Month, dt.Day, dt.Hour, dt.Minute,
                  dt.Second, static_cast<unsigned>(Mix(seed)));
    std::u16string id = Utf8ToUtf16(buf);
    // Leaves out controls, spaces, DEL and angle brackets, so nothing in the address can end the
    // id before the closing '>'. Characters above 0x7F are kept.
    for (char16_t c : address)
        if (c > 0x20 && c != 0x7F && c != '<' && c != '>') id += c;
    id += u'>';
    return id;
}

}  // namespace rorur
