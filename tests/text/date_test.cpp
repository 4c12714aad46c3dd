/*
 * Checks how mail dates are read, shown and turned into sort keys, and how zone offsets, Date
 * headers and Message-IDs are made. A header is parsed, moved to the local offset and written with
 * a date and a time picture; the shown text can then be read back with the same pictures to give a
 * key of digits that sorts by time. DateOptions carries the pictures, the offset and a pointer to
 * the locale's names in both directions, so the names must outlive the options. Some tests replace
 * the TZ environment variable, which the whole process shares, and put it back at the end.
 */
#include "text/date.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <regex>
#include <vector>

#include "text/strings.h"
#include "text/utf8.h"

namespace rorur {
namespace {

// Leaves the date and time pictures as DateOptions sets them, so the expected texts in the tests
// depend on those defaults, which show as "13/03/2001 01:00".
DateOptions Defaults(int offset) {
    DateOptions o;
    o.LocalOffset = offset;
    o.Names = &DateNames::Default();
    return o;
}

// Returns the output even when parsing fails, since the text produced in that case is part of what
// the tests check.
std::string Display(std::string_view text, const DateOptions& o, bool* ok = nullptr) {
    std::string out;
    const bool r = DateFormatDisplay(text, o, out);
    if (ok) *ok = r;
    return out;
}

struct DisplayCase {
    const char* name;
    const char* header;
    // Minutes east of UTC, so 330 is +0530.
    int localOffset;
    const char* shown;
    // Whether the header was read as a date. If not, the shown text is the header itself.
    bool parsed;
};

TEST(DateFormatDisplay, HeadersInDefaultPictures) {
    // A known zone is subtracted and the local offset added: 10:00 +0900 is 01:00 UTC, and 10:00
    // GMT at 330 minutes is 15:30. With no zone, or one that is not recognized or out of range,
    // the time is shown as written, even if a local offset is given. Years up to 70 count from
    // 2000, 71 from 1900, and the three-digit 101 also from 1900, giving 2001.
    const DisplayCase cases[] = {
        {"zone_to_utc", "Tue, 13 Mar 2001 10:00:00 +0900", 0, "13/03/2001 01:00", true},
        {"gmt_to_plus0530", "Tue, 13 Mar 2001 10:00:00 GMT", 330, "13/03/2001 15:30", true},
        {"ut_ignoring_case", "Tue, 13 Mar 2001 10:00:00 ut", 60, "13/03/2001 11:00", true},
        {"day_rolls_over", "13 Mar 2001 23:30:00 -0100", 0, "14/03/2001 00:30", true},
        {"year_rolls_back", "Mon, 1 Jan 2001 00:10:00 +0100", 0, "31/12/2000 23:10", true},
        {"leap_day", "Wed, 28 Feb 2024 23:00:00 -0200", 0, "29/02/2024 01:00", true},
        {"utc", "Tue, 13 Mar 2001 10:00:00 UTC", 60, "13/03/2001 11:00", true},
        {"z", "Tue, 13 Mar 2001 10:00:00 Z", 60, "13/03/2001 11:00", true},
        {"est", "Tue, 13 Mar 2001 10:00:00 EST", 0, "13/03/2001 15:00", true},
        {"edt", "Tue, 13 Mar 2001 10:00:00 edt", 0, "13/03/2001 14:00", true},
        {"cst", "Tue, 13 Mar 2001 10:00:00 CST", 0, "13/03/2001 16:00", true},
        {"cdt", "Tue, 13 Mar 2001 10:00:00 CDT", 0, "13/03/2001 15:00", true},
        {"mst", "Tue, 13 Mar 2001 10:00:00 MST", 0, "13/03/2001 17:00", true},
        {"mdt", "Tue, 13 Mar 2001 10:00:00 MDT", 0, "13/03/2001 16:00", true},
        {"pst", "Tue, 13 Mar 2001 10:00:00 PST", 0, "13/03/2001 18:00", true},
        {"pdt", "Tue, 13 Mar 2001 10:00:00 PDT", 0, "13/03/2001 17:00", true},
        {"military_letter_is_utc", "Tue, 13 Mar 2001 10:00:00 A", 60, "13/03/2001 11:00", true},
        {"unknown_name_kept", "Tue, 13 Mar 2001 10:00:00 JST", 0, "13/03/2001 10:00", true},
        {"j_is_no_zone", "Tue, 13 Mar 2001 10:00:00 J", 60, "13/03/2001 10:00", true},
        {"no_zone_kept", "Tue, 13 Mar 2001 10:00", 600, "13/03/2001 10:00", true},
        {"comment_ignored", "Tue, 13 Mar 2001 10:00:00 +0900 (JST)", 540, "13/03/2001 10:00", true},
        {"dashes", "Tue, 13-Mar-2001 10:00:00 +0000", 0, "13/03/2001 10:00", true},
        {"no_seconds", "Tue, 13 Mar 2001 10:00 +0000", 0, "13/03/2001 10:00", true},
        {"no_comma", "Tue 13 Mar 2001 10:00:00 +0000", 0, "13/03/2001 10:00", true},
        {"asctime_order", "Tue Mar 13 10:00:00 2001 +0000", 0, "13/03/2001 10:00", true},
        {"year_70", "Fri, 2 Jan 70 10:00:00 +0000", 0, "02/01/2070 10:00", true},
        {"year_71", "Fri, 2 Jan 71 10:00:00 +0000", 0, "02/01/1971 10:00", true},
        {"year_101", "Fri, 2 Jan 101 10:00:00 +0000", 0, "02/01/2001 10:00", true},
        {"full_month_name", "Tue, 13 March 2001 10:00:00 +0000", 0, "Tue, 13 March 2001 10:00:00 +0000", false},
        {"day_zero", "Tue, 0 Mar 2001 10:00:00 +0000", 0, "Tue, 0 Mar 2001 10:00:00 +0000", false},
        {"no_such_day", "Tue, 31 Feb 2001 10:00:00 +0000", 0, "Tue, 31 Feb 2001 10:00:00 +0000", false},
        {"hour_25", "Tue, 13 Mar 2001 25:00:00 +0000", 0, "Tue, 13 Mar 2001 25:00:00 +0000", false},
        {"huge_numbers", "Tue, 99999999 Mar 99999999 10:00:00 +0000", 0, "Tue, 99999999 Mar 99999999 10:00:00 +0000",
         false},
        {"huge_zone_not_applied", "Tue, 13 Mar 2001 10:00:00 +99999999", 0, "13/03/2001 10:00", true},
        {"lowest_zone_not_applied", "Tue, 13 Mar 2001 10:00:00 -99999999999", 0, "13/03/2001 10:00", true},
        {"empty", "", 0, "", false},
    };
    for (const auto& c : cases) {
        bool ok = false;
        EXPECT_EQ(Display(c.header, Defaults(c.localOffset), &ok), c.shown) << c.name;
        EXPECT_EQ(ok, c.parsed) << c.name;
    }
}

TEST(DateFormatDisplay, LongInputIsCutAndReported) {
    std::string out;
    // 300 characters are over the limit, so the output is the first 254 of them and the result is
    // false.
    EXPECT_FALSE(DateFormatDisplay(std::string(300, 'x'), Defaults(0), out));
    EXPECT_EQ(out, std::string(254, 'x'));
    // 255 characters are still read (and here fail as a date, copied whole).
    EXPECT_FALSE(DateFormatDisplay(std::string(255, 'x'), Defaults(0), out));
    EXPECT_EQ(out.size(), 255u);
}

TEST(DateFormatDisplay, LongInputIsNotCutInsideACharacter) {
    // 253 ASCII bytes and then a two-byte UTF-8 character: byte 254 would split it.
    std::string text(253, 'a');
    // The character takes bytes 253 and 254. A cut after 254 bytes would keep only its first half,
    // so the whole character is left out and 253 bytes remain.
    text += "\xC3\xA9";
    text += std::string(10, 'b');
    std::string out;
    EXPECT_FALSE(DateFormatDisplay(text, Defaults(0), out));
    EXPECT_EQ(out, std::string(253, 'a'));
}

TEST(DatePictureFormat, WindowsPictureLetters) {
    const DateNames& en = DateNames::ForLocale("en_US");
    // One-digit day, month, minute and second make the padded and unpadded letters give different
    // results, and hour 15 separates the 12-hour from the 24-hour clock.
    const DateTime dt{2001, 3, 4, 15, 7, 9};  // a Sunday
    // The number of repeated letters picks the form: "d" is the plain number, "dd" pads it, "ddd"
    // is the short name, and four or more give the long name. Quoted text is copied, a doubled
    // quote gives one quote, and a missing end quote runs to the end of the picture. Time letters
    // mean nothing in a date picture and are copied, so "hh:mm d" gives "hh:mm 4".
    const std::pair<const char*, const char*> dates[] = {
        {"d/M/y", "4/3/1"},
        {"dd/MM/yy", "04/03/01"},
        {"yyyy-MM-dd", "2001-03-04"},
        {"ddd, d MMM yyyy", "Sun, 4 Mar 2001"},
        {"dddd d MMMM yyyy", "Sunday 4 March 2001"},
        {"ddddd MMMMM", "Sunday March"},
        {"'day' d 'of' MMMM", "day 4 of March"},
        {"d 'o''clock' ''x''", "4 o'clock 'x'"},
        {"'unterminated d", "unterminated d"},
        {"hh:mm d", "hh:mm 4"},
        {"g yyyy", "AD 2001"},
        {"", ""},
    };
    for (const auto& [picture, shown] : dates)
        EXPECT_EQ(Utf16ToUtf8(DatePictureFormat(W(picture), dt, en)), shown) << picture;
    // The reverse holds for time pictures, where "dd/MM" is copied unchanged. One "t" gives the
    // first letter of the AM or PM mark, two give all of it.
    const std::pair<const char*, const char*> times[] = {
        {"HH:mm:ss", "15:07:09"}, {"H:m:s", "15:7:9"},      {"h:mm tt", "3:07 PM"},
        {"hh:mm t", "03:07 P"},   {"HH 'h' mm", "15 h 07"}, {"dd/MM", "dd/MM"},
    };
    for (const auto& [picture, shown] : times)
        EXPECT_EQ(Utf16ToUtf8(TimePictureFormat(W(picture), dt, en)), shown) << picture;
    // The 12-hour clock has no hour 0: midnight and noon both show 12 and differ only in the mark.
    EXPECT_EQ(Utf16ToUtf8(TimePictureFormat(u"h:mm tt", DateTime{2001, 3, 4, 0, 5, 0}, en)), "12:05 AM");
    EXPECT_EQ(Utf16ToUtf8(TimePictureFormat(u"h:mm tt", DateTime{2001, 3, 4, 12, 5, 0}, en)), "12:05 PM");
}

TEST(DatePictureFormat, NamesOfTheLocale) {
    const DateNames& de = DateNames::ForLocale("de_DE");
    const DateTime dt{2001, 3, 4, 15, 7, 9};
    EXPECT_EQ(DatePictureFormat(u"dddd, d. MMMM yyyy", dt, de), W("Sonntag, 4. März 2001"));
    // Russian: the genitive with a day number, the nominative without one.
    const DateNames& ru = DateNames::ForLocale("ru_RU");
    EXPECT_EQ(DatePictureFormat(u"d MMMM", dt, ru), W("4 марта"));
    EXPECT_EQ(DatePictureFormat(u"MMMM yyyy", dt, ru), W("март 2001"));
}

TEST(DateNames, CLocaleIsEnglishWithPictures) {
    const DateNames n = DateNames::ForLocale("en_US_POSIX");
    EXPECT_EQ(n.MonthsShort[0], u"Jan");
    // Day names start with Sunday at index 0, so index 6 is Saturday.
    EXPECT_EQ(n.DaysLong[6], u"Saturday");
    EXPECT_EQ(n.Am, u"AM");
    EXPECT_FALSE(n.DefaultDatePicture.empty());
    EXPECT_NE(n.DefaultTimePicture.find(u'm'), std::u16string::npos);
}

TEST(DateFormatDisplay, EmptyPicturesUseTheLocale) {
    DateOptions o = Defaults(0);
    const DateNames en = DateNames::ForLocale("en_US");
    o.Names = &en;
    // Empty pictures are the signal to use the locale's own default ones.
    o.DateFormat.clear();
    o.TimeFormat.clear();
    // The expected text is built from the locale's pictures instead of being written out, because
    // those can differ between versions of the locale data. Date and time are joined by one space.
    const std::string expected =
        Utf16ToUtf8(DatePictureFormat(en.DefaultDatePicture, {2001, 3, 13, 10, 0, 0}, en) + u" " +
                    TimePictureFormat(en.DefaultTimePicture, {2001, 3, 13, 10, 0, 0}, en));
    EXPECT_EQ(Display("Tue, 13 Mar 2001 10:00:00 +0000", o), expected);
    // Guards against both sides agreeing on a text that lacks the time.
    EXPECT_NE(expected.find("10:00"), std::string::npos);
}

TEST(DateParse, TemplateLetters) {
    struct Case {
        const char* tmpl;
        const char* text;
        std::optional<DateTime> result;
    };
    // In a template "M" is a month number and "m" a month name, which is why minutes are "n".
    // Other characters must match exactly, so "13x03.2001" fails on "d.M.y". "*" skips text up to
    // the character that follows it: "*, d m y" passes over "Tuesday" but fails when there is no
    // comma. Text left after the template is ignored, yet a longer word such as "Mars" is not
    // taken for "Mar".
    const Case cases[] = {
        {"d/M/y H:n", "13/03/2001 01:00", DateTime{2001, 3, 13, 1, 0, 0}},
        {"d/M/y H:n", "13/0/2001 01:00", std::nullopt},
        {"d.M.y", "13x03.2001", std::nullopt},
        {"*, d m y", "Tuesday, 13 Mar 2001", DateTime{2001, 3, 13, 0, 0, 0}},
        {"*, d m y", "Tuesday 13 Mar 2001", std::nullopt},
        {"d m y*", "13 Mar 2001 anything", DateTime{2001, 3, 13, 0, 0, 0}},
        {"d m y", "13 MAR 1999 trailing", DateTime{1999, 3, 13, 0, 0, 0}},
        {"d m y", "13 Mars 1999", std::nullopt},
        {"d", "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(DateParse(c.tmpl, c.text, 0), c.result) << c.tmpl << " | " << c.text;
}

TEST(DateSortKey, ReadsTheDisplayFormBack) {
    const DateNames en = DateNames::ForLocale("en_US");
    struct Case {
        const char* dateFormat;
        const char* timeFormat;
        const char* text;
        const char* key;
    };
    // A key is year, month, day, hour and minute in fixed widths, so comparing texts compares
    // times; seconds are dropped. The AM or PM mark is applied wherever it stands: 1:05 PM gives
    // 1305, 12:05 AM gives 0005 and 12:05 P gives 1205. A text that does not fit the pictures is
    // its own key.
    const Case cases[] = {
        {"dd/MM/yyyy", "HH:mm", "13/03/2001 01:00", "200103130100"},
        {"dd/MM/yyyy", "HH:mm", "not a date", "not a date"},
        {"yy-M-d", "H:mm:ss", "01-3-13 1:02:03", "200103130102"},
        {"ddd, d MMM yyyy", "HH:mm", "Tue, 13 Mar 2001 10:00", "200103131000"},
        {"dddd d MMMM yyyy", "HH:mm", "Tuesday 13 March 2001 10:00", "200103131000"},
        {"d 'de' MMMM 'de' yyyy", "HH:mm", "13 de March de 2001 10:00", "200103131000"},
        {"M/d/yyyy", "h:mm tt", "3/13/2001 1:05 PM", "200103131305"},
        {"M/d/yyyy", "h:mm tt", "3/13/2001 12:05 AM", "200103130005"},
        {"M/d/yyyy", "h:mm t", "3/13/2001 12:05 P", "200103131205"},
        {"M/d/yyyy", "tt h:mm", "3/13/2001 PM 2:05", "200103131405"},
        {"dd/MM/yyyy", "", "13/03/2001 01:00", "13/03/2001 01:00"},
    };
    for (const auto& c : cases) {
        DateOptions o;
        o.DateFormat = W(c.dateFormat);
        o.TimeFormat = W(c.timeFormat);
        o.Names = &en;
        std::u16string key;
        DateSortKey(W(c.text), o, key);
        EXPECT_EQ(Utf16ToUtf8(key), c.key) << c.dateFormat << " " << c.timeFormat << " | " << c.text;
    }
}

// Repeated picture letters shrink to one and minutes turn into "n", giving a template in the
// letters that DateParse() reads.
TEST(DateSortKey, TemplateOfTheDefaultPictures) { EXPECT_EQ(DateSortKeys(DateOptions{}).Template(), u"d/M/y H:n"); }

TEST(DateSortKey, LocaleMonthNamesSortByDate) {
    const DateNames de = DateNames::ForLocale("de_DE");
    DateOptions o;
    o.DateFormat = u"d. MMM yyyy";
    o.Names = &de;
    // The shown text is produced by the formatter, so the test does not depend on how the locale
    // data abbreviates March.
    const std::u16string shown = DatePictureFormat(o.DateFormat, {2001, 3, 13, 0, 0, 0}, de) + u" 10:00";
    std::u16string key;
    EXPECT_TRUE(DateSortKey(shown, o, key)) << Utf16ToUtf8(shown);
    EXPECT_EQ(key, u"200103131000");
}

TEST(DateSortKey, LongTextIsCut) {
    std::u16string key;
    // The key of an unreadable text is the text itself, held to the same 254 units as a shown
    // date.
    EXPECT_FALSE(DateSortKey(std::u16string(300, u'7'), DateOptions{}, key));
    EXPECT_EQ(key.size(), 254u);
}

TEST(LocalOffset, SettingOrSystemZone) {
    const std::time_t summer = 1719835200;  // 2024-07-01 12:00 UTC
    const std::time_t winter = 1704110400;  // 2024-01-01 12:00 UTC
    // The last two digits are minutes and those before them hours: "+0900" is 9 * 60 = 540. A
    // short "+9" is therefore nine minutes, and a missing sign means plus.
    const std::pair<const char16_t*, int> settings[] = {
        {u"+0000", 0}, {u"+0900", 540}, {u"0530", 330}, {u"-0500", -300}, {u"+9", 9}, {u"-0030", -30},
    };
    for (const auto& [tz, minutes] : settings) EXPECT_EQ(LocalOffsetCompute(tz, summer), minutes);

    const char* old = std::getenv("TZ");
    // The value is copied because setenv() may overwrite or free what getenv() returned.
    // Afterwards the old pointer only tells whether TZ was set at all.
    const std::string saved = old ? old : "";
    setenv("TZ", "Europe/Berlin", 1);
    // Makes the C library read the changed TZ; localtime_r(), for one, need not notice the change
    // by itself.
    tzset();
    EXPECT_EQ(LocalOffsetCompute(u"", summer), 120);
    EXPECT_EQ(LocalOffsetCompute(u"", winter), 60);
    // 99 is not a valid number of minutes, so the setting is dropped and Berlin's winter offset of
    // 60 is used.
    EXPECT_EQ(LocalOffsetCompute(u"+0099", winter), 60);  // not an offset: the system's
    EXPECT_EQ(LocalOffsetCompute(u"+123456", winter), 60);
    EXPECT_EQ(LocalOffsetCompute(u"-99999999999", winter), 60);
    setenv("TZ", "America/New_York", 1);
    tzset();
    EXPECT_EQ(SystemZoneOffset(winter), -300);
    // TZ goes back to its old value, or is removed if it was not set, because an empty TZ is not
    // the same as none.
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

// With no TimeZone set, a received date is shown in the system's zone as it
// was at that date: a winter mail read in summer keeps its winter offset.
TEST(LocalOffset, SystemZoneAtTheMailsDate) {
    // An empty or invalid setting gives a marker instead of a number of minutes, so the offset can
    // be worked out later for the date being shown.
    EXPECT_EQ(LocalOffsetSetting(u""), kSystemZoneOffset);
    EXPECT_EQ(LocalOffsetSetting(u"+0100"), 60);
    EXPECT_EQ(LocalOffsetSetting(u"+0099"), kSystemZoneOffset);
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    const DateOptions o = Defaults(kSystemZoneOffset);
    // Both mails were sent at 12:00 UTC, but January adds one hour and July two, whatever the date
    // on which the test runs.
    EXPECT_EQ(Display("Mon, 15 Jan 2024 12:00:00 +0000", o), "15/01/2024 13:00");
    EXPECT_EQ(Display("Mon, 15 Jul 2024 12:00:00 +0000", o), "15/07/2024 14:00");
    // The night the clocks go forward: 00:59 UTC is 01:59 CET, 01:00 UTC is 03:00 CEST.
    EXPECT_EQ(Display("Sun, 31 Mar 2024 00:59:00 GMT", o), "31/03/2024 01:59");
    EXPECT_EQ(Display("Sun, 31 Mar 2024 01:00:00 GMT", o), "31/03/2024 03:00");
    // The marker works for outgoing headers too: 12:00 UTC in July becomes 14:00, and the zone is
    // written as +0200.
    EXPECT_EQ(DateHeaderNow(1719835200, kSystemZoneOffset), "Mon, 1 Jul 2024 14:00:00 +0200");
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

TEST(DateHeaderNow, FormatAndZone) {
    const std::time_t t = 999508207;  // 2001-09-03 09:10:07 UTC, a Monday
    EXPECT_EQ(DateHeaderNow(t, 0), "Mon, 3 Sep 2001 09:10:07 +0000");
    EXPECT_EQ(DateHeaderNow(t, 540), "Mon, 3 Sep 2001 18:10:07 +0900");
    EXPECT_EQ(DateHeaderNow(t, -300), "Mon, 3 Sep 2001 04:10:07 -0500");
    // Nine minutes move the time from 09:10 to 09:19 and are written as +0009, not as nine hours.
    EXPECT_EQ(DateHeaderNow(t, 9), "Mon, 3 Sep 2001 09:19:07 +0009");
    // Ten hours back from 09:10 on Monday is 23:10 on Sunday, so weekday and date must be taken
    // after the shift.
    EXPECT_EQ(DateHeaderNow(t, -600), "Sun, 2 Sep 2001 23:10:07 -1000");
    // What we send reads back as the same moment.
    EXPECT_EQ(Display(DateHeaderNow(t, -300), Defaults(0)), "03/09/2001 09:10");
}

TEST(MessageIdMake, ShapeAndUniqueness) {
    const std::time_t t = 999508207;
    // The time stamp in the id is local: 09:10:07 UTC plus 540 minutes gives 181007.
    const std::u16string a = MessageIdMake(1, u"user@host", t, 5, 540);
    const std::u16string b = MessageIdMake(1, u"user@host", t, 5, 540);
    const std::u16string c = MessageIdMake(2, u"user@host", t, 5, 540);
    EXPECT_TRUE(std::regex_match(Utf16ToUtf8(a), std::regex("<20010903181007\\.[0-9A-F]{8}\\.user@host>")))
        << Utf16ToUtf8(a);
    // a and b come from equal arguments, so what tells them apart must come from inside
    // MessageIdMake().
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    // Blanks, line ends and angle brackets are removed from the address. Left in, they would break
    // the <...> form of the id or start a new header line.
    const std::u16string odd = MessageIdMake(3, u"us er>\r\n<x@host", t, 0, 0);
    EXPECT_TRUE(std::regex_match(Utf16ToUtf8(odd), std::regex("<20010903091007\\.[0-9A-F]{8}\\.userx@host>")));
}

}  // namespace
}  // namespace rorur

namespace rorur {
namespace {

TEST(DateSortKeyCompare, OrdersAsTheKeyTexts) {
    const DateSortKeys keys{DateOptions{}};
    // Mixes dates, an empty text and two unreadable texts that differ only in case, so that parsed
    // values also meet unparsed ones.
    const std::u16string texts[] = {u"13/03/2001 01:00", u"12/03/2001 23:59", u"13/03/2001 00:59", u"garbage", u"",
                                    u"01/01/1999 00:00", u"Garbage"};
    std::vector<DateSortValue> values(std::size(texts));
    for (std::size_t i = 0; i < values.size(); ++i) keys.Value(texts[i], values[i]);
    EXPECT_TRUE(values[0].Parsed());
    EXPECT_FALSE(values[3].Parsed());
    EXPECT_EQ(values[0].KeyText(), u"200103130100");
    EXPECT_EQ(values[3].KeyText(), u"garbage");
    // Only the sign of a comparison carries meaning, so both results are reduced to -1, 0 or 1
    // before they are compared.
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    // Each value is compared with each, itself included, and in both orders, which also shows that
    // swapping the operands reverses the result. The shortcut must order values as a comparison of
    // their key texts without regard to case does, so "garbage" and "Garbage" are equal.
    for (const DateSortValue& a : values)
        for (const DateSortValue& b : values)
            EXPECT_EQ(sign(DateSortKeyCompare(a, b)), sign(StrCompareNoCase(a.KeyText(), b.KeyText())))
                << Utf16ToUtf8(a.KeyText()) << " vs " << Utf16ToUtf8(b.KeyText());
}

}  // namespace
}  // namespace rorur
