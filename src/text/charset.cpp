/*
 * Converts mail text between the charset named by its label and the local code page, going through
 * UTF-16 where the bytes cannot simply be copied. Both directions first cut the label down with
 * CharsetToken, then take the ISO-2022 families aside, which go through a double-byte code page
 * (DecodeVia, EncodeVia), then try the cases where a copy is enough, and only then open a
 * converter. Decoding is lenient and reads mislabelled text as well as it can; encoding refuses
 * when a character has no form in the target. CharsetEncodeOrUtf8 turns that refusal into UTF-8
 * and reports the charset actually used.
 */
#include "text/charset.h"

#include <array>
#include <memory>
#include <unicode/ucnv.h>

#include "text/codepage.h"
#include "text/iso2022.h"
#include "text/utf8.h"

namespace rorur {
namespace {

// Works on ASCII letters alone, independent of the C locale; bytes from 0x80 up pass unchanged.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool StartsNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (LowerAscii(text[i]) != LowerAscii(prefix[i])) return false;
    return true;
}

// With equal lengths the prefix test covers the whole of both names.
bool EqualNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && StartsNoCase(a, b); }

bool IsAscii(std::string_view text) {
    // Read as unsigned char, since a plain char may be signed and would make high bytes negative,
    // so that the comparison with 0x80 would miss them.
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

// Names mail programs write that iconv does not know, or knows as a narrower
// set than the one senders really use.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kAliases{{
    {"ks_c_5601-1987", "CP949"},
    {"ks_c_5601", "CP949"},
    {"euc-kr", "CP949"},
    {"x-sjis", "CP932"},
    {"shift_jis", "CP932"},
    {"sjis", "CP932"},
    {"gb2312", "GBK"},
    {"x-gbk", "GBK"},
    {"iso-8859-8-i", "ISO-8859-8"},
    {"unicode-1-1-utf-7", "UTF-7"},
    {"x-unicode-2-0-utf-7", "UTF-7"},
    {"windows-874", "CP874"},
}};

// The name to open: an alias resolved, else the name in upper case, so that
// spellings that differ only in case share one cached converter.
std::string IconvName(std::string_view charset) {
    // "Shift_JIS" gives "CP932" from the table; "koi8-r" is not in it and gives "KOI8-R".
    for (const auto& [alias, name] : kAliases)
        if (EqualNoCase(charset, alias)) return std::string(name);
    std::string upper(charset);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return upper;
}

// Charsets in which an ASCII byte always stands for itself.
bool AsciiCompatible(std::string_view charset) {
    // In UTF-7, HZ and the ISO-2022 family, ASCII bytes also spell out other characters after a
    // shift sequence, and in the UTF-16 and UTF-32 families a byte is just part of a unit. Text in
    // these must be converted even when all its bytes are below 0x80.
    return !(StartsNoCase(charset, "UTF-7") || StartsNoCase(charset, "UTF-16") || StartsNoCase(charset, "UTF-32") ||
             StartsNoCase(charset, "UCS") || StartsNoCase(charset, "HZ") ||
             charset.find("2022") != std::string_view::npos || StartsNoCase(charset, "unicode-1-1-utf-7") ||
             StartsNoCase(charset, "x-unicode"));
}

// ToWide reads these names as Windows-1252. Encoding does not use this test and opens the charset
// by its name.
bool IsLatin1(std::string_view charset) {
    return EqualNoCase(charset, "ISO-8859-1") || EqualNoCase(charset, "ISO_8859-1") || EqualNoCase(charset, "latin1") ||
           EqualNoCase(charset, "ISO8859-1");
}

bool IsUsAscii(std::string_view charset) {
    return EqualNoCase(charset, "US-ASCII") || EqualNoCase(charset, "ASCII") || EqualNoCase(charset, "ANSI_X3.4-1968");
}

