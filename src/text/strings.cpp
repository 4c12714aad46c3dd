/*
 * Copies, trims, compares and searches wide and 8-bit text, with templates behind the pairs of
 * overloads that share an algorithm. Comparison ignoring case works in two layers: folding decides
 * whether texts are equal, then a locale collator orders those that differ, with the folded result
 * as the tie-break. The key functions send folded text through the same collator, so their order
 * depends on the same per-thread setup. Prefix tests and searches ignoring case use folding alone.
 */
#include "text/strings.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include "text/codepage.h"

namespace rorur {
namespace {

template <class S>
S CopyN(S src, std::size_t n) {
    // Here n counts a terminator that is not stored: n = 4 on "abcdef" gives min(3, npos, 6) = 3,
    // so "abc". An earlier NUL wins, and a missing one is npos, which never is the minimum.
    if (n <= 1) return {};
    const std::size_t nul = src.find(typename S::value_type{0});
    return src.substr(0, std::min({n - 1, nul, src.size()}));
}

template <class Str, class Ch>
std::size_t CopyUntil(std::basic_string_view<Ch> src, Ch delim, Str& dst) {
    const std::size_t at = src.find(delim);
    if (at == src.npos) {
        dst.assign(src);
        return src.size();
    }
    dst.assign(src.substr(0, at));
    // The result is where the next field starts: "a;b" gives "a" and 2. Both "a;" and "ab" return
    // 2, so the return value alone does not tell whether a delimiter was there.
    return at + 1;
}

template <class S>
int ToInt(S s) {
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        // Holding v at INT_MAX + 1 keeps the next multiplication far inside long long however many
        // digits follow. The extra 1 lets "-2147483648" reach INT_MIN exactly, while "2147483648"
        // is brought down to INT_MAX by the last line.
        if (v > INT_MAX) v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) v = -v;
    return static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, v)));
}

bool IsAscii(std::u16string_view s) {
    for (char16_t c : s)
        if (c >= 0x80) return false;
    return true;
}

char16_t AsciiLower(char16_t c) { return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + 32) : c; }

// Case-folded comparison in code unit order; the basis of every "ignoring case".
int FoldCompare(std::u16string_view a, std::u16string_view b) {
    // Pure ASCII pairs skip ICU. Capitals fold down to small letters, so '_' (95) sorts before 'A'
    // (compared as 97).
    if (IsAscii(a) && IsAscii(b)) {
        const std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            const int d = AsciiLower(a[i]) - AsciiLower(b[i]);
            if (d) return d;
        }
        return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
    }
    UErrorCode status = U_ZERO_ERROR;
    const int r = u_strCaseCompare(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()),
                                   U_FOLD_CASE_DEFAULT, &status);
    // If ICU reports a failure, the order falls back to plain code units, where case counts.
    return U_SUCCESS(status) ? r : a.compare(b);
}

// Collators for the user's locale, made once per thread.
icu::Collator* LocaleCollator(bool ignoreCase) {
    thread_local std::unique_ptr<icu::Collator> collators[2];
    // The thread keeps ownership of both collators, so the returned pointer must be neither
    // deleted nor handed to another thread. The locale is read when a slot is first filled; a
    // later change of the default does not reach it.
    auto& c = collators[ignoreCase ? 1 : 0];
    if (!c) {
        UErrorCode status = U_ZERO_ERROR;
        // The C/POSIX locale maps to en_US_POSIX, whose order puts every capital
        // before every small letter; the root order serves it better.
        icu::Locale locale = icu::Locale::getDefault();
        if (std::string_view(locale.getName()) == "en_US_POSIX") locale = icu::Locale::getRoot();
        c.reset(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status)) {
            // An emptied slot makes the next call try again, and callers have to cope with null.
            c.reset();
            return nullptr;
        }
        // Secondary strength still tells accents apart but not case; tertiary tells case apart
        // too.
        c->setStrength(ignoreCase ? icu::Collator::SECONDARY : icu::Collator::TERTIARY);
    }
    return c.get();
}

// Zero means either that the collator counts the texts as equal or that it could not be used. Both
// callers therefore need a tie-break of their own.
int Collate(std::u16string_view a, std::u16string_view b, bool ignoreCase) {
    icu::Collator* coll = LocaleCollator(ignoreCase);
    if (!coll) return 0;
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r =
        coll->compare(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()), status);
    return U_SUCCESS(status) ? static_cast<int>(r) : 0;
}

}  // namespace

std::u16string StrCopyN(std::u16string_view src, std::size_t n) { return std::u16string(CopyN(src, n)); }
std::string StrCopyN(std::string_view src, std::size_t n) { return std::string(CopyN(src, n)); }

