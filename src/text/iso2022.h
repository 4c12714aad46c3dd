// Japanese and Korean 7-bit mail encodings and their 8-bit forms:
// ISO-2022-JP <-> Shift_JIS and ISO-2022-KR <-> EUC-KR (KS C 5601).
// The converters are byte arithmetic without tables or iconv; they take any
// bytes, never read past their input and never fail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rorur {

// Shift_JIS to ISO-2022-JP. Two-byte characters and half-width katakana go
// out as JIS X 0208 between ESC $ B and ESC ( B (half-width katakana become
// their full-width forms, voiced marks folded in); everything else, CR and LF
// included, stands in ASCII mode. The text always ends in ASCII mode.
// Bytes that have no JIS X 0208 form (a lead byte without a valid trail byte,
// the user-defined and vendor rows from lead 0xF0) are kept as they are, in
// ASCII mode, so that the characters around them still decode.
std::string SjisToJis(std::string_view sjis);

// The JIS X 0208 code of the half-width katakana (0xA0-0xDF) that `src`
// starts with; returns the bytes consumed: 2 when the next byte is a voiced
// (0xDE) or semi-voiced (0xDF) mark that combines with it, else 1.
// A `src` that does not start with half-width katakana gives code 0 and
// consumes 1 byte (0 when `src` is empty).
int KanaToJis(std::string_view src, uint16_t& code);

// ISO-2022-JP to Shift_JIS. Besides ESC $ B / ESC $ @ and ESC ( B/J/H it reads
// ESC ( I, SO...SI and ESC * I with ESC N (half-width katakana) and
// ESC K / ESC H; CR and LF end two-byte mode. Bytes outside escapes pass
// through, so Shift_JIS or Latin-1 text without ESC and SO comes out unchanged.
std::string JisToSjis(std::string_view jis);

// EUC-KR to ISO-2022-KR: the designator ESC $ ) C once, at the start of the
// first line that holds Korean, and every run of bytes 0xA1-0xFE between SO
// and SI with the high bit cleared; each line ends unshifted.
std::string EucKrToIso2022Kr(std::string_view euc);

// ISO-2022-KR to EUC-KR: designators dropped, shifted bytes (other than SP,
// TAB) get the high bit back; a line end also ends the shift.
std::string Iso2022KrToEucKr(std::string_view iso);

// When headCharset or bodyCharset is "ISO-2022-JP" (the whole name, ignoring
// case): the index of the first character whose CP932 form lies in the rows
// ISO-2022-JP cannot carry (NEC row 13 symbols such as circled digits,
// NEC-selected and IBM extensions), else -1. The index counts code points: a
// surrogate pair is one character, as the user sees it (a QString position
// counts it as two). Characters CP932 cannot hold at all do not stop the walk.
int ModelDependentCharIndex(std::u16string_view text, std::u16string_view headCharset, std::u16string_view bodyCharset);

}  // namespace rorur