// The same code page goes by several names, so the local name is compared with each of them.
bool LocalIs(std::initializer_list<std::string_view> names) {
    const std::string& local = CodePage::Local().Name();
    for (std::string_view n : names)
        if (EqualNoCase(local, n)) return true;
    return false;
}

// True when the local code page is already the double-byte charset that the ISO-2022 helpers work
// with; DecodeVia and EncodeVia then skip the trip through UTF-16.
bool LocalIsShiftJis() { return LocalIs({"CP932", "SHIFT_JIS", "SJIS", "SHIFT-JIS", "WINDOWS-31J", "MS_KANJI"}); }
bool LocalIsEucKr() { return LocalIs({"CP949", "EUC-KR", "EUCKR", "UHC"}); }

void AppendWideAsLocal(std::u16string_view wide, std::string& out) {
    const CodePage& local = CodePage::Local();
    if (local.IsUtf8()) Utf16ToUtf8Append(wide, out);
    else out += local.ToNarrow(wide);
}

// Windows-1252 at 0x80-0x9F, where ISO-8859-1 has control characters that
// mail never means; the five bytes Windows-1252 leaves free stay controls.
constexpr std::array<char16_t, 32> kWindows1252High{0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Byte 0x93 takes entry 0x13 of the table, U+201C; byte 0xE9 lies outside the table and is its own
// code point, U+00E9.
char16_t Windows1252(unsigned char c) { return c >= 0x80 && c < 0xA0 ? kWindows1252High[c - 0x80] : char16_t(c); }

std::u16string Windows1252ToWide(std::string_view text) {
    // Each byte gives exactly one UTF-16 unit, so the size is known beforehand and the conversion
    // cannot fail.
    std::u16string wide(text.size(), u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) wide[i] = Windows1252(static_cast<unsigned char>(text[i]));
    return wide;
}

// ISO-2022-JP text: its escape sequences (all ASCII bytes).
bool HasJisEscapes(std::string_view s) {
    // These sequences switch to the two-byte kanji sets and to half-width katakana. A plain return
    // to ASCII is not looked for, as it alone does not show Japanese text.
    return s.find("\x1b$B") != std::string_view::npos || s.find("\x1b$@") != std::string_view::npos ||
           s.find("\x1b(I") != std::string_view::npos;
}

std::optional<std::u16string> IcuToWide(std::string_view text, const std::string& name) {
    UErrorCode err = U_ZERO_ERROR;
    UConverter* conv = ucnv_open(name.c_str(), &err);
    if (U_FAILURE(err) || conv == nullptr) return std::nullopt;
    // Closes the converter on every return below.
    std::unique_ptr<UConverter, void (*)(UConverter*)> guard(conv, ucnv_close);
    // Room for two units per byte and some spare. Should a charset need more, ICU reports an
    // overflow, which is a failure, and the text counts as not convertible.
    std::u16string wide(text.size() * 2 + 16, u'\0');
    err = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(conv, wide.data(), static_cast<int32_t>(wide.size()), text.data(),
                                    static_cast<int32_t>(text.size()), &err);
    if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) return std::nullopt;
    // n is the count of units written, so this cuts off the unused rest of the buffer.
    wide.resize(static_cast<std::size_t>(n));
    return wide;
}

std::optional<std::u16string> ToWide(std::string_view text, std::string_view charset) {
    // Latin-1 is caught before any converter is opened, because a real ISO-8859-1 converter would
    // give control characters for 0x80-0x9F. ICU is the last resort, for names that CodePage::Open
    // does not take.
    if (IsLatin1(charset)) return Windows1252ToWide(text);
    const std::string name = IconvName(charset);
    if (auto cp = CodePage::Open(name)) return cp->ToWide(text);
    return IcuToWide(text, name);
}

// `converted` is already in the charset `via`. False means that `via` could not be opened, and
// `out` is then untouched.
bool DecodeVia(std::string_view converted, const char* via, bool localIsVia, std::string& out) {
    if (localIsVia) {
        out += converted;
        return true;
    }
    auto cp = CodePage::Open(via);
    if (!cp) return false;
    AppendWideAsLocal(cp->ToWide(converted), out);
    return true;
}