std::size_t StrCopyUntil(std::u16string_view src, char16_t delim, std::u16string& dst) {
    return CopyUntil(src, delim, dst);
}
std::size_t StrCopyUntil(std::string_view src, char delim, std::string& dst) { return CopyUntil(src, delim, dst); }

std::size_t StrJoin(std::u16string& dst, std::initializer_list<const WideOpt*> parts) {
    for (const WideOpt* p : parts)
        if (p && *p) dst += **p;
    return dst.size();
}

void StrAppendNarrow(std::u16string& dst, std::string_view narrow, std::size_t total) {
    // The limit is the final length of dst, not the amount to add: with 3 characters present and
    // total 5, at most 2 are appended. Without this test the unsigned subtraction below would wrap
    // around for a dst already over the limit.
    if (dst.size() >= total) return;
    const std::u16string wide = StrToWide(narrow);
    dst.append(wide, 0, total - dst.size());
}

int StrToInt(std::string_view s) { return ToInt(s); }
int StrToInt(std::u16string_view s) { return ToInt(s); }

void StrSingleLine(std::u16string& s) {
    std::size_t o = 0;
    for (char16_t c : s) {
        if (c == u'\r' || c == u'\n') continue;
        // The write index never passes the read position, so compacting in place does not
        // overwrite characters still to be read.
        s[o++] = c == u'\t' ? u' ' : c;
    }
    s.resize(o);
}

std::u16string_view PathFileName(std::u16string_view path) {
    const std::size_t at = path.find_last_of(u"/\\");
    return at == path.npos ? path : path.substr(at + 1);
}
std::string_view PathFileName(std::string_view path) {
    const std::size_t at = path.find_last_of("/\\");
    return at == path.npos ? path : path.substr(at + 1);
}

std::u16string DotUnstuff(std::u16string_view src) {
    std::u16string out;
    out.reserve(src.size());
    bool lineStart = true;
    for (char16_t c : src) {
        if (lineStart && c == u'.') {
            // Clearing the flag limits the loss to one dot per line: "..a" becomes ".a", not "a".
            lineStart = false;
            continue;
        }
        out.push_back(c);
        lineStart = c == u'\n';
    }
    return out;
}

void DotUnstuffInPlace(std::string& text) {
    // Text without a dot at a line start returns here with nothing rewritten.
    if (text.empty() || (text[0] != '.' && text.find("\n.") == std::string::npos)) return;
    std::size_t o = 0;
    bool lineStart = true;
    for (const char c : text) {
        if (lineStart && c == '.') {
            lineStart = false;
            continue;
        }
        text[o++] = c;
        lineStart = c == '\n';
    }
    text.resize(o);
}

std::string DotStuff(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    bool lineStart = true;
    for (const char c : text) {
        // DotUnstuffInPlace undoes this: ".a" goes out as "..a" and comes back as ".a".
        if (lineStart && c == '.') out += '.';
        out += c;
        lineStart = c == '\n';
    }
    return out;
}

int StrCompare(std::u16string_view a, std::u16string_view b) {
    if (a == b) return 0;
    const int r = Collate(a, b, false);
    // The texts differ here, so a collator tie must not yield zero; code unit order decides it.
    return r ? r : (a < b ? -1 : 1);
}

int StrCompareNoCase(std::u16string_view a, std::u16string_view b) {
    const int folded = FoldCompare(a, b);
    // Folding comes first because it alone may report equality. Past this point folded is nonzero,
    // so a collator tie or failure still gives a definite order.
    if (folded == 0) return 0;
    const int r = Collate(a, b, true);
    return r ? r : folded;
}

namespace {

// The case-folded text (ASCII folds to small letters without a table).
std::u16string Folded(std::u16string_view s) {
    if (IsAscii(s)) {
        std::u16string folded(s);
        for (char16_t& c : folded) c = AsciiLower(c);
        return folded;
    }
    const auto length = static_cast<int32_t>(s.size());
    // Folding can lengthen text, as when one sharp s becomes "ss". Twenty of them need 40 units
    // but find room for 28; ICU then reports the overflow and the needed length, and the second
    // call runs with exactly that size.
    std::u16string folded(s.size() + 8, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()), s.data(), length, U_FOLD_CASE_DEFAULT,
                              &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        folded.resize(static_cast<std::size_t>(n));
        status = U_ZERO_ERROR;
        n = u_strFoldCase(folded.data(), n, s.data(), length, U_FOLD_CASE_DEFAULT, &status);
    }
    if (U_FAILURE(status)) return std::u16string(s);
    folded.resize(static_cast<std::size_t>(n));
    return folded;
}

