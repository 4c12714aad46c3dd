// Word wrap by display columns with the line-break rule sets.
#include "text/word_wrap.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unordered_map>

#include "text/codepage.h"
#include "text/strings.h"
#include "text/url_find.h"

namespace rorur {
namespace {

// Scripts written without spaces between words: a run of them is no word
// (lines of it break between any two characters).
bool WrittenWithoutSpaces(char32_t c) {
    UErrorCode err = U_ZERO_ERROR;
    switch (uscript_getScript(static_cast<UChar32>(c), &err)) {
    case USCRIPT_THAI:
    case USCRIPT_LAO:
    case USCRIPT_KHMER:
    case USCRIPT_MYANMAR:
    case USCRIPT_HAN:
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
        return true;
    default:
        return false;
    }
}

// Letters and digits of every script (with their combining marks) and the
// apostrophe. Width-2 characters are not: the line-break rule sets decide
// where lines of them end.
bool IsWordChar(char32_t c, int columns) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'\'';
    if (columns != 1 || c == 0x2019) return c == 0x2019;  // a typographic apostrophe is one
    const int8_t type = u_charType(static_cast<UChar32>(c));
    const bool mark = type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK;
    return (mark || u_isalnum(static_cast<UChar32>(c))) && !WrittenWithoutSpaces(c);
}

// The code point at `i` and the UTF-16 units it takes.
char32_t CodePointAt(std::u16string_view s, std::size_t i, std::size_t& units) {
    char32_t c = s[i];
    units = 1;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
        units = 2;
    }
    return c;
}

bool HasLeadBytes(const CodePage& cp) {
    for (int b = 0x80; b < 0x100; ++b)
        if (cp.IsLeadByte(static_cast<unsigned char>(b))) return true;
    return false;
}

std::u16string Encode(char32_t c) {
    if (c < 0x10000) return std::u16string(1, static_cast<char16_t>(c));
    c -= 0x10000;
    return {static_cast<char16_t>(0xD800 + (c >> 10)), static_cast<char16_t>(0xDC00 + (c & 0x3FF))};
}

// Column widths of one code page, remembered per character during one wrap.
class Widths {
public:
    explicit Widths(const CodePage& cp) : cp_(cp), utf8_(cp.IsUtf8()), doubleByte_(!utf8_ && HasLeadBytes(cp)) {}

    int operator()(char32_t c) {
        if (c < 0x80 || (!utf8_ && !doubleByte_)) return 1;
        if (utf8_) return CharColumns(c, cp_);
        auto [it, added] = cache_.try_emplace(c, 1);
        if (added) it->second = CharColumns(c, cp_);
        return it->second;
    }

private:
    const CodePage& cp_;
    bool utf8_, doubleByte_;
    std::unordered_map<char32_t, int> cache_;
};

// Whether `c` is in the rule set; width-2 characters compare ignoring case.
bool InSet(std::u16string_view set, char32_t c, bool foldCase) {
    const char32_t key = foldCase ? static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT)) : c;
    for (std::size_t i = 0; i < set.size(); ++i) {
        char32_t m = set[i];
        if (m >= 0xD800 && m <= 0xDBFF && i + 1 < set.size() && set[i + 1] >= 0xDC00 && set[i + 1] <= 0xDFFF)
            m = 0x10000 + ((m - 0xD800) << 10) + (set[++i] - 0xDC00);
        if (foldCase) m = static_cast<char32_t>(u_foldCase(static_cast<UChar32>(m), U_FOLD_CASE_DEFAULT));
        if (m == key) return true;
    }
    return false;
}

class Wrapper {
public:
    Wrapper(std::u16string_view text, const WordWrapOptions& o, const CodePage& cp)
        : text_(text), o_(o), width_(static_cast<std::size_t>(o.Width)), widths_(cp) {
        out_.reserve(text.size() + text.size() / 32 + 8);
    }

