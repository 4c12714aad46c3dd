/*
 * Checks the converters between Shift_JIS and ISO-2022-JP and between EUC-KR and ISO-2022-KR, and
 * the search for characters ISO-2022-JP cannot carry. Byte tables come first and pin down exact
 * output, including cut and malformed input. The same converters are then compared with iconv on
 * real text, run on each prefix of escape-heavy input, and sent round trip on random text. The
 * four converters share one signature, which lets a single helper drive their tables.
 */
#include "text/iso2022.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <iconv.h>
#include <memory>
#include <optional>
#include <random>

#include "text/utf8.h"

namespace rorur {
namespace {

// Strict iconv conversion; nullopt when a character has no form in `to`.
std::optional<std::string> Iconv(const char* from, const char* to, std::string_view in) {
    // iconv_open takes the target charset first, the reverse of this function's order.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    bool ok = true;
    // A full buffer (E2BIG) is no error: the output so far is appended and the loop goes on where
    // iconv stopped. Once the input is used up, one more pass with null input writes the closing
    // shift sequence. Without it, Japanese text ending in kanji would lack its final ESC ( B and
    // differ from what SjisToJis writes. Failures leave by break, not return, so the descriptor is
    // still closed.
    for (bool flushing = false;;) {
        char buf[256];
        char* dst = buf;
        std::size_t dstLeft = sizeof buf;
        const std::size_t r =
            flushing ? iconv(cd, nullptr, nullptr, &dst, &dstLeft) : iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, static_cast<std::size_t>(dst - buf));
        if (r == static_cast<std::size_t>(-1) && errno == E2BIG) continue;
        if (r == static_cast<std::size_t>(-1)) ok = false;
        if (!ok || flushing) break;
        flushing = true;
    }
    iconv_close(cd);
    if (!ok) return std::nullopt;
    return out;
}

const std::string kToJis = "\x1B$B";
const std::string kToAscii = "\x1B(B";
// Designates the Korean set but does not switch to it; SO (0x0E) starts Korean text and SI (0x0F)
// ends it.
const std::string kKr = "\x1B$)C";

// Where a hex escape is followed by a letter such as a or b, the rows split the literal, since the
// escape would otherwise take the letter as a further digit.
struct ByteCase {
    const char* name;
    std::string in;
    std::string out;
};

void ExpectCases(const std::vector<ByteCase>& cases, std::string (*convert)(std::string_view)) {
    for (const ByteCase& c : cases) EXPECT_EQ(convert(c.in), c.out) << c.name;
}

// Worked example for 0x8A 0xBF: the lead byte is 9 past 0x81, giving rows 0x33 and 0x34; a trail
// byte from 0x9F up means the second row, and 0xBF - 0x7E is 0x41, so the code is 0x3441. Lead
// byte 0xF0 would give row 0x7F, past the last one, 0x7E, so that pair is copied, after a return
// to ASCII.
TEST(SjisToJis, ConvertsTheTrickyForms) {
    ExpectCases(
        {
            {"voiced half-width kana", "\xB6\xDE", kToJis + "\x25\x2C" + kToAscii},
            {"kana without voiced form keeps the mark", "\xB1\xDE", kToJis + "\x25\x22\x21\x2B" + kToAscii},
            {"vu", "\xB3\xDE", kToJis + "\x25\x74" + kToAscii},
            {"semi-voiced ha and ho", "\xCA\xDF\xCE\xDF", kToJis + "\x25\x51\x25\x5D" + kToAscii},
            {"semi-voiced mark after ka stays a mark", "\xB6\xDF", kToJis + "\x25\x2B\x21\x2C" + kToAscii},
            {"lone marks and 0xA0", "\xDE\xDF\xA0", kToJis + "\x21\x2B\x21\x2C\x21\x21" + kToAscii},
            {"no escape after CR LF", "\x8A\xBF\x8E\x9A\r\nabc", kToJis + "\x34\x41\x3B\x7A" + kToAscii + "\r\nabc"},
            {"ASCII untouched", "plain text\r\n", "plain text\r\n"},
            {"one escape pair for a run",
             "a\x88\x9F\xB1"
             "b",
             "a" + kToJis + "\x30\x21\x25\x22" + kToAscii + "b"},
            {"lead byte cut at the end", "a\x8A", "a\x8A"},
            {"lead byte before a line end", "\x8A\xBF\x8A\r\nb", kToJis + "\x34\x41" + kToAscii + "\x8A\r\nb"},
            {"user-defined row kept in ASCII mode", "\x8A\xBF\xF0\x40\x8E\x9A",
             kToJis + "\x34\x41" + kToAscii + "\xF0\x40" + kToJis + "\x3B\x7A" + kToAscii},
            {"empty", "", ""},
        },
        SjisToJis);
}

// The result is the number of bytes used, and it is 2 only when a sound mark was merged. 0xC4 0xDE
// becomes the single code 0x2549, but 0xC5 has no voiced form, so 1 is returned and the mark is
// left for the next call.
TEST(KanaToJis, AbsorbsOnlyMarksThatCombine) {
    struct Case {
        std::string in;
        uint16_t code;
        int used;
    };
    const Case cases[] = {
        {"\xA1", 0x2123, 1},
        {"\xA6", 0x2572, 1},
        {"\xB0", 0x213C, 1},
        {"\xDD", 0x2573, 1},
        {"\xC4\xDE", 0x2549, 2},
        {"\xC2\xDE", 0x2545, 2},
        {"\xCE\xDE", 0x255C, 2},
        {"\xCB\xDF", 0x2554, 2},
        {"\xC5\xDE", 0x254A, 1},
        {"\xB6", 0x252B, 1},
        {"\xB6"
         "a",
         0x252B, 1},
        {"a", 0, 1},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        // Starts at a value no row expects, so the rows with code 0 prove that the function writes
        // it.
        uint16_t code = 0xFFFF;
        EXPECT_EQ(KanaToJis(c.in, code), c.used) << c.in;
        EXPECT_EQ(code, c.code) << c.in;
    }
}

// State decides how the same bytes read: 0x30 0x21 is one kanji in two-byte mode but the text 0!
// after a line end has closed it. Katakana stays half-width, with the high bit set: 0x36 becomes
// 0xB6. An escape or pair cut by the end of the text is dropped, whereas an odd byte before an
// escape is copied.
TEST(JisToSjis, ReadsEveryEscape) {
    const std::string kanji = "\x88\x9F";  // 亜, JIS 0x3021
    ExpectCases(
        {
            {"line end closes two-byte mode", kToJis + "\x30\x21\n\x30\x21", kanji + "\n0!"},
            {"CR too", kToJis + "\x30\x21\r\x30\x21", kanji + "\r0!"},
            {"old JIS in, JIS Roman out", "\x1B$@\x30\x21\x1B(Ja", kanji + "a"},
            {"NEC kanji in and out", "\x1BK\x30\x21\x1BHa", kanji + "a"},
            {"other two-byte sets are copied", "\x1B$Ax", "\x1B$Ax"},
            {"other one-byte set ends two-byte mode, copied", kToJis + "\x30\x21\x1B(Z!!", kanji + "\x1B(Z!!"},
            {"JIS X 0201 katakana", "\x1B(I\x36\x5E\x1B(Ba",
             "\xB6\xDE"
             "a"},
            {"JIS X 0201 katakana ends at the line end", "\x1B(I\x36\n\x36", "\xB6\n6"},
            {"SO kana up to SI",
             "\x0E\x36\x5E\x0F"
             "a",
             "\xB6\xDE"
             "a"},
            {"SO kana stop at a line end", "\x0E\x36\r\n\x36", "\xB6\r\n6"},
            {"SO in two-byte mode", kToJis + "\x0E\x36\x0F\x30\x21", "\xB6" + kanji},
            {"G2 katakana",
             "\x1B*I\x1BN\x36"
             "a",
             "\xB6"
             "a"},
            {"single shift without G2 is copied", "\x1BN\x36", "\x1BN\x36"},
            {"G2 off again", "\x1B*I\x1B*B\x1BN\x36", "\x1BN\x36"},
            {"unknown G2 set dropped", "a\x1B*Zb", "ab"},
            {"unknown escape copied", "\x1Bqz", "\x1Bqz"},
            {"odd byte before an escape", kToJis + "\x30\x21\x30" + kToAscii + "ab", kanji + "0ab"},
            {"byte pair with an 8-bit byte copied", kToJis + "\x30\xA1", "0\xA1"},
            {"Latin-1 passes",
             "Gr\xFC\xDF"
             "e, caf\xE9\r\n",
             "Gr\xFC\xDF"
             "e, caf\xE9\r\n"},
            {"Shift_JIS passes", "\x8A\xBF\x8E\x9A\xB6", "\x8A\xBF\x8E\x9A\xB6"},
            {"ESC at the end", "a\x1B", "a"},
            {"three-byte escape cut", "a\x1B$", "a"},
            {"G2 single shift cut", "\x1B*I\x1BN", ""},
            {"pair cut", kToJis + "\x30\x21\x30", kanji},
        },
        JisToSjis);
}

// The designator goes before the whole first line that holds Korean, not before the first Korean
// character: x followed by 한 gives the designator, then x, then SO. Clearing the high bits turns
// 0xC7 0xD1 into 0x47 0x51. Shifts are closed before each line end and opened again on the next
// line.
TEST(EucKrToIso2022Kr, DesignatorOnceAtTheFirstKoreanLine) {
    const std::string han = "\xC7\xD1";  // 한
    const std::string guk = "\xB1\xB9";  // 국
    ExpectCases(
        {
            {"ASCII only", "abc\r\ndef\r\n", "abc\r\ndef\r\n"},
            {"two Korean lines", "Hi\r\n" + han + guk + "\r\n" + han + " a\r\n",
             "Hi\r\n" + kKr + "\x0E\x47\x51\x31\x39\x0F\r\n\x0E\x47\x51\x0F a\r\n"},
            {"shift closed at the end of the text", "x" + han, kKr + "x\x0E\x47\x51\x0F"},
            {"LF-only lines", han + "\n" + han, kKr + "\x0E\x47\x51\x0F\n\x0E\x47\x51\x0F"},
            {"8-bit bytes outside KS C 5601 copied", "\x80\xFF", "\x80\xFF"},
        },
        EucKrToIso2022Kr);
}

// The high bit is set only on shifted bytes that belong to a character; a space or tab inside the
// shift stays as it is. A cut designator is copied here, unlike the cut escapes that JisToSjis
// drops.
TEST(Iso2022KrToEucKr, RemovesDesignatorsAndShifts) {
    ExpectCases(
        {
            {"shifted bytes get the high bit",
             kKr + "\x0E\x47\x51\x0F"
                   "a",
             "\xC7\xD1"
             "a"},
            {"designator in lower case, twice", "\x1B$)c\x0E\x47\x51\x0F\x1B$)C", "\xC7\xD1"},
            {"space and tab stay in shift", "\x0E\x47\x51 \t\x47\x51\x0F", "\xC7\xD1 \t\xC7\xD1"},
            {"line end ends a shift without SI", "\x0E\x47\x51\r\nab", "\xC7\xD1\r\nab"},
            {"cut designator copied", "a\x1B$)", "a\x1B$)"},
            {"other escapes copied", "\x1B(B", "\x1B(B"},
        },
        Iso2022KrToEucKr);
}

// The index counts characters, not UTF-16 units: an emoji before ① gives 1, though it takes two
// units. One of the two charsets being ISO-2022-JP is enough, and -1 means nothing was found. The
// units 0xDC87 0xDC40 stand for kept bytes; they are passed over one by one, although 0x87 0x40 is
// ① in CP932.
TEST(ModelDependentCharIndex, FindsCharactersIso2022JpCannotCarry) {
    struct Case {
        const char* name;
        std::u16string text;
        std::u16string head;
        std::u16string body;
        int index;
    };
    const Case cases[] = {
        {"circled digit in the body charset", W("abc漢①x"), u"UTF-8", u"iso-2022-jp", 4},
        {"header charset alone", W("①"), u"ISO-2022-JP", u"", 0},
        {"whole name only", W("①"), u"ISO-2022-JP-2", u"ISO-2022-JP-2", -1},
        {"other charsets", W("①"), u"UTF-8", u"Shift_JIS", -1},
        {"clean text", W("漢字かなカナ、。ａ"), u"ISO-2022-JP", u"ISO-2022-JP", -1},
        {"surrogate pair counts once", W("\U0001F600①"), u"ISO-2022-JP", u"", 1},
        {"characters CP932 cannot hold are passed", W("€한①"), u"ISO-2022-JP", u"", 2},
        {"kept bytes are passed", std::u16string{0xDC87, 0xDC40, u'a'} + W("Ⅰ"), u"ISO-2022-JP", u"", 3},
        {"NEC row duplicate of a JIS character", W("≒≡∫∵¬"), u"ISO-2022-JP", u"", -1},
        {"IBM extension kanji", W("高髙"), u"ISO-2022-JP", u"", 1},
        {"small roman numeral", W("aⅰ"), u"ISO-2022-JP", u"", 1},
        {"NEC-selected extension", W("纊"), u"ISO-2022-JP", u"", 0},
        {"unit sign", W("㌔"), u"ISO-2022-JP", u"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ModelDependentCharIndex(c.text, c.head, c.body), c.index) << c.name;
}

// Real text through our converters and through glibc's. Half-width katakana
// have no ISO-2022-JP form; SjisToJis knowingly turns them into full-width
// katakana, so `jis` is the text as it comes back.
struct JapaneseText {
    const char* name;
    const char* text;
    const char* jis;  // nullptr: the same as `text`
};

const JapaneseText kJapanese[] = {
    {"kanji", "漢字仮名交じり文", nullptr},
    {"hiragana", "ひらがなのぶんしょう、ですます。", nullptr},
    {"katakana", "カタカナ・ヴァイオリン・パーティー", nullptr},
    {"half-width katakana", "ｶﾞｷﾞｸﾞ ﾊﾟﾋﾟﾌﾟ ｳﾞ ｱﾞ ｰ｢｣､｡", "ガギグ パピプ ヴ ア゛ ー「」、。"},
    {"mixed lines", "Re: 会議の件 (10/1)\r\n\r\nお疲れ様です。\r\nSee you at 3pm.\r\n", nullptr},
    {"full-width signs and digits", "「ＡＢＣ」１２３！？　※〒", nullptr},
    {"kana at line ends", "ﾃｽﾄ\r\nﾃﾞｰﾀ\r\n", "テスト\r\nデータ\r\n"},
};

TEST(Iso2022JpCrossCheck, SjisToJisDecodesAsIconvReads) {
    for (const char* sjisName : {"CP932", "SHIFT_JIS"}) {
        for (const JapaneseText& t : kJapanese) {
            const auto sjis = Iconv("UTF-8", sjisName, t.text);
            ASSERT_TRUE(sjis) << t.name << " " << sjisName;
            const auto back = Iconv("ISO-2022-JP", "UTF-8", SjisToJis(*sjis));
            ASSERT_TRUE(back) << t.name << " " << sjisName;
            EXPECT_EQ(*back, t.jis ? t.jis : t.text) << t.name << " " << sjisName;
        }
    }
}

TEST(Iso2022JpCrossCheck, JisToSjisReadsIconvOutput) {
    for (const JapaneseText& t : kJapanese) {
        // ISO-2022-JP has no half-width katakana, so iconv would fail on the original text; the
        // full-width form is used for both conversions.
        const char* text = t.jis ? t.jis : t.text;
        const auto jis = Iconv("UTF-8", "ISO-2022-JP", text);
        const auto sjis = Iconv("UTF-8", "CP932", text);
        ASSERT_TRUE(jis && sjis) << t.name;
        EXPECT_EQ(JisToSjis(*jis), *sjis) << t.name;
        // Both writers switch modes at the same places.
        EXPECT_EQ(SjisToJis(*sjis), *jis) << t.name;
    }
}

const struct {
    const char* name;
    const char* text;
} kKorean[] = {
    {"hangul", "한국어 메일입니다."},
    {"lines", "안녕하세요,\r\n세계!\r\n"},
    {"ASCII first", "Subject line\r\n제목: 회의 (10/1)\r\n\r\n감사합니다.\r\n"},
    {"hanja and symbols", "韓國語 「인용」 ※ ①"},
};

TEST(Iso2022KrCrossCheck, BothDirectionsAgreeWithIconv) {
    for (const auto& t : kKorean) {
        const auto euc = Iconv("UTF-8", "EUC-KR", t.text);
        const auto iso = Iconv("UTF-8", "ISO-2022-KR", t.text);
        ASSERT_TRUE(euc && iso) << t.name;
        // Compared after decoding and not byte by byte, which leaves the place of the designator
        // open. A nullopt from Iconv compares unequal to the text and fails the check without
        // being dereferenced.
        EXPECT_EQ(Iconv("ISO-2022-KR", "UTF-8", EucKrToIso2022Kr(*euc)), t.text) << t.name;
        EXPECT_EQ(Iso2022KrToEucKr(*iso), *euc) << t.name;
    }
}

// Every prefix of escape-heavy input, in a buffer of exactly its size (so that
// AddressSanitizer sees a read past the end), with the size bounds each
// decoder promises.
TEST(Iso2022, CutInputStaysInsideItsBuffer) {
    const std::string inputs[] = {
        kToJis + "\x30\x21\x30" + "\x1B(I\x36\x1B*I\x1BN\x36\x0E\x36\x0F\x1B$)C\x0E\x47\x51",
        "\x8A\xBF\xB6\xDE\xCA\xDF\x8A",
        kKr + "\x0E\x47\x51\x0F\r\n\xC7\xD1",
    };
    for (const std::string& input : inputs) {
        for (std::size_t n = 0; n <= input.size(); ++n) {
            // Allocated for each length, because a prefix viewed inside the full string would have
            // valid bytes behind it and hide a read past the end.
            const auto buf = std::make_unique<char[]>(n);
            std::copy_n(input.data(), n, buf.get());
            const std::string_view cut(buf.get(), n);
            EXPECT_LE(JisToSjis(cut).size(), n);
            EXPECT_LE(Iso2022KrToEucKr(cut).size(), n);
            // The worst case is a lone half-width kana: one byte becomes ESC $ B, a two-byte code
            // and ESC ( B, eight bytes in all.
            EXPECT_LE(SjisToJis(cut).size(), 8 * n);
            EXPECT_LE(EucKrToIso2022Kr(cut).size(), 3 * n + kKr.size());
            // With n at 0, n - 1 would wrap and substr would throw. For other lengths the view
            // holds one byte, so no mark can be merged, even where the full input has 0xDE next.
            if (n > 0) {
                uint16_t code = 0;
                EXPECT_LE(KanaToJis(cut.substr(n - 1), code), 1);
            }
        }
    }
}

// Shift_JIS survives the trip out and back, except half-width katakana (which
// become full-width) and bytes ISO-2022-JP itself uses (ESC, SO).
TEST(Iso2022, ShiftJisRoundTripsThroughIso2022Jp) {
    // The fixed seed gives the same 500 texts on each run, so a failure can be repeated. A length
    // of 0 is possible and tests empty input.
    std::mt19937 rng(11);
    const std::string alphabet[] = {"\x8A\xBF", "\x82\xA0", "\x81\x40", "\xEA\xA4", "a",   " ",
                                    "\r\n",     "\xF0\x40", "\x8A\r",   "\x80",     "\xFD"};
    for (int i = 0; i < 500; ++i) {
        std::string sjis;
        for (int k = static_cast<int>(rng() % 20); k > 0; --k) sjis += alphabet[rng() % std::size(alphabet)];
        EXPECT_EQ(JisToSjis(SjisToJis(sjis)), sjis);
    }
}

}  // namespace
}  // namespace rorur
