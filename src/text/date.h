// Dates: RFC 822 Date headers read into local time, the display form in the
// user's date and time pictures, the sort key read back from a display form,
// the Date header of outgoing mail and the generated Message-Id.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace rorur {

struct DateTime {
    std::uint16_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
    bool operator==(const DateTime&) const = default;
};

// --- local offset and zone conversion -----------------------------------------

// Minutes the system's zone is ahead of UTC at `now` (daylight saving in force
// included); 540 when the system cannot say.
int SystemZoneOffset(std::time_t now);
// Minutes to add to UTC for local time: `timeZone` read as a signed ±HHMM, or the
// system's zone at `now` when it is empty (or not a usable offset: beyond ±9959
// or with 60 minutes or more).
int LocalOffsetCompute(std::u16string_view timeZone, std::time_t now);
// A LocalOffset that stands for the system's zone as it was at each date
// converted (daylight saving as in force then), not at the moment of reading.
inline constexpr int kSystemZoneOffset = INT_MIN;
// The LocalOffset for received dates: `timeZone` as LocalOffsetCompute reads
// it, or kSystemZoneOffset where that would take the system's zone.
int LocalOffsetSetting(std::u16string_view timeZone);

// Offset in minutes of a header's zone text: ±HHMM; "GMT", "UT", "UTC" and
// "Z" (0); the US zones EST, EDT, CST, CDT, MST, MDT, PST, PDT; the military
// letters, which RFC 5322 says to read as UTC (their meaning was never
// agreed). Absent for another name, no zone, or a number beyond ±9959: such
// dates stay as written.
std::optional<int> DateZoneOffset(std::string_view zone);
// A real calendar date and time in the range the formatters accept (1601-30827).
bool DateIsValid(const DateTime& dt);
// Moves a date written in `zone` to local time (LocalOffset minus the zone's
// offset, with full calendar arithmetic; kSystemZoneOffset takes the system's
// offset at that instant). False when the date is not valid or
// the result falls out of range; the date is then left unchanged.
bool DateToLocal(DateTime& dt, std::string_view zone, int localOffset);

// --- parsing -------------------------------------------------------------------

// Reads `text` by a template of the letters ' ', '*', 'w', 'd', 'M', 'm', 'y',
// 'h', 'H', 'n', 's', 't' (other characters must match exactly). The result is
// converted to local time with the zone read by 't'. Absent when the text does
// not fit the template; text after the template's end is ignored.
std::optional<DateTime> DateParse(std::string_view tmpl, std::string_view text, int localOffset);

// --- names of the user's locale --------------------------------------------------

struct DateNames {
    // Format context (the genitive where a language has one) and stand-alone.
    std::array<std::u16string, 12> MonthsLong, MonthsShort, MonthsLongAlone, MonthsShortAlone;
    std::array<std::u16string, 7> DaysLong, DaysShort;  // Sunday first
    std::u16string Am, Pm, Era;
    std::u16string DefaultDatePicture, DefaultTimePicture;

    // The names of an ICU locale ("de_DE"); English names for the C locale.
    static DateNames ForLocale(const char* localeId);
    // The names of the user's default locale, made once.
    static const DateNames& Default();
};

// Formats by a Windows date picture (d, dd, ddd, dddd, M, MM, MMM, MMMM, y, yy,
// yyyy, g, gg, 'quoted text'; everything else is literal).
std::u16string DatePictureFormat(std::u16string_view picture, const DateTime& dt, const DateNames& names);
// Formats by a Windows time picture (h, hh, H, HH, m, mm, s, ss, t, tt, quotes).
std::u16string TimePictureFormat(std::u16string_view picture, const DateTime& dt, const DateNames& names);
// Reads the quoted text that starts with the '\'' at `at` in a picture ("''"
// is one quote, inside quotes too; an unclosed quote runs to the end), appends
// its characters to `literal` and returns the index after it.
std::size_t PictureReadQuoted(std::u16string_view picture, std::size_t at, std::u16string& literal);
// Day of the week, 0 = Sunday.
int DateWeekday(const DateTime& dt);

// --- display form and sort key ---------------------------------------------------

struct DateOptions {
    std::u16string DateFormat = u"dd/MM/yyyy";  // empty: the locale's picture
    std::u16string TimeFormat = u"HH:mm";
    int LocalOffset = 0;               // minutes or kSystemZoneOffset, from LocalOffsetSetting
    const DateNames* Names = nullptr;  // null: DateNames::Default()
};

inline constexpr std::size_t kDateTextMax = 255;

// The display form of a Date header value: the date in DateFormat, a space, the
// time in TimeFormat, at most 255 bytes in the local code page. When the text
// cannot be read or formatted, `out` is a copy of it (cut to 254 bytes when it is
// 256 or longer) and the result is false.
bool DateFormatDisplay(std::string_view dateText, const DateOptions& options, std::string& out);

// A sort key held compactly (trivially copyable, so a sort moves it cheaply):
// the number yyyyMMddHHmm of a date that was read, else a view of the text
// (cut to 254 characters), which must outlive the value. Compares as the key
// texts do (DateSortKeyCompare).
struct DateSortValue {
    static constexpr std::uint64_t kText = ~std::uint64_t{0};
    std::uint64_t Number = kText;
    std::u16string_view Text;  // the key when Number is kText
    bool Parsed() const { return Number != kText; }
    std::u16string KeyText() const;
};
// The order of the key texts with the user's locale, ignoring case: numbers
// compare directly when both dates were read.
int DateSortKeyCompareTexts(const DateSortValue& a, const DateSortValue& b);
inline int DateSortKeyCompare(const DateSortValue& a, const DateSortValue& b) {
    if (a.Parsed() && b.Parsed()) return a.Number < b.Number ? -1 : a.Number > b.Number ? 1 : 0;
    return DateSortKeyCompareTexts(a, b);
}

// Sort keys of display dates: "yyyyMMddHHmm" read back by the pictures, or the
// text itself (cut to 254 characters) when it does not read. Build one per sort;
// the template is derived from the pictures once.
class DateSortKeys {
public:
    explicit DateSortKeys(const DateOptions& options);
    // True when the text was read as a date.
    bool Key(std::u16string_view displayText, std::u16string& key) const;
    // The key of a text that stays in place while the value is used.
    bool Value(std::u16string_view displayText, DateSortValue& value) const;
    const std::u16string& Template() const { return template_; }

private:
    std::u16string template_;
    const DateNames* names_;
    bool usable_;
};

// One key, with the template derived for this call.
bool DateSortKey(std::u16string_view displayText, const DateOptions& options, std::u16string& key);

// --- outgoing mail -----------------------------------------------------------------

// The Date header value for `now` in the zone LocalOffset names, as
// "Mon, 3 Sep 2001 09:05:07 +0900".
std::string DateHeaderNow(std::time_t now, int localOffset);
// "<yyyyMMddHHmmss.XXXXXXXX.address>" with the local time and a 32-bit number
// that differs between messages made within the same second. `itemTag`
// identifies the message record; characters that cannot stand in an id (space,
// control characters, '<', '>') are left out of the address.
std::u16string MessageIdMake(std::uint64_t itemTag, std::u16string_view address, std::time_t now, int millisecond,
                             int localOffset);

}  // namespace rorur
