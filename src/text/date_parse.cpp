// Reading dates by a template of letters: Date headers and the sort key of a
// display date read back by the user's pictures.
#include <array>

#include "text/date.h"
#include "text/strings.h"

namespace rorur {
namespace {

// In a sort template: the next character is literal text, not a letter.
constexpr char16_t kLiteral = 0x0001;
// In a sort template: the AM/PM designator (a 't' run of the time picture).
constexpr char16_t kDesignator = 'p';
// The largest value the 16-bit date fields hold. Number stops here so that its cast cannot wrap:
// 65537 would otherwise become 1 and pass as a day.
constexpr std::uint16_t kNumberCap = 65535;
// In lower case because MonthName folds the text before comparing. The position plus one is the
// month number.
constexpr std::array<std::string_view, 12> kMonthAbbrev = {"jan", "feb", "mar", "apr", "may", "jun",
                                                           "jul", "aug", "sep", "oct", "nov", "dec"};

// Tests ASCII ranges alone, independent of the C locale, so bytes or characters above 127 are
// never letters here.
template <class C>
bool IsAsciiLetter(C c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
template <class C>
bool IsDigit(C c) {
    return c >= '0' && c <= '9';
}

// The zone and the designator are kept apart from the date because they act on the finished time.
// A picture may put the designator before the hour, so it cannot be applied where it is read.
struct ParseResult {
    DateTime dt;
    std::string zone;
    int designator = 0;  // 1 AM, 2 PM
};

// Walks a template with `k_` and the text with `i_`. Header text is read as char without names,
// display text as char16_t with them; a null `names_` switches off locale month names, the
// designator and the literal mark. The object holds views and does not reset `i_`, so it serves
// for one Run while both strings are alive.
template <class C>
class TemplateReader {
public:
    TemplateReader(std::basic_string_view<C> tmpl, std::basic_string_view<C> text, const DateNames* names)
        : tmpl_(tmpl), text_(text), names_(names) {}

    bool Run(ParseResult& r) {
        // Step may move `k_` further itself, when it takes a marked literal or skips ahead, so the
        // position must stay a member.
        for (k_ = 0; k_ < tmpl_.size(); ++k_)
            if (!Step(tmpl_[k_], r)) return false;
        if (r.designator == 2 && r.dt.Hour < 12) r.dt.Hour = static_cast<std::uint16_t>(r.dt.Hour + 12);
        if (r.designator == 1 && r.dt.Hour == 12) r.dt.Hour = 0;
        return true;
    }

private:
    bool Step(C t, ParseResult& r) {
        DateTime& dt = r.dt;
        switch (t) {
        // Matches any number of spaces, none included, so this step cannot fail.
        case ' ':
            while (i_ < text_.size() && text_[i_] == ' ') ++i_;
            return true;
        case '*':
            return SkipTo();
        // Also matches nothing. A header without a weekday can therefore fit "w d m y h:n:s t",
        // but not the forms that require a comma.
        case 'w':
            while (i_ < text_.size() && IsAsciiLetter(text_[i_])) ++i_;
            return true;
        case 'd':
            // Number gives 0 when there are no digits, so this refuses a missing day as well as
            // day 0. The hour, minute and second have no such test and read as 0 when absent.
            return (dt.Day = Number()) != 0;
        case 'M':
            return (dt.Month = Number()) != 0;
        case 'm':
            return MonthName(dt.Month);
        case 'y':
            dt.Year = Number();
            // Expands short years: 1 becomes 2001, 70 becomes 2070, 71 becomes 1971. Three digits
            // counted from 1900 work as well: 101 becomes 2001.
            if (dt.Year < 1900) dt.Year = static_cast<std::uint16_t>(dt.Year + (dt.Year < 71 ? 2000 : 1900));
            return true;
        case 'h':
        case 'H':
            dt.Hour = Number();
            return true;
        case 'n':
            dt.Minute = Number();
            return true;
        case 's':
            dt.Second = Number();
            return true;
        case 't':
            Zone(r.zone);
            return true;
        default:
            break;
        }
        if (names_ && t == static_cast<C>(kDesignator)) return Designator(r.designator);
        if (names_ && t == static_cast<C>(kLiteral)) {
            // Takes the marked character from the template, so that a letter such as d is compared
            // as text and not read as a day.
            if (++k_ >= tmpl_.size()) return true;
            t = tmpl_[k_];
        }
        // The match is exact, with case, and a text that has already ended does not fit.
        if (i_ >= text_.size() || text_[i_] != t) return false;
        ++i_;
        return true;
    }

    // Skips up to the character the template names next and takes it too; at the
    // template's end, skips the rest.
    bool SkipTo() {
        // The character to look for may itself be marked as literal; the mark is stepped over so
        // that the real character is compared. For the template "*, d m y" and the text "Monday, 3
        // September 2001", the skip ends just behind the comma.
        std::size_t next = k_ + 1;
        if (names_ && next < tmpl_.size() && tmpl_[next] == static_cast<C>(kLiteral)) ++next;
        if (next >= tmpl_.size()) {
            i_ = text_.size();
            k_ = next;
            return true;
        }
        while (i_ < text_.size() && text_[i_] != tmpl_[next]) ++i_;
        if (i_ >= text_.size()) return false;
        ++i_;
        // The target has been consumed here. Run's own increment then goes to the template
        // character after it, so it is not matched twice.
        k_ = next;
        return true;
    }

    std::uint16_t Number() {
        std::uint32_t v = 0;
        // All digits are consumed even once the value is capped, so the rest of a long number is
        // not left for the next template character.
        for (; i_ < text_.size() && IsDigit(text_[i_]); ++i_) {
            v = v * 10 + static_cast<std::uint32_t>(text_[i_] - '0');
            if (v > kNumberCap) v = kNumberCap;
        }
        return static_cast<std::uint16_t>(v);
    }

    bool MonthName(std::uint16_t& month) {
        std::size_t end = i_;
        while (end < text_.size() && IsAsciiLetter(text_[end])) ++end;
        // An English abbreviation must be exactly three letters, so "September" does not match as
        // "sep" with its tail left over; it goes to the locale's names. Setting bit 0x20 turns
        // ASCII capitals into small letters, which is valid since the scan above accepted letters
        // alone.
        if (end - i_ == 3) {
            char lower[3];
            for (int j = 0; j < 3; ++j) lower[j] = static_cast<char>(text_[i_ + j] | 0x20);
            for (std::size_t m = 0; m < kMonthAbbrev.size(); ++m) {
                if (std::string_view(lower, 3) == kMonthAbbrev[m]) {
                    month = static_cast<std::uint16_t>(m + 1);
                    i_ = end;
                    return true;
                }
            }
        }
        return names_ && LocaleMonthName(month);
    }

    // The longest month name of the user's locale that the text starts with.
    bool LocaleMonthName(std::uint16_t& month) {
        // The names are UTF-16, so the comparison exists just for char16_t text. For char text the
        // branch is discarded when the template is compiled.
        if constexpr (sizeof(C) != sizeof(char16_t)) {
            return false;
        } else {
            std::size_t best = 0;
            const std::u16string_view rest(reinterpret_cast<const char16_t*>(text_.data()) + i_, text_.size() - i_);
            for (const auto* list :
                 {&names_->MonthsLong, &names_->MonthsShort, &names_->MonthsLongAlone, &names_->MonthsShortAlone}) {
                for (std::size_t m = 0; m < 12; ++m) {
                    const std::u16string& name = (*list)[m];
                    // Takes a longer match over a shorter one: with "Jun" and "June" both in the
                    // lists, "June 2001" must consume four characters, or the leftover e would
                    // fail against the template. On equal length the first match stays. The
                    // comparison respects case.
                    if (!name.empty() && name.size() > best && rest.substr(0, name.size()) == name) {
                        best = name.size();
                        month = static_cast<std::uint16_t>(m + 1);
                    }
                }
            }
            i_ += best;
            return best > 0;
        }
    }

    void Zone(std::string& zone) {
        for (; i_ < text_.size(); ++i_) {
            const C c = text_[i_];
            // Ends at a space or a bracket, so "+0900 (JST)" gives "+0900". No zone at all leaves
            // the string empty and is not an error.
            if (!IsDigit(c) && !IsAsciiLetter(c) && c != '+' && c != '-') break;
            zone += static_cast<char>(c);
        }
    }

    bool Designator(int& designator) {
        if constexpr (sizeof(C) == sizeof(char16_t)) {
            const std::u16string_view rest(reinterpret_cast<const char16_t*>(text_.data()) + i_, text_.size() - i_);
            // Full names are tried before first characters. Otherwise "PM" would match as its P
            // alone and leave the M behind. The second pass serves pictures with a single t.
            for (int full = 1; full >= 0; --full) {
                for (int which = 2; which >= 1; --which) {
                    const std::u16string& name = which == 2 ? names_->Pm : names_->Am;
                    if (name.empty()) continue;
                    const std::size_t n = full ? name.size() : 1;
                    if (rest.substr(0, n) == std::u16string_view(name).substr(0, n)) {
                        designator = which;
                        i_ += n;
                        return true;
                    }
                }
            }
        }
        return SkipTo();  // no designator: skip as a '*' does
    }

    std::basic_string_view<C> tmpl_, text_;
    const DateNames* names_;
    std::size_t k_ = 0, i_ = 0;
};

// Appends the template letters of a picture; `time` selects the time letters.
void AppendSortTemplate(std::u16string_view picture, bool time, std::u16string& out) {
    // Includes the designator letter p, so a p in literal text gets a mark too. This list has to
    // cover each letter Step treats specially, or literal text would be read as a field.
    static constexpr std::u16string_view kLetters = u" *wdMmyhHnstp";
    auto literal = [&out](char16_t c) {
        if (kLetters.find(c) != kLetters.npos || c == kLiteral) out += kLiteral;
        out += c;
    };
    for (std::size_t i = 0; i < picture.size();) {
        const char16_t c = picture[i];
        std::size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c) ++run;
        if (c == '\'') {
            std::u16string quoted;
            i = PictureReadQuoted(picture, i, quoted);
            for (char16_t q : quoted) literal(q);
            continue;
        }
        // One space is enough for a whole run, because the reader skips any number of them. A
        // space inside quotes goes through `literal` instead and is matched exactly.
        if (c == ' ') {
            out += u' ';
        } else if (!time && c == 'y') {
            out += u'y';
        } else if (!time && c == 'M') {
            out += run >= 3 ? u'm' : u'M';
        } else if (!time && c == 'd') {
            // A weekday name is skipped with '*' because 'w' passes over ASCII letters alone, and
            // names such as "Mié" hold others.
            out += run <= 2 ? u'd' : u'*';
        } else if (!time && c == 'g') {
            out += u'*';
        } else if (time && (c == 'H' || c == 'h' || c == 's')) {
            out += c;
        } else if (time && c == 'm') {
            // Minutes need another letter, since m in a template is a month name.
            out += u'n';
        } else if (time && c == 't') {
            out += kDesignator;
        } else {
            // Also takes letters that belong to the other kind of picture, such as h in a date
            // picture. Each character of the run is added separately, so each gets its own mark.
            for (std::size_t j = 0; j < run; ++j) literal(c);
        }
        i += run;
    }
}

// Writes exactly `width` digits, filled from the right with leading zeros; higher digits are lost.
// The buffer limits `width` to 8.
void AppendDigits(std::u16string& out, unsigned value, int width) {
    char16_t buf[8];
    for (int j = width - 1; j >= 0; --j) {
        buf[j] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    }
    out.append(buf, static_cast<std::size_t>(width));
}

}  // namespace

std::optional<DateTime> DateParse(std::string_view tmpl, std::string_view text, int localOffset) {
    ParseResult r;
    if (!TemplateReader<char>(tmpl, text, nullptr).Run(r)) return std::nullopt;
    // Header dates are checked and moved to local time in this one step, so a text that fits the
    // template but is no real date is absent too.
    if (!DateToLocal(r.dt, r.zone, localOffset)) return std::nullopt;
    return r.dt;
}

// Keeps a pointer to the names, so the object in `options.Names` must outlive this one. The
// pictures "dd/MM/yyyy" and "HH:mm" give the template "d/M/y H:n".
DateSortKeys::DateSortKeys(const DateOptions& options)
    : names_(options.Names ? options.Names : &DateNames::Default()),
      usable_(!options.DateFormat.empty() && !options.TimeFormat.empty()) {
    // With either picture empty there is no template, and each text becomes its own key.
    if (!usable_) return;
    AppendSortTemplate(options.DateFormat, false, template_);
    // Stands for the space DateFormatDisplay puts between date and time.
    template_ += u' ';
    AppendSortTemplate(options.TimeFormat, true, template_);
}

bool DateSortKeys::Value(std::u16string_view text, DateSortValue& value) const {
    ParseResult r;
    // Clears a view left from an earlier use of the same value, as the branch below sets just the
    // number.
    value.Text = {};
    if (usable_ && text.size() <= kDateTextMax && TemplateReader<char16_t>(template_, text, names_).Run(r)) {
        const DateTime& dt = r.dt;
        // Holds each field to its two digits, so an odd value such as month 150 cannot carry into
        // the year. The date is not checked against the calendar.
        auto two = [](unsigned v) -> std::uint64_t { return v > 99 ? 99 : v; };
        // 3 September 2001, 09:05 gives 200109030905. The largest result has twelve digits, far
        // below kText, so a date that was read cannot be taken for a text.
        value.Number = (dt.Year > 9999 ? 9999u : dt.Year) * 100000000ULL + two(dt.Month) * 1000000ULL +
                       two(dt.Day) * 10000ULL + two(dt.Hour) * 100ULL + two(dt.Minute);
        return true;
    }
    std::size_t n = text.size() > kDateTextMax ? kDateTextMax - 1 : text.size();
    // If the cut falls between the halves of a surrogate pair, the first half is dropped as well,
    // leaving 253 units.
    if (n < text.size() && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    value.Number = DateSortValue::kText;
    value.Text = text.substr(0, n);
    return false;
}

bool DateSortKeys::Key(std::u16string_view text, std::u16string& key) const {
    DateSortValue v;
    const bool parsed = Value(text, v);
    // KeyText makes a copy, so the key may outlive `text`, unlike the view in `v`.
    key = v.KeyText();
    return parsed;
}

std::u16string DateSortValue::KeyText() const {
    if (!Parsed()) return std::u16string(Text);
    std::u16string key;
    // Twelve digits do not fit a 32-bit unsigned, so the number is split: 200109030905 gives 2001
    // and 9030905, and the second is padded to "09030905".
    AppendDigits(key, static_cast<unsigned>(Number / 100000000ULL), 4);
    AppendDigits(key, static_cast<unsigned>(Number % 100000000ULL), 8);
    return key;
}

int DateSortKeyCompareTexts(const DateSortValue& a, const DateSortValue& b) {
    // Two texts are compared through their views, which spares a sort the copies. In a mixed pair
    // the number is written out as digits, so both sides are ordered as text.
    if (!a.Parsed() && !b.Parsed()) return StrCompareNoCase(a.Text, b.Text);
    return StrCompareNoCase(a.KeyText(), b.KeyText());
}

bool DateSortKey(std::u16string_view displayText, const DateOptions& options, std::u16string& key) {
    return DateSortKeys(options).Key(displayText, key);
}

}  // namespace rorur
