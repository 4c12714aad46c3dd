// The Windows date and time pictures, the names of the user's locale, and the
// display form of a Date header.
#include <memory>
#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include "text/codepage.h"
#include "text/date.h"

namespace rorur {
namespace {

// The length is passed because ICU's buffer need not end in a null character.
std::u16string ToU16(const icu::UnicodeString& s) {
    return std::u16string(s.getBuffer(), static_cast<std::size_t>(s.length()));
}

// Fills N slots from the list entries that begin at `first`. A null list or one that is too short
// leaves the remaining slots empty, so code that matches text against these names has to skip
// empty ones: an empty name would match anything.
template <std::size_t N>
void CopyNames(const icu::UnicodeString* list, int32_t count, int32_t first, std::array<std::u16string, N>& out) {
    for (std::size_t i = 0; i < N; ++i) {
        const int32_t at = first + static_cast<int32_t>(i);
        if (list && at < count) out[i] = ToU16(list[at]);
    }
}

// An ICU pattern ("M/d/yy", "h:mm a") as a Windows picture ("M/d/yy", "h:mm tt").
std::u16string PictureFromIcuPattern(const icu::UnicodeString& pattern) {
    const std::u16string p = ToU16(pattern);
    std::u16string out;
    for (std::size_t i = 0; i < p.size();) {
        const char16_t c = p[i];
        std::size_t run = 1;
        while (i + run < p.size() && p[i + run] == c) ++run;
        // A pair '' is copied whole here, since the scan stops at the second quote. Text such as
        // 'o''clock' goes over in two pieces that join up again in the output. An unclosed quote
        // takes the rest of the pattern: append stops at the end of `p`, and `i` passes it, which
        // ends the loop.
        if (c == '\'') {  // quoted text is quoted the same way in both
            std::size_t j = i + 1;
            while (j < p.size() && p[j] != '\'') ++j;
            out.append(p, i, j + 1 - i);
            i = j + 1;
            continue;
        }
        switch (c) {
        case 'y':
            // A single y is the full year in ICU but the last digits of the year in a Windows
            // picture, so every length other than two becomes yyyy.
            out += run == 2 ? u"yy" : u"yyyy";
            break;
        case 'M':
        case 'L':
            // L is ICU's stand-alone month. A picture has no letter for that; DatePictureFormat
            // picks the form from whether a day number is present. Runs over four are cut to the
            // full name, MMMM.
            out.append(run > 4 ? 4 : run, u'M');
            break;
        case 'd':
            out.append(run > 2 ? 2 : run, u'd');
            break;
        case 'E':
        case 'c':
        case 'e':
            out += run <= 3 ? u"ddd" : u"dddd";
            break;
        case 'G':
            out += u'g';
            break;
        case 'h':
        // K counts hours from 0 and k up to 24. Pictures lack both, so they fold into the ordinary
        // 12-hour and 24-hour letters.
        case 'K':
            out.append(run > 2 ? 2 : run, u'h');
            break;
        case 'H':
        case 'k':
            out.append(run > 2 ? 2 : run, u'H');
            break;
        case 'm':
        case 's':
            out.append(run > 2 ? 2 : run, c);
            break;
        case 'a':
        case 'b':
        case 'B':
            out += u"tt";
            break;
        default:
            // An ASCII letter without a counterpart, such as z for the zone, is dropped, because a
            // picture would show it as literal text. Separators and characters outside ASCII are
            // kept.
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) out.append(run, c);
            break;
        }
        i += run;
    }
    return out;
}

std::u16string IcuPicture(bool time, const icu::Locale& locale) {
    // The factory hands over ownership, hence the unique_ptr. If it returns null, the cast below
    // gives null too, so a failed creation and a format without a pattern both end at the fixed
    // pictures.
    std::unique_ptr<icu::DateFormat> f(time ? icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale)
                                            : icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
    auto* simple = dynamic_cast<icu::SimpleDateFormat*>(f.get());
    if (!simple) return time ? u"HH:mm" : u"dd/MM/yyyy";
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    return PictureFromIcuPattern(pattern);
}

// The digits are collected from the right and then written out backwards: 2001 is stored as 1, 0,
// 0, 2. The do loop makes zero come out as "0". Ten places hold the largest 32-bit value.
// `twoDigits` only pads, so 7 gives "07" while a longer number is not shortened.
void AppendNumber(std::u16string& out, unsigned v, bool twoDigits) {
    if (twoDigits && v < 10) out += u'0';
    char16_t digits[10];
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char16_t>(u'0' + v % 10);
        v /= 10;
    } while (v);
    while (n) out += digits[--n];
}

