/*
 * Checks header text in both directions: raw header bytes decoded into the local code page, and
 * typed text encoded into folded header lines. Most tests run tables of input and expected output;
 * the last two send values through encoding, unfolding with HeaderGet and decoding, and expect
 * them back unchanged. The local code page is state shared by the whole process and decides which
 * bytes a decode yields, so each test that depends on it sets it first and puts the former one
 * back. Plain and address headers are tested apart, because quotes and angle brackets are syntax
 * in an address list.
 */
#include "text/encoded_word.h"

#include <gtest/gtest.h>

#include "text/codepage.h"
#include "text/header.h"
#include "text/utf8.h"

namespace rorur {
namespace {

// GoogleTest builds a new fixture for each test and calls TearDown even when the ASSERT in SetUp
// fails, so the former code page comes back in either case.
class Utf8Local : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CodePage::SetLocal("UTF-8")); }
    void TearDown() override { CodePage::SetLocal(old_); }

private:
    // Filled during construction, which comes before SetUp; read any later, it would hold the
    // UTF-8 that SetUp has just set.
    std::string old_ = CodePage::Local().Name();
};

struct DecodeCase {
    const char* Name;
    std::string In;
    // Bytes in the local code page, which is UTF-8 in the tests that use these rows; that is why
    // plain UTF-8 literals can be compared with them.
    std::string Out;
};

using HeaderDecodeTest = Utf8Local;

TEST_F(HeaderDecodeTest, Cases) {
    const DecodeCase cases[] = {
        {"q underscore", "=?ISO-8859-1?Q?a_b?=", "a b"},
        {"adjacent words join", "=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=", "ab"},
        {"tabs and newlines between words", "=?ISO-8859-1?Q?a?= \t\r\n =?ISO-8859-1?Q?b?=", "ab"},
        {"text after word keeps space", "=?ISO-8859-1?Q?a?= x", "a x"},
        {"text before word keeps space", "x =?ISO-8859-1?Q?a?=", "x a"},
        {"unknown encoding letter", "=?ISO-8859-1?X?abc?=", "abc"},
        {"cut word copied", "=?bad", "=?bad"},
        {"missing end copied", "=?ISO-8859-1?Q?abc", "=?ISO-8859-1?Q?abc"},
        {"space dropped even before a broken word", "=?US-ASCII?Q?a?= =?broken", "a=?broken"},
        {"base64 lower letter", "=?utf-8?b?w7w=?=", "ü"},
        {"q hex", "=?iso-8859-1?q?=FC=3D_?=", "ü= "},
        {"latin1 to utf8", "Re: =?ISO-8859-1?Q?Gr=FC=DFe?=", "Re: Grüße"},
        {"crlf inside a word dropped", "=?US-ASCII?Q?a=0D=0Ab?=", "ab"},
        {"unknown charset keeps bytes", "=?x-unknown?Q?=41=42?=", "AB"},
        {"unknown charset, 8-bit", "=?x-unknown?Q?caf=E9?=", "café"},
        {"raw 8-bit header in windows-1252", "Caf\xE9 \x93x\x94", "Café “x”"},
        {"raw utf-8 header", "Caf\xC3\xA9", "Café"},
        {"latin-1 word with windows-1252 quotes", "=?iso-8859-1?Q?=93x=94?=", "“x”"},
        {"utf-8 multibyte split over two words", "=?UTF-8?B?4oI=?= =?UTF-8?B?rA==?=", "\xE2\x82\xAC"},
        // Adjacent words of one charset are joined as bytes before conversion.
        {"gbk character split over two words", "=?GBK?Q?=D6=D0=B9?= =?gbk?Q?=FA=C8=CB?=", "中国人"},
        {"shift_jis split", "=?Shift_JIS?B?k/qW?=\r\n =?Shift_JIS?B?e4zq?=", "日本語"},
        {"euc-kr split", "=?EUC-KR?Q?=C7?= =?EUC-KR?Q?=D1=B1=B9=BE=EE?=", "한국어"},
        {"big5 split", "=?Big5?Q?=A4=A4=A4?= =?Big5?Q?=E5=A6r?=", "中文字"},
        {"qp sequence split", "=?UTF-8?Q?caf=C3?= =?UTF-8?Q?=A9?=", "café"},
        {"text between words keeps them apart", "=?GBK?Q?=D6=D0?= x =?GBK?Q?=B9=FA?=", "中 x 国"},
        {"raw iso-2022-jp", "\x1b$BF|K\\\x1b(B abc", "日本 abc"},
        {"raw jis beside a word", "\x1b$BF|\x1b(B =?UTF-8?Q?=C3=BC?=", "日 ü"},
        {"empty", "", ""},
        {"lone equals", "a=b?c", "a=b?c"},
        // What the header shows cannot drive a terminal or turn text round.
        {"controls and escape sequences of a word dropped", "=?UTF-8?Q?a=1B]0;x=07b=00c=07d=1B[2J?=", "abcd"},
        {"bidi override of a word dropped", "=?UTF-8?B?aW52b2ljZeKArnR4dC5leGU=?=", "invoicetxt.exe"},
        {"raw controls dropped", "Hi\x1b[31m there\x07\x7f", "Hi there"},
        {"empty encoded text",
         "=?UTF-8?Q?"
         "?=x",
         "x"},
    };
    for (const DecodeCase& c : cases) EXPECT_EQ(HeaderDecode(c.In), c.Out) << c.Name;
}

