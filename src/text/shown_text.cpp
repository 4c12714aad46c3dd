#include "text/shown_text.h"

#include "text/codepage.h"

namespace rorur {
namespace {

constexpr char16_t kEsc = 0x1B;
constexpr char16_t kBel = 0x07;
constexpr char16_t kDel = 0x7F;
constexpr char16_t kCsi = 0x9B;               // C1 form of ESC [
constexpr char16_t kSt = 0x9C;                // C1 string terminator
constexpr char16_t kRawByteC1First = 0xDC80;  // raw bytes 0x80..0x9F kept by
constexpr char16_t kRawByteC1Last = 0xDC9F;   // the lossless conversion

constexpr char16_t kReplacement = 0xFFFD;

// A byte that did not decode in the local code page, kept as U+DC80+byte.
bool IsRawByte(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

bool IsC1(char16_t c) { return (c >= 0x80 && c <= 0x9F) || (c >= kRawByteC1First && c <= kRawByteC1Last); }

// The C1 value of `c`, also for a raw byte; 0 for others.
char16_t C1Value(char16_t c) {
    if (c >= 0x80 && c <= 0x9F) return c;
    if (c >= kRawByteC1First && c <= kRawByteC1Last) return static_cast<char16_t>(c - kRawByteC1First + 0x80);
    return 0;
}

bool IsHiddenFormat(char16_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x206F) || (c >= 0xFFF9 && c <= 0xFFFB);
}

// The control-string introducers after ESC: ] (OSC), P (DCS), X (SOS),
// ^ (PM), _ (APC).
bool IsStringIntroducer(char16_t afterEsc) {
    return afterEsc == u']' || afterEsc == u'P' || afterEsc == u'X' || afterEsc == u'^' || afterEsc == u'_';
}
bool IsC1StringIntroducer(char16_t c1) { return c1 == 0x9D || c1 == 0x90 || c1 == 0x98 || c1 == 0x9E || c1 == 0x9F; }

// Past a control string that starts at `i`: up to and including BEL, ST or
// ESC \, or to the end of the text.
std::size_t SkipControlString(std::u16string_view s, std::size_t i) {
    for (; i < s.size(); ++i) {
        if (s[i] == kBel || C1Value(s[i]) == kSt) return i + 1;
        if (s[i] == kEsc) return i + 1 < s.size() && s[i + 1] == u'\\' ? i + 2 : i;
    }
    return i;
}

// Past a CSI sequence whose parameters start at `i`: parameter bytes
// 0x30..0x3F, intermediate bytes 0x20..0x2F, then one final byte 0x40..0x7E.
// A character outside these ends it without being taken.
std::size_t SkipCsi(std::u16string_view s, std::size_t i) {
    while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3F) ++i;
    while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F) ++i;
    if (i < s.size() && s[i] >= 0x40 && s[i] <= 0x7E) ++i;
    return i;
}

// Past the escape sequence whose ESC is at `i`.
std::size_t SkipEscape(std::u16string_view s, std::size_t i) {
    ++i;
    if (i >= s.size()) return i;
    if (s[i] == u'[') return SkipCsi(s, i + 1);
    if (IsStringIntroducer(s[i])) return SkipControlString(s, i + 1);
    while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F) ++i;
    if (i < s.size() && s[i] >= 0x30 && s[i] <= 0x7E) ++i;
    return i;
}

// U+2028 LINE SEPARATOR and U+2029 PARAGRAPH SEPARATOR: a text view breaks
// the line there.
bool IsUnicodeLineBreak(char16_t c) { return c == 0x2028 || c == 0x2029; }

bool NeedsCleaning(char16_t c) { return c < 0x20 || c == kDel || IsC1(c) || IsHiddenFormat(c); }

}  // namespace

std::u16string ShownTextClean(std::u16string_view text, LineBreaks breaks) {
    std::u16string out;
    out.reserve(text.size());
    // A raw byte before a gap must not join the bytes after it into a new
    // character once the text is 8-bit again (E2 80, BEL, AE would become
    // U+202E): such a gap is marked with U+FFFD.
    std::size_t keptUpTo = 0;
    auto keep = [&](char16_t c, std::size_t at) {
        if (at != keptUpTo && !out.empty() && IsRawByte(out.back())) out += kReplacement;
        out += c;
        keptUpTo = at + 1;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const char16_t c = text[i];
        if (IsUnicodeLineBreak(c)) {
            if (breaks == LineBreaks::Kept) keep(c, i);
            ++i;
        } else if (!NeedsCleaning(c) || c == u'\t') {
            keep(c, i);
            ++i;
        } else if (c == u'\n' || (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')) {
            if (breaks == LineBreaks::Kept) keep(c, i);
            ++i;
        } else if (c == kEsc) {
            i = SkipEscape(text, i);
        } else if (C1Value(c) == kCsi) {
            i = SkipCsi(text, i + 1);
        } else if (IsC1StringIntroducer(C1Value(c))) {
            i = SkipControlString(text, i + 1);
        } else {
            ++i;
        }
    }
    return out;
}

std::string ShownTextCleanLocal(std::string_view text, LineBreaks breaks) {
    bool plain = true;
    for (std::size_t i = 0; i < text.size() && plain; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        const bool lineBreak = b == '\n' || (b == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
        plain = (b >= 0x20 && b < kDel) || b == '\t' || (lineBreak && breaks == LineBreaks::Kept);
    }
    if (plain) return std::string(text);
    return StrToNarrow(ShownTextClean(StrToWide(text), breaks));
}

}  // namespace rorur