void AppendCollationKey(std::u16string_view folded, std::string& key) {
    icu::Collator* coll = LocaleCollator(true);
    if (!coll) return;
    // This UnicodeString only borrows the characters, so folded must outlive it; false says that
    // no terminator is promised.
    const icu::UnicodeString text(false, folded.data(), static_cast<int32_t>(folded.size()));
    const std::size_t base = key.size();
    // The guess is 4 bytes per unit plus 16, so 10 units get 56 bytes. A larger key makes
    // getSortKey return the size it needs, and the call is repeated. The address is taken anew
    // from key.data() each time because resize may move the buffer.
    key.resize(base + folded.size() * 4 + 16);
    auto room = static_cast<int32_t>(key.size() - base);
    int32_t needed = coll->getSortKey(text, reinterpret_cast<uint8_t*>(key.data() + base), room);
    if (needed > room) {
        key.resize(base + static_cast<std::size_t>(needed));
        needed = coll->getSortKey(text, reinterpret_cast<uint8_t*>(key.data() + base), needed);
    }
    // Cuts off the unused room but keeps the key's closing zero byte, which ICU includes in the
    // count. Bytes before base stay untouched, which lets CollationKeys pack many keys into one
    // buffer and find them by their end offsets.
    key.resize(base + static_cast<std::size_t>(needed));
}

}  // namespace

std::string StrCollationKeyNoCase(std::u16string_view s) {
    std::string key;
    AppendCollationKey(Folded(s), key);
    return key;
}

void StrCollationKeyNoCaseAppend(std::u16string_view s, std::string& out) { AppendCollationKey(Folded(s), out); }

std::string StrSortKeyNoCase(std::u16string_view s) {
    // The key is made of the folded text, so that texts equal after folding
    // (which compare equal) get equal keys: its collation key, ended by its one
    // zero byte, then the folded text itself to decide between texts the
    // collator counts as equal.
    const std::u16string folded = Folded(s);
    std::string key;
    AppendCollationKey(folded, key);
    key.reserve(key.size() + folded.size() * 2);
    for (char16_t c : folded) {
        // The high byte goes first so that byte order equals code unit order: 0x00FF gives 00 FF
        // and sorts before 0x0100, which gives 01 00.
        key.push_back(static_cast<char>(c >> 8));
        key.push_back(static_cast<char>(c & 0xFF));
    }
    return key;
}

int StrCompareNoCase(std::string_view a, std::string_view b) {
    return StrCompareNoCase(std::u16string_view(StrToWide(a)), std::u16string_view(StrToWide(b)));
}

int StrPrefixNoCase(std::u16string_view a, std::u16string_view b, std::size_t n) {
    return FoldCompare(a.substr(0, std::min(n, a.size())), b.substr(0, std::min(n, b.size())));
}

int StrPrefixNoCase(std::string_view a, std::string_view b, std::size_t n) {
    // The cut is made before any conversion, so n counts bytes here, not wide characters.
    a = a.substr(0, std::min(n, a.size()));
    b = b.substr(0, std::min(n, b.size()));
    bool ascii = true;
    for (unsigned char c : a) ascii = ascii && c < 0x80;
    for (unsigned char c : b) ascii = ascii && c < 0x80;
    if (!ascii) return FoldCompare(StrToWide(a), StrToWide(b));
    const std::size_t m = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < m; ++i) {
        // Going through unsigned char keeps a byte's value from being sign-extended when it widens
        // to char16_t.
        const int d = AsciiLower(static_cast<unsigned char>(a[i])) - AsciiLower(static_cast<unsigned char>(b[i]));
        if (d) return d;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool StrMatchWildcard(std::u16string_view pattern, std::u16string_view text) {
    // Greedy match that backtracks only to the last '*': linear for most patterns.
    std::size_t p = 0, t = 0, starP = std::u16string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() && (pattern[p] == u'?' || AsciiLower(pattern[p]) == AsciiLower(text[t]))) {
            ++p;
            ++t;
        } else if (starP != std::u16string_view::npos) {
            // On a mismatch the last '*' swallows one more character and matching resumes after
            // it. For "a*b" on "acbb" the star first takes nothing, then "c", then "cb", and the
            // final 'b' completes the match.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    // Whatever is left of the pattern besides stars still needs a character, so "a?" does not
    // match "a". An empty pattern matches only empty text.
    return p == pattern.size();
}

std::size_t StrFind(std::u16string_view needle, std::u16string_view haystack, bool matchCase) {
    if (matchCase) {
        const std::size_t at = haystack.find(needle);
        return at == haystack.npos ? haystack.size() : at;
    }
    // Adding on the left avoids an unsigned subtraction that would wrap when the needle is longer
    // than the haystack. An empty needle is found at 0 in both modes.
    for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i)
        if (FoldCompare(haystack.substr(i, needle.size()), needle) == 0) return i;
    return haystack.size();
}

}  // namespace rorur
