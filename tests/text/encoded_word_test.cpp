#include "text/encoded_word.h"

#include <gtest/gtest.h>

#include "text/codepage.h"
#include "text/utf8.h"

namespace rorur {
namespace {

class Utf8Local : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CodePage::SetLocal("UTF-8")); }
    void TearDown() override { CodePage::SetLocal(old_); }

private:
    std::string old_ = CodePage::Local().Name();
};

struct DecodeCase {
    const char* Name;
    std::string In;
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
        {"utf-8 multibyte split over two words", "=?UTF-8?B?4oI=?= =?UTF-8?B?rA==?=", "\xE2\x82\xAC"},
        {"raw iso-2022-jp", "\x1b$BF|K\\\x1b(B abc", "日本 abc"},
        {"raw jis beside a word", "\x1b$BF|\x1b(B =?UTF-8?Q?=C3=BC?=", "日 ü"},
        {"empty", "", ""},
        {"lone equals", "a=b?c", "a=b?c"},
        {"empty encoded text", "=?UTF-8?Q?" "?=x", "x"},
    };
    for (const DecodeCase& c : cases) EXPECT_EQ(HeaderDecode(c.In), c.Out) << c.Name;
}

TEST(HeaderDecodeLocal, ShiftJisLocalKeepsLeadBytePairs) {
    const std::string old = CodePage::Local().Name();
    ASSERT_TRUE(CodePage::SetLocal("CP932"));
    // 0x8A 0x0A is no Shift_JIS character, but the byte after a lead byte is never dropped.
    EXPECT_EQ(HeaderDecode("=?Shift_JIS?Q?=93=FA=0Ax?="), "\x93\xFAx");
    EXPECT_EQ(HeaderDecode("=?ISO-2022-JP?B?GyRCRnwbKEI=?="), "\x93\xFA");
    CodePage::SetLocal(old);
}

struct EncodeCase {
    const char* Name;
    const char* In;
    bool Address;
    int Encoding;
    const char* Charset;
    const char* Out;
};

using HeaderEncodeTest = Utf8Local;

TEST_F(HeaderEncodeTest, Cases) {
    const EncodeCase cases[] = {
        {"ascii unchanged", "Hello world", false, 3, "ISO-8859-1", "Hello world"},
        {"word and its spaces", "Hallo Grüße  und", false, 3, "ISO-8859-1",
         "Hallo \r\n =?ISO-8859-1?Q?Gr=FC=DFe=20=20?=\r\n und"},
        {"address", "Büro Süd <j@host>", true, 3, "ISO-8859-1", "=?ISO-8859-1?Q?B=FCro=20S=FCd=20?=\r\n <j@host>"},
        {"address list keeps plain address out of words", "j@host, Jörg <x@y>", true, 3, "ISO-8859-1",
         "j@host,\r\n =?ISO-8859-1?Q?=20J=F6rg=20?=\r\n <x@y>"},
        {"quoted name", "\"Müller, J\" <m@h>", true, 3, "ISO-8859-1",
         "=?ISO-8859-1?Q?=22M=FCller=2C=20J=22?=\r\n  <m@h>"},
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
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].Text, "日本語日本");
    EXPECT_EQ(chunks[1].Text, "語日本語");
    // Two-byte characters: the cut falls after 16 bytes.
    const std::vector<HeaderChunk> pairs = HeaderChunksMake("ääääääää😀x", false);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[1].Text, "😀x");
    // A 4-byte character straddling byte 15 stays whole.
    const std::vector<HeaderChunk> longer = HeaderChunksMake("äääääää😀xyz", false);
    ASSERT_EQ(longer.size(), 2u);
    EXPECT_EQ(longer[0].Text, "äääääää😀");
    // 7-bit runs are cut after 800 bytes.
    const std::vector<HeaderChunk> ascii = HeaderChunksMake(std::string(1700, 'a'), false);
    ASSERT_EQ(ascii.size(), 3u);
    EXPECT_EQ(ascii[0].Text.size(), 800u);
    EXPECT_EQ(ascii[2].Text.size(), 100u);
}

TEST_F(HeaderEncodeTest, RawEightBitIsStillCutIntoChunks) {
    MimeOptions o;
    o.HeadEncoding = 1;
    const std::u16string value = W(std::string(19, 'a') + "äb");
    EXPECT_EQ(StrToNarrow(HeaderEncode(value, false, o)), std::string(15, 'a') + "\r\n aaaa\xE4" "b");
}

TEST_F(HeaderEncodeTest, Iso2022JpWordsEndInAscii) {
    MimeOptions o;
    o.HeadCharset = u"ISO-2022-JP";
    o.HeadEncoding = 0;
    const std::string got = StrToNarrow(HeaderEncode(W("日本語日本語日本語"), false, o));
    EXPECT_EQ(got, "\x1b$BF|K\\8lF|K\\\x1b(B\r\n \x1b$B8lF|K\\8l\x1b(B");
}

TEST_F(HeaderEncodeTest, RoundTripsThroughDecode) {
    const char* values[] = {"Ünïcödé subject with a few words and ümläuts to cut", "€ 100 — fine",
                            "日本語のメールの件名です", "a=?b?c_d?=e ü"};
    for (int encoding : {2, 3}) {
        for (const char* charset : {"ISO-8859-1", "UTF-8", "ISO-2022-JP"}) {
            for (const char* v : values) {
                MimeOptions o;
                o.HeadCharset = W(charset);
                o.HeadEncoding = encoding;
                std::string folded = StrToNarrow(HeaderEncode(W(v), false, o)), unfolded;
                for (std::size_t i = 0; i < folded.size(); ++i) {
                    if (folded.compare(i, 3, "\r\n ") == 0) i += 2;
                    else unfolded += folded[i];
                }
                EXPECT_EQ(HeaderDecode(unfolded), v) << charset << " " << encoding << " " << folded;
            }
        }
    }
}

}  // namespace
}  // namespace rorur