// Local text as UTF-16, or nothing when it holds bytes the local code page
// cannot read (those have no form in any other charset).
std::u16string LocalToWide(std::string_view text) {
    const CodePage& local = CodePage::Local();
    return local.IsUtf8() ? Utf8ToUtf16(text) : local.ToWide(text);
}

bool HasHighByte(std::string_view s) { return !IsAscii(s); }

// The mirror of DecodeVia: local text is brought into `via`, then `convert` turns it into the
// 7-bit form. When the local code page is `via` itself, CanEncode is not asked, and the high-byte
// test at the end is what rejects characters without a form.
std::optional<std::string> EncodeVia(std::string_view text, const char* via, bool localIsVia,
                                     std::string (*convert)(std::string_view)) {
    std::string bytes;
    if (localIsVia) {
        bytes.assign(text);
    } else {
        auto cp = CodePage::Open(via);
        const std::u16string wide = LocalToWide(text);
        if (!cp || !cp->CanEncode(wide)) return std::nullopt;
        bytes = cp->ToNarrow(wide);
    }
    std::string out = convert(bytes);
    // A character with no form in the 7-bit encoding stays 8-bit: not this charset.
    if (HasHighByte(out)) return std::nullopt;
    return out;
}

}  // namespace

// These three compare a prefix, so variants such as ISO-2022-JP-2 are handled as their base
// charset.
bool CharsetIsJis(std::string_view charset) { return StartsNoCase(charset, "ISO-2022-JP"); }
bool CharsetIsIso2022Kr(std::string_view charset) { return StartsNoCase(charset, "ISO-2022-KR"); }
bool CharsetIsUtf8(std::string_view charset) { return StartsNoCase(charset, "UTF-8"); }

// Stops at the first character that cannot be in a charset name: "utf-8*en" and "utf-8; x" both
// give "utf-8". A leading blank or quote gives an empty token. The result is a view into `text`
// and lives no longer than it.
std::string_view CharsetToken(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size()) {
        const char c = text[n];
        const bool token = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.' || c == ':' || c == '+' || c == '(' || c == ')';
        if (!token) break;
        ++n;
    }
    return text.substr(0, n);
}

// When this returns false nothing has been appended, so the caller can go on with the same `out`.
bool CharsetDecodeAppend(std::string_view text, std::string_view charsetText, std::string& out) {
    const std::string_view charset = CharsetToken(charsetText);
    if (CharsetIsJis(charset)) return DecodeVia(JisToSjis(text), "CP932", LocalIsShiftJis(), out);
    if (CharsetIsIso2022Kr(charset)) return DecodeVia(Iso2022KrToEucKr(text), "CP949", LocalIsEucKr(), out);
    if (charset.empty() || charset.size() > 40) return false;
    const CodePage& local = CodePage::Local();
    // Three cases need no conversion: UTF-8 on a UTF-8 system, ASCII bytes in a charset that keeps
    // ASCII, and the local charset itself. US-ASCII is kept out of the second case because its
    // text may hold ISO-2022-JP escapes, which are ASCII bytes and would be shown raw.
    if ((CharsetIsUtf8(charset) && local.IsUtf8()) ||
        (AsciiCompatible(charset) && IsAscii(text) && !IsUsAscii(charset)) || EqualNoCase(charset, local.Name())) {
        out += text;
        return true;
    }
    if (CharsetIsUtf8(charset)) {
        AppendWideAsLocal(Utf8ToUtf16(text), out);
        return true;
    }
    // A US-ASCII label on 8-bit text is a sender's mistake: the text is read
    // as if it had no label (ISO-2022-JP text is ASCII and stays labelled).
    if (IsUsAscii(charset)) {
        if (HasJisEscapes(text)) return DecodeVia(JisToSjis(text), "CP932", LocalIsShiftJis(), out);
        UnlabelledDecodeAppend(text, out);
        return true;
    }
    // Absent when neither CodePage nor ICU knows the charset; the caller then learns that the
    // label was of no use.
    std::optional<std::u16string> wide = ToWide(text, charset);
    if (!wide) return false;
    AppendWideAsLocal(*wide, out);
    return true;
}