// A comma that comes out of an encoded word would divide the address list, so the decoded name is
// quoted: Doe=2C_J becomes "Doe, J". Quotes are added only where the name needs them, and a name
// that already stands in quotes gets no second pair.
TEST_F(HeaderDecodeTest, AddressNamesThatNeedQuotesGetThem) {
    const DecodeCase cases[] = {
        {"comma in a name", "=?UTF-8?Q?Doe=2C_J=C3=B6hn?= <j@host>", "\"Doe, Jöhn\" <j@host>"},
        {"name over two words", "=?UTF-8?Q?Doe=2C?= =?UTF-8?Q?_J=C3=B6hn?= <j@host>, k@host",
         "\"Doe, Jöhn\" <j@host>, k@host"},
        {"quote and backslash escaped", "=?UTF-8?Q?a=22b=5Cc?= <j@host>", "\"a\\\"b\\\\c\" <j@host>"},
        {"plain name unchanged", "=?UTF-8?Q?J=C3=B6hn_Doe?= <j@host>", "Jöhn Doe <j@host>"},
        {"already inside quotes", "\"=?UTF-8?Q?Doe=2C_J?=\" <j@host>", "\"Doe, J\" <j@host>"},
        {"two names", "=?UTF-8?Q?A=2C_B?= <a@h>, =?UTF-8?Q?C=2C_D?= <c@h>", "\"A, B\" <a@h>, \"C, D\" <c@h>"},
        {"isolate in a name dropped", "=?UTF-8?Q?Pay=E2=81=A6Pal?= <a@h>", "PayPal <a@h>"},
    };
    for (const DecodeCase& c : cases) EXPECT_EQ(HeaderDecodeAddress(c.In), c.Out) << c.Name;
    // The same input read as plain text gets no quotes, so an address header has to go through
    // HeaderDecodeAddress to keep its entries apart.
    EXPECT_EQ(HeaderDecode(cases[0].In), "Doe, Jöhn <j@host>");
}

TEST(HeaderDecodeLocal, ShiftJisLocalKeepsLeadBytePairs) {
    const std::string old = CodePage::Local().Name();
    // In CP932 the byte FA can begin a pair, but here it ends the pair 93 FA. Counted from the
    // left, the 0A after it stands alone and is dropped, which leaves 93 FA and x.
    ASSERT_TRUE(CodePage::SetLocal("CP932"));
    // 0x8A 0x0A is no Shift_JIS character, but the byte after a lead byte is never dropped.
    EXPECT_EQ(HeaderDecode("=?Shift_JIS?Q?=93=FA=0Ax?="), "\x93\xFAx");
    // The charset of the word does not show in the result: this ISO-2022-JP character comes out as
    // the same two CP932 bytes as the Shift_JIS one above.
    EXPECT_EQ(HeaderDecode("=?ISO-2022-JP?B?GyRCRnwbKEI=?="), "\x93\xFA");
    // No fixture restores the code page here. The checks above are EXPECTs, which do not return on
    // failure, so this line is reached even when one of them fails.
    CodePage::SetLocal(old);
}