// Walks a picture: quoted text and '' give literal text, a run of a letter in
// `letters` goes to `field`, every other character is copied.
template <class Field>
std::u16string FormatPicture(std::u16string_view picture, std::u16string_view letters, Field field) {
    std::u16string out;
    for (std::size_t i = 0; i < picture.size();) {
        const char16_t c = picture[i];
        if (c == '\'') {
            // The index returned for an unclosed quote is one past the picture's size, so the loop
            // has to test with < and not with !=.
            i = PictureReadQuoted(picture, i, out);
            continue;
        }
        std::size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c) ++run;
        // The run is passed on once with its length, which is what selects the form. "dd/MM/yyyy"
        // calls `field` three times and copies two slashes.
        if (letters.find(c) != letters.npos) field(c, run, out);
        else out.append(run, c);
        i += run;
    }
    return out;
}

// Windows uses the genitive month names when the picture shows the day number.
bool HasDayNumber(std::u16string_view picture) {
    for (std::size_t i = 0; i < picture.size();) {
        std::size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == picture[i]) ++run;
        // Runs of three or more are weekday names and do not count: "d MMMM" takes the format
        // names, "dddd, MMMM yyyy" the stand-alone ones.
        if (picture[i] == 'd' && run <= 2) return true;
        i += run;
    }
    return false;
}

}  // namespace

std::size_t PictureReadQuoted(std::u16string_view picture, std::size_t at, std::u16string& literal) {
    std::size_t j = at + 1;
    // Two quotes at the start are one complete literal quote, not the opening of quoted text. In
    // "''d" the d is therefore still a picture letter when the caller goes on.
    if (j < picture.size() && picture[j] == '\'') {
        literal += u'\'';
        return j + 1;
    }
    for (; j < picture.size(); ++j) {
        if (picture[j] != '\'') {
            literal += picture[j];
        } else if (j + 1 < picture.size() && picture[j + 1] == '\'') {
            literal += u'\'';
            ++j;
        } else {
            break;
        }
    }
    // Skips the closing quote. Without one the result is the picture's size plus one, so callers
    // must check it before indexing.
    return j + 1;
}

DateNames DateNames::ForLocale(const char* localeId) {
    const icu::Locale locale(localeId);
    DateNames n;
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(locale, status);
    if (U_FAILURE(status)) {
        // ICU calls do nothing while the status holds an error, so it must be cleared before the
        // root locale's symbols are loaded.
        status = U_ZERO_ERROR;
        symbols = icu::DateFormatSymbols(icu::Locale::getRoot(), status);
    }
    using S = icu::DateFormatSymbols;
    int32_t count = 0;
    const icu::UnicodeString* list = symbols.getMonths(count, S::FORMAT, S::WIDE);
    CopyNames(list, count, 0, n.MonthsLong);
    list = symbols.getMonths(count, S::FORMAT, S::ABBREVIATED);
    CopyNames(list, count, 0, n.MonthsShort);
    list = symbols.getMonths(count, S::STANDALONE, S::WIDE);
    CopyNames(list, count, 0, n.MonthsLongAlone);
    list = symbols.getMonths(count, S::STANDALONE, S::ABBREVIATED);
    CopyNames(list, count, 0, n.MonthsShortAlone);
    list = symbols.getWeekdays(count, S::FORMAT, S::WIDE);  // index 1 is Sunday
    CopyNames(list, count, 1, n.DaysLong);
    list = symbols.getWeekdays(count, S::FORMAT, S::ABBREVIATED);
    CopyNames(list, count, 1, n.DaysShort);
    list = symbols.getAmPmStrings(count);
    // With fewer than two strings both designators stay empty. The time picture then shows nothing
    // for t, and the sort key reader passes over the empty names.
    if (list && count >= 2) {
        n.Am = ToU16(list[0]);
        n.Pm = ToU16(list[1]);
    }
    list = symbols.getEras(count);
    // In the Gregorian calendar entry 0 is the era before year 1 and entry 1 the current one.
    if (list && count >= 2) n.Era = ToU16(list[1]);
    n.DefaultDatePicture = IcuPicture(false, locale);
    n.DefaultTimePicture = IcuPicture(true, locale);
    return n;
}

const DateNames& DateNames::Default() {
    // The language makes this initialisation run once even with several threads. The reference
    // stays good until the program ends, and a later change of the default locale is not picked
    // up.
    static const DateNames names = ForLocale(icu::Locale::getDefault().getName());
    return names;
}

