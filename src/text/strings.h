// String helpers with the case and locale rules used everywhere in Rorur.
// "Ignoring case" always means StrCompareNoCase / StrPrefixNoCase.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace rorur {

using WideOpt = std::optional<std::u16string>;

// --- copying and conversion -------------------------------------------------

// A copy; absent stays absent.
inline WideOpt StrDup(const WideOpt& s) { return s; }
// At most n-1 characters of src, up to a NUL (n = 0 or 1 gives "").
std::u16string StrCopyN(std::u16string_view src, std::size_t n);
std::string StrCopyN(std::string_view src, std::size_t n);
// Copies src up to (not including) the first `delim` into dst; returns the index
// just after the delimiter, or src.size() when there is none.
std::size_t StrCopyUntil(std::u16string_view src, char16_t delim, std::u16string& dst);
std::size_t StrCopyUntil(std::string_view src, char delim, std::string& dst);
// Appends every present part; returns the new length.
std::size_t StrJoin(std::u16string& dst, std::initializer_list<const WideOpt*> parts);
// Appends the 8-bit text read in the local code page, stopping when dst holds
// `total` characters.
void StrAppendNarrow(std::u16string& dst, std::string_view narrow, std::size_t total);
// Optional '+' or '-', then decimal digits up to the first non-digit; no digits
// gives 0; no space skipping. Saturates instead of overflowing.
int StrToInt(std::string_view s);
int StrToInt(std::u16string_view s);
// TAB becomes a space; CR and LF are removed.
void StrSingleLine(std::u16string& s);
// The part after the last '/' or '\'; the whole path when there is none.
std::u16string_view PathFileName(std::u16string_view path);
std::string_view PathFileName(std::string_view path);
// Drops a '.' at the start of the text and right after every LF (one per line).
std::u16string DotUnstuff(std::u16string_view src);
// The same on 8-bit text, in place.
void DotUnstuffInPlace(std::string& text);
// Doubles a '.' at the start of the text and right after every LF: the form a
// POP3 server sends a line in, and the one stored bodies keep.
std::string DotStuff(std::string_view text);

// --- comparison and search ---------------------------------------------------

// Locale order of the user's locale; zero only for equal texts.
int StrCompare(std::u16string_view a, std::u16string_view b);
// Locale order ignoring case (full case folding, not only ASCII); zero when the
// texts are equal after case folding.
int StrCompareNoCase(std::u16string_view a, std::u16string_view b);
int StrCompareNoCase(std::string_view a, std::string_view b);
// A key whose byte order (std::string comparison) is the order of
// StrCompareNoCase: sorting many texts compares keys made once per text in
// place of collating every pair. Texts equal after case folding get equal keys.
std::string StrSortKeyNoCase(std::u16string_view s);
// The first part of that key, the collation key of the case-folded text: in
// the order of StrCompareNoCase too, but equal for texts that the collator
// counts as equal and StrCompareNoCase does not (StrRanksNoCase tells them apart).
std::string StrCollationKeyNoCase(std::u16string_view s);
void StrCollationKeyNoCaseAppend(std::u16string_view s, std::string& out);
// Compares the first n characters of each (fewer when shorter), ignoring case;
// zero means equal.
int StrPrefixNoCase(std::u16string_view a, std::u16string_view b, std::size_t n);
int StrPrefixNoCase(std::string_view a, std::string_view b, std::size_t n);
// True when `text` starts with `prefix` ignoring case.
inline bool StrStartsNoCase(std::u16string_view text, std::u16string_view prefix) {
    return StrPrefixNoCase(text, prefix, prefix.size()) == 0;
}
inline bool StrStartsNoCase(std::string_view text, std::string_view prefix) {
    return StrPrefixNoCase(text, prefix, prefix.size()) == 0;
}
// Equality ignoring case.
inline bool StrEqualNoCase(std::u16string_view a, std::u16string_view b) { return StrCompareNoCase(a, b) == 0; }
inline bool StrEqualNoCase(std::string_view a, std::string_view b) { return StrCompareNoCase(a, b) == 0; }
// Whole-text match: '*' any run, '?' one character; only ASCII A-Z fold to a-z.
bool StrMatchWildcard(std::u16string_view pattern, std::u16string_view text);
// First index where the needle occurs, or haystack.size() when it does not.
std::size_t StrFind(std::u16string_view needle, std::u16string_view haystack, bool matchCase);

}  // namespace rorur