void UnlabelledDecodeAppend(std::string_view text, std::string& out) {
    const CodePage& local = CodePage::Local();
    if (IsAscii(text)) {
        out += text;
    } else if (local.IsUtf8()) {
        // On a UTF-8 system, bytes that are not valid UTF-8 are taken as Windows-1252: "caf"
        // followed by 0xE9 comes out as "café" with the last letter as C3 A9.
        if (IsValidUtf8(text)) out += text;
        else Utf16ToUtf8Append(Windows1252ToWide(text), out);
    } else {
        // A local code page of its own is what such text was written in,
        // unless it is plainly UTF-8 that the code page can show.
        const std::u16string wide = IsValidUtf8(text) ? Utf8ToUtf16(text) : std::u16string();
        // The text holds a high byte here and so is not empty; an empty `wide` therefore means it
        // was not valid UTF-8. UTF-8 with characters the code page cannot show is copied as it is.
        if (!wide.empty() && local.CanEncode(wide)) out += local.ToNarrow(wide);
        else out += text;
    }
}

std::optional<std::string> CharsetDecode(std::string_view text, std::string_view charset) {
    std::string out;
    out.reserve(text.size());
    if (!CharsetDecodeAppend(text, charset, out)) return std::nullopt;
    return out;
}

std::optional<std::string> CharsetEncode(std::string_view text, std::string_view charsetText) {
    const std::string_view charset = CharsetToken(charsetText);
    if (CharsetIsJis(charset)) return EncodeVia(text, "CP932", LocalIsShiftJis(), SjisToJis);
    // Goes through EUC-KR, not the wider CP949 used for decoding, because ISO-2022-KR has no form
    // for the syllables that CP949 adds.
    if (CharsetIsIso2022Kr(charset)) return EncodeVia(text, "EUC-KR", LocalIsEucKr(), EucKrToIso2022Kr);
    if (charset.empty() || charset.size() > 40) return std::nullopt;
    const CodePage& local = CodePage::Local();
    // ASCII text is the same in such a charset, so it is returned without opening a converter,
    // even for a charset name nobody knows.
    if (AsciiCompatible(charset) && IsAscii(text)) return std::string(text);
    // A matching name alone is not enough: the text must also survive being read and checked by
    // the local code page, else it goes on to the general path.
    if (EqualNoCase(charset, local.Name()) && local.CanEncode(local.ToWide(text))) return std::string(text);
    const std::u16string wide = LocalToWide(text);
    // Needs no CanEncode test, unlike the charsets below, since UTF-8 has a form for every
    // character.
    if (CharsetIsUtf8(charset)) return Utf16ToUtf8(wide);
    auto cp = CodePage::Open(IconvName(charset));
    // Refuses the whole text if one character has no form in the charset, so that nothing is
    // silently replaced.
    if (!cp || !cp->CanEncode(wide)) return std::nullopt;
    return cp->ToNarrow(wide);
}

CharsetEncoded CharsetEncodeOrUtf8(std::string_view text, std::string_view charset) {
    // The name returned is the label as the caller wrote it, cut to its token, not the alias that
    // was opened for it.
    if (auto bytes = CharsetEncode(text, charset)) return {std::move(*bytes), std::string(CharsetToken(charset))};
    // Reached for an unknown or empty charset as well as for characters it cannot hold. The bytes
    // and the name have to be used together, as the name may differ from the one asked for.
    return {Utf16ToUtf8(LocalToWide(text)), "UTF-8"};
}

}  // namespace rorur