struct EncodeCase {
    const char* Name;
    const char* In;
    bool Address;
    // Goes into HeadEncoding: 2 gives B words and 3 gives Q words. The tests further down use 0
    // and 1, which write the text with no encoded word around it.
    int Encoding;
    // The charset asked for, not always the one used: Cyrillic text does not fit ISO-8859-1 and
    // goes out as UTF-8.
    const char* Charset;
    const char* Out;
};

using HeaderEncodeTest = Utf8Local;

TEST_F(HeaderEncodeTest, Cases) {
    // Spaces have to survive unfolding. In "Hallo Grüße  und" the fold before the word replaces
    // the one space there; of the two spaces after it, the first goes into the word as =20 and the
    // second becomes the fold.
    const EncodeCase cases[] = {
        {"ascii unchanged", "Hello world", false, 3, "ISO-8859-1", "Hello world"},
        // The fold stands in for one space: it is taken off the run before it.
        {"word and its spaces", "Hallo Grüße  und", false, 3, "ISO-8859-1",
         "Hallo\r\n =?ISO-8859-1?Q?Gr=FC=DFe=20?=\r\n und"},
        {"emoji between words", "Party 🎉 tonight", false, 3, "UTF-8", "Party\r\n =?UTF-8?Q?=F0=9F=8E=89?=\r\n tonight"},
        {"address", "Büro Süd <j@host>", true, 3, "ISO-8859-1", "=?ISO-8859-1?Q?B=FCro=20S=FCd?=\r\n <j@host>"},
        {"name glued to its address", "Jörg<j@host>", true, 3, "ISO-8859-1", "=?ISO-8859-1?Q?J=F6rg?=\r\n <j@host>"},
        {"address list keeps plain address out of words", "j@host, Jörg <x@y>", true, 3, "ISO-8859-1",
         "j@host,\r\n =?ISO-8859-1?Q?J=F6rg?=\r\n <x@y>"},
        // The quotes of a display name are syntax, not part of the encoded name.
        {"quoted name", "\"Müller, J\" <m@h>", true, 3, "ISO-8859-1", "=?ISO-8859-1?Q?M=FCller=2C=20J?=\r\n <m@h>"},
        {"quoted name with an escaped quote", "\"Jö \\\"JJ\\\" D\" <m@h>", true, 3, "UTF-8",
         "=?UTF-8?Q?J=C3=B6=20=22JJ=22=20D?=\r\n <m@h>"},
        {"ascii quoted name stays", "\"Doe, John\" <j@h>", true, 3, "UTF-8", "\"Doe, John\" <j@h>"},
        {"spaces after a cut stay with the word", "😀😃😄😁😆😅😂🤣 all", false, 3, "UTF-8",
         "=?UTF-8?Q?=F0=9F=98=80=F0=9F=98=83=F0=9F=98=84=F0=9F=98=81?=\r\n"
         " =?UTF-8?Q?=F0=9F=98=86=F0=9F=98=85=F0=9F=98=82=F0=9F=A4=A3?=\r\n all"},
        // A long name goes into as few words as the length limit allows, cut
        // after a space; its plain words stay plain.
        {"long name", "Fräulein Müller-Lüdenscheidt von der Buchhaltung <b@h>", true, 3, "ISO-8859-1",
         "=?ISO-8859-1?Q?Fr=E4ulein=20M=FCller-L=FCdenscheidt?=\r\n von der Buchhaltung\r\n <b@h>"},
        {"longer than one word", "Ünal Ünal Ünal Ünal Ünal Ünal Ünal Ünal <b@h>", true, 3, "UTF-8",
         "=?UTF-8?Q?=C3=9Cnal=20=C3=9Cnal=20=C3=9Cnal=20=C3=9Cnal=20=C3=9Cnal=20?=\r\n"
         " =?UTF-8?Q?=C3=9Cnal=20=C3=9Cnal=20=C3=9Cnal?=\r\n <b@h>"},
        {"base64", "Grüße", false, 2, "ISO-8859-1", "=?ISO-8859-1?B?R3L832U=?="},
        {"utf-8 fallback", "Привет", false, 3, "ISO-8859-1", "=?UTF-8?Q?=D0=9F=D1=80=D0=B8=D0=B2=D0=B5=D1=82?="},
    };
    for (const EncodeCase& c : cases) {
        MimeOptions o;
        o.HeadEncoding = c.Encoding;
        o.HeadCharset = W(c.Charset);
        const std::string got = StrToNarrow(HeaderEncode(W(c.In), c.Address, o));
        EXPECT_EQ(got, c.Out) << c.Name;
    }
}

