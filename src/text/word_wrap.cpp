// Word wrap by display columns with the line-break rule sets.
#include "text/word_wrap.h"

#include <unicode/uchar.h>

#include <unordered_map>

#include "text/codepage.h"
#include "text/strings.h"

namespace rorur {
namespace {

bool IsAsciiWordChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'\'';
}

// Letters of the alphabets that put spaces between words (Latin with its
// accents and umlauts, Greek, Cyrillic, Armenian) and their combining marks:
// "Grüße" or "zurück" is one word, never broken at its umlaut.
bool IsAlphabetLetter(char16_t c) {
    if (c < 0x00C0 || c >= 0x0590) return false;
    return u_isalpha(c) || (c >= 0x0300 && c < 0x0370);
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
            } else if (IsWordChar(ch)) {
                Word();
            } else {
                Other();
            }
        }
        return std::move(out_);
    }

private:
    // One column each: a letter that takes two in a double-byte code page
    // (Cyrillic in Shift_JIS) is measured as any other character.
    bool IsWordChar(char16_t c) { return IsAsciiWordChar(c) || (IsAlphabetLetter(c) && widths_(c) == 1); }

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

    // A word with the one space after it moves to the next line as a whole; a
    // word that starts a line stays there however long it is.
    void Word() {
        std::size_t j = i_;
        while (j < text_.size() && IsWordChar(text_[j])) ++j;
        if (j < text_.size() && text_[j] == u' ') ++j;
        const std::size_t len = j - i_;
        if (!noWrap_ && c_ + len > width_ && c_ > 0) {
            Break();
            c_ = len;
        } else {
            c_ += len;
        }
        out_.append(text_, i_, len);
        i_ = j;
    }

    void Other() {
        char32_t ch = text_[i_];
        std::size_t units = 1;
        if (ch >= 0xD800 && ch <= 0xDBFF && i_ + 1 < text_.size() && text_[i_ + 1] >= 0xDC00 &&
            text_[i_ + 1] <= 0xDFFF) {
            ch = 0x10000 + ((ch - 0xD800) << 10) + (text_[i_ + 1] - 0xDC00);
            units = 2;
        }
        const std::size_t w = static_cast<std::size_t>(widths_(ch));
        if (!noWrap_ && c_ > 0 && c_ + w >= width_) {
            const bool wide = w == 2;
            const bool hangs = InSet(wide ? o_.Bura : o_.SBura, ch, wide);
            const bool mustNotEnd = InSet(wide ? o_.Oida : o_.SOida, ch, wide);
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