    std::u16string Run() {
        StartLine(0);
        while (i_ < text_.size()) {
            const char16_t ch = text_[i_];
            if (ch == u'\r' || ch == u'\n') {
                LineEnd();
            } else if (ch == u'\t') {
                Tab();
            } else if (const std::size_t url = UrlLengthAt(text_.substr(i_)); url > 0) {
                Unbreakable(i_ + url);
            } else if (WordCharAt(i_)) {
                Word();
            } else {
                Other();
            }
        }
        return std::move(out_);
    }

private:
    void StartLine(std::size_t at) {
        c_ = 0;
        noWrap_ = o_.QuotationBreak && !o_.Prefix.empty() && StrStartsNoCase(text_.substr(at), o_.Prefix);
    }
    void Break() { out_ += u"\r\n"; }

    void LineEnd() {
        const bool crlf = text_[i_] == u'\r' && i_ + 1 < text_.size() && text_[i_ + 1] == u'\n';
        const std::size_t n = crlf ? 2 : 1;
        out_.append(text_, i_, n);
        i_ += n;
        StartLine(i_);
    }

    void Tab() {
        const std::size_t before = c_;
        c_ = (c_ / 8 + 1) * 8;
        if (!noWrap_ && c_ > width_ && before > 0) {
            Break();
            c_ = 8;
        }
        out_ += u'\t';
        ++i_;
    }

    bool WordCharAt(std::size_t i) {
        std::size_t units;
        const char32_t c = CodePointAt(text_, i, units);
        return IsWordChar(c, c < 0x80 ? 1 : widths_(c));
    }

    // A word with the one space after it moves to the next line as a whole; a
    // word that starts a line stays there however long it is.
    void Word() {
        std::size_t j = i_;
        while (j < text_.size() && WordCharAt(j)) j += text_[j] >= 0xD800 && text_[j] <= 0xDBFF ? 2 : 1;
        Unbreakable(std::min(j, text_.size()));
    }

    // Places the text from i_ to `end` (and one space after it) as one piece.
    void Unbreakable(std::size_t end) {
        if (end < text_.size() && text_[end] == u' ') ++end;
        std::size_t len = 0;
        for (std::size_t k = i_; k < end;) {
            std::size_t units;
            const char32_t c = CodePointAt(text_, k, units);
            len += static_cast<std::size_t>(widths_(c));
            k += units;
        }
        if (!noWrap_ && c_ + len > width_ && c_ > 0) {
            Break();
            c_ = len;
        } else {
            c_ += len;
        }
        out_.append(text_, i_, end - i_);
        i_ = end;
    }

    void Other() {
        std::size_t units;
        const char32_t ch = CodePointAt(text_, i_, units);
        const std::size_t w = static_cast<std::size_t>(widths_(ch));
        if (!noWrap_ && c_ > 0 && c_ + w >= width_) {
            const bool wide = w == 2;
            const bool hangs = InSet(wide ? o_.wideMayHang : o_.narrowMayHang, ch, wide);
            const bool mustNotEnd = InSet(wide ? o_.wideNotAtLineEnd : o_.narrowNotAtLineEnd, ch, wide);
            if ((c_ + w > width_ && !hangs) || (c_ + w == width_ && mustNotEnd)) {
                Break();
                c_ = 0;
            }
        }
        out_.append(text_, i_, units);
        c_ += w;
        i_ += units;
    }

    std::u16string_view text_;
    const WordWrapOptions& o_;
    std::size_t width_;
    Widths widths_;
    std::u16string out_;
    std::size_t i_ = 0, c_ = 0;
    bool noWrap_ = false;
};

}  // namespace

int CharColumns(char32_t c, const CodePage& codePage) {
    if (c < 0x80) return 1;
    if (codePage.IsUtf8()) {
        const int w = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_EAST_ASIAN_WIDTH);
        return w == U_EA_WIDE || w == U_EA_FULLWIDTH ? 2 : 1;
    }
    return codePage.ToNarrow(Encode(c)).size() >= 2 ? 2 : 1;
}

std::u16string WordWrap(std::u16string_view text, const WordWrapOptions& options, const CodePage& codePage) {
    if (options.Width < 1) return std::u16string(text);
    return Wrapper(text, options, codePage).Run();
}

std::u16string WordWrap(std::u16string_view text, const WordWrapOptions& options) {
    return WordWrap(text, options, CodePage::Local());
}

}  // namespace rorur