TEST_F(HeaderEncodeTest, CutsEightBitRunsAtCharacterBoundaries) {
    MimeOptions o;
    o.HeadCharset = u"UTF-8";
    o.HeadEncoding = 2;
    // 3-byte characters: cuts land after 15 bytes (5 characters), never inside one.
    const std::vector<HeaderChunk> chunks = HeaderChunksMake("日本語日本語日本語", false);
    // An ASSERT, because the lines below index the chunks. Nine characters of 3 bytes make 27
    // bytes: 15 in the first chunk and 12 in the second.
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].Text, "日本語日本");
    EXPECT_EQ(chunks[1].Text, "語日本語");
    // Two-byte characters: the cut falls after 16 bytes.
    const std::vector<HeaderChunk> pairs = HeaderChunksMake("ääääääää😀x", false);
    // Seven ä make 14 bytes, still short of 15; the eighth brings the run to 16, and the cut
    // follows it.
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[1].Text, "😀x");
    // A 4-byte character straddling byte 15 stays whole.
    const std::vector<HeaderChunk> longer = HeaderChunksMake("äääääää😀xyz", false);
    ASSERT_EQ(longer.size(), 2u);
    // Seven ä are 14 bytes and the emoji takes the run to 18, so a chunk can pass 15 bytes by the
    // rest of its last character.
    EXPECT_EQ(longer[0].Text, "äääääää😀");
    // 7-bit runs are cut after 800 bytes.
    const std::vector<HeaderChunk> ascii = HeaderChunksMake(std::string(1700, 'a'), false);
    // 1700 bytes divide into 800, 800 and 100.
    ASSERT_EQ(ascii.size(), 3u);
    EXPECT_EQ(ascii[0].Text.size(), 800u);
    EXPECT_EQ(ascii[2].Text.size(), 100u);
}

TEST_F(HeaderEncodeTest, RawEightBitIsFoldedOnlyAtSpaces) {
    MimeOptions o;
    // HeadCharset keeps its default, under which ä goes out as the single byte E4, not as its two
    // UTF-8 bytes.
    o.HeadEncoding = 1;
    // A fold would read as a space, so raw text is folded only where it has one.
    EXPECT_EQ(StrToNarrow(HeaderEncode(W(std::string(19, 'a') + "äb"), false, o)), std::string(19, 'a') +
                                                                                       "\xE4"
                                                                                       "b");
    // Both spaces turn into a fold, one on each side of the 8-bit word; the space that begins each
    // new line is the one that was there.
    EXPECT_EQ(StrToNarrow(HeaderEncode(W("ab äb cd"), false, o)),
              "ab\r\n \xE4"
              "b\r\n cd");
}