std::u16string DatePictureFormat(std::u16string_view picture, const DateTime& dt, const DateNames& names) {
    const bool genitive = HasDayNumber(picture);
    // Keeps the index inside the name arrays for a month outside 1 to 12, since callers may pass a
    // date that was never checked. Such a month takes the first name, while M and MM still print
    // the number as it is.
    const unsigned month = dt.Month >= 1 && dt.Month <= 12 ? dt.Month - 1u : 0u;
    return FormatPicture(picture, u"dMyg", [&](char16_t c, std::size_t run, std::u16string& out) {
        switch (c) {
        case 'd':
            if (run <= 2) AppendNumber(out, dt.Day, run == 2);
            else out += (run == 3 ? names.DaysShort : names.DaysLong)[static_cast<std::size_t>(DateWeekday(dt))];
            break;
        case 'M':
            if (run <= 2) AppendNumber(out, dt.Month, run == 2);
            else if (run == 3) out += (genitive ? names.MonthsShort : names.MonthsShortAlone)[month];
            else out += (genitive ? names.MonthsLong : names.MonthsLongAlone)[month];
            break;
        case 'y':
            // For 2005, y gives "5" and yy gives "05". Three or more letters give the whole year.
            if (run <= 2) AppendNumber(out, dt.Year % 100u, run == 2);
            else AppendNumber(out, dt.Year, false);
            break;
        default:
            out += names.Era;
            break;
        }
    });
}

std::u16string TimePictureFormat(std::u16string_view picture, const DateTime& dt, const DateNames& names) {
    return FormatPicture(picture, u"hHmst", [&](char16_t c, std::size_t run, std::u16string& out) {
        const bool two = run >= 2;
        switch (c) {
        case 'h':
            // The 12-hour clock has no zero: hours 0 and 12 both show as 12, and 13 shows as 1.
            AppendNumber(out, dt.Hour % 12u == 0 ? 12u : dt.Hour % 12u, two);
            break;
        case 'H':
            AppendNumber(out, dt.Hour, two);
            break;
        case 'm':
            AppendNumber(out, dt.Minute, two);
            break;
        case 's':
            AppendNumber(out, dt.Second, two);
            break;
        default: {
            const std::u16string& d = dt.Hour < 12 ? names.Am : names.Pm;
            // A single t shows just the first character of the designator. Taking it from a view
            // is fine for an empty name as well, which adds nothing.
            out += two ? std::u16string_view(d) : std::u16string_view(d).substr(0, 1);
            break;
        }
        }
    });
}

bool DateFormatDisplay(std::string_view dateText, const DateOptions& options, std::string& out) {
    // The first template that fits wins, so the order matters. DateParse ignores what follows a
    // template's end: if the form without seconds came first, "09:05:07 +0900" would fit it, the
    // zone would be read as empty at the second colon, and the time would not be converted. The
    // last form has the year after the time, as in "Mon Sep 3 09:05:07 2001".
    static constexpr std::string_view kTemplates[] = {"w, d m y h:n:s t", "w, d-m-y h:n:s t", "w, d m y h:n t",
                                                      "w d m y h:n:s t", "w m d h:n:s y t"};
    if (dateText.size() > kDateTextMax) {
        // Cut at a character boundary, so that no half character is left.
        const CodePage& cp = CodePage::Local();
        // Walks from the start because the lengths of multibyte characters can be told reliably
        // only in sequence. A character that would take the total past 254 bytes is left out
        // whole.
        std::size_t n = 0;
        while (n < dateText.size()) {
            const std::size_t len = cp.CharLength(dateText, n);
            if (n + len > kDateTextMax - 1) break;
            n += len;
        }
        out.assign(dateText.substr(0, n));
        return false;
    }
    std::optional<DateTime> dt;
    for (std::string_view t : kTemplates)
        if ((dt = DateParse(t, dateText, options.LocalOffset))) break;
    if (!dt || !DateIsValid(*dt)) {
        out.assign(dateText);
        return false;
    }
    const DateNames& names = options.Names ? *options.Names : DateNames::Default();
    const std::u16string& datePicture = options.DateFormat.empty() ? names.DefaultDatePicture : options.DateFormat;
    const std::u16string& timePicture = options.TimeFormat.empty() ? names.DefaultTimePicture : options.TimeFormat;
    std::string text =
        StrToNarrow(DatePictureFormat(datePicture, *dt, names) + u' ' + TimePictureFormat(timePicture, *dt, names));
    // The limit is counted in code page bytes, so it is checked after the conversion. The fallback
    // needs no cut, as longer input has already returned above.
    if (text.size() > kDateTextMax) {
        out.assign(dateText);
        return false;
    }
    out = std::move(text);
    return true;
}

}  // namespace rorur