TEST_F(HeaderEncodeTest, LongAsciiRunsFoldAtASpace) {
    MimeOptions o;
    std::string words;
    while (words.size() < 1000) words += "word ";
    // The loop stops at 1000 bytes, so 999 remain: more than one run of 800 may hold, and no space
    // at the end.
    words.pop_back();
    const std::string got = StrToNarrow(HeaderEncode(W(words), false, o));
    ASSERT_NE(got.find("\r\n "), std::string::npos);
    EXPECT_LE(got.find("\r\n "), 800u);
    // Unfolding must give the text back exactly: a fold that added a space, instead of standing in
    // for one, would show here.
    EXPECT_EQ(*HeaderGet("S: " + got + "\r\n", "S:"), words);
}

TEST_F(HeaderEncodeTest, Iso2022JpWordsEndInAscii) {
    MimeOptions o;
    o.HeadCharset = u"ISO-2022-JP";
    o.HeadEncoding = 0;
    const std::string got = StrToNarrow(HeaderEncode(W("日本語日本語日本語"), false, o));
    // The text is cut after five characters, as 8-bit runs are above. Each piece opens with its
    // own escape to JIS and closes with the one to ASCII, so neither depends on the other. No fold
    // stands between them, as the text has no space there.
    EXPECT_EQ(got, "\x1b$BF|K\\8lF|K\\\x1b(B\x1b$B8lF|K\\8l\x1b(B");
}

TEST_F(HeaderEncodeTest, RoundTripsThroughDecode) {
    // The values aim at what is easily lost: double spaces, text that itself looks like an encoded
    // word, and runs long enough to be cut into several words.
    const char* values[] = {"Ünïcödé subject with a few words and ümläuts to cut",
                            "€ 100 — fine",
                            "日本語のメールの件名です",
                            "a=?b?c_d?=e ü",
                            "Party  🎉  tonight",
                            "x 🎉🎉🎉🎉🎉🎉🎉 y",
                            "Re: Fwd: Überweisung für nächstes Jahr, bitte prüfen"};
    for (int encoding : {2, 3}) {
        // Some values do not fit some of these charsets, such as emoji in ISO-8859-1; they must
        // come back unchanged all the same.
        for (const char* charset : {"ISO-8859-1", "UTF-8", "ISO-2022-JP"}) {
            for (const char* v : values) {
                MimeOptions o;
                o.HeadCharset = W(charset);
                o.HeadEncoding = encoding;
                const std::string folded = StrToNarrow(HeaderEncode(W(v), false, o));
                // HeaderGet takes the folds out before decoding. The decoder then drops the space
                // between two adjacent words, so a space of the text at a cut survives only if it
                // was encoded inside a word.
                const std::string unfolded = *HeaderGet("Subject: " + folded + "\r\n\r\n", "Subject:");
                EXPECT_EQ(HeaderDecode(unfolded), v) << charset << " " << encoding << " " << folded;
            }
        }
    }
}

TEST_F(HeaderEncodeTest, AddressesRoundTripThroughOurReading) {
    // The values are written the way HeaderDecodeAddress writes them, with quotes just where a
    // name holds a comma or a quote. Encoding takes the quotes off a non-ASCII name and decoding
    // puts them back only if needed, so needless ones would not return.
    const char* values[] = {"\"Doe, Jöhn\" <j@host>",
                            "Zoë Ünal <z@host>, \"Smiley, 😀\" <s@host>",
                            "\"Jöhn \\\"JJ\\\" Doe\" <j@host>",
                            "Fräulein Müller-Lüdenscheidt von der Buchhaltung <f@h>",
                            "山田 太郎 <y@host>",
                            "plain@host"};
    for (int encoding : {2, 3}) {
        for (const char* charset : {"ISO-8859-1", "UTF-8", "ISO-2022-JP"}) {
            for (const char* v : values) {
                MimeOptions o;
                o.HeadCharset = W(charset);
                o.HeadEncoding = encoding;
                const std::string folded = StrToNarrow(HeaderEncode(W(v), true, o));
                const std::string unfolded = *HeaderGet("To: " + folded + "\r\n\r\n", "To:");
                EXPECT_EQ(HeaderDecodeAddress(unfolded), v) << charset << " " << encoding << " " << folded;
            }
        }
    }
}

}  // namespace
}  // namespace rorur
