/*
 * Checks that text in many charsets is converted to the local code page and back, first with plain
 * bytes and then through whole bodies and headers. The local code page is one setting for the
 * whole process and decides what the results look like, so each test sets it through a guard
 * object before it converts anything. Labels that do not fit their text are covered too, as are
 * characters the chosen charset cannot carry.
 */
#include "text/charset.h"

#include <gtest/gtest.h>

#include "text/codepage.h"
#include "text/encoded_word.h"
#include "text/mime_body.h"
#include "text/multipart.h"
#include "text/utf8.h"

namespace rorur {
namespace {

// Sets the local code page for one scope. The earlier name is stored before the change and set
// again by the destructor, also when a failed ASSERT leaves the test early. Copying is off because
// a second object would restore the code page a second time, at the wrong moment.
class LocalCodePage {
public:
    // Uses EXPECT because ASSERT returns from the function, which a constructor does not allow.
    explicit LocalCodePage(const char* name) : old_(CodePage::Local().Name()) { EXPECT_TRUE(CodePage::SetLocal(name)); }
    ~LocalCodePage() { CodePage::SetLocal(old_); }
    LocalCodePage(const LocalCodePage&) = delete;
    LocalCodePage& operator=(const LocalCodePage&) = delete;

private:
    std::string old_;
};

std::string U8(std::u16string_view w) { return Utf16ToUtf8(w); }

struct DecodeCase {
    const char* Name;
    const char* Charset;
    std::string Bytes;
    const char* Utf8;
};

// Received text in many charsets reads right in a UTF-8 local code page.
TEST(CharsetDecode, ConvertsEveryKnownCharsetToTheLocalCodePage) {
    LocalCodePage utf8("UTF-8");
    // Some byte strings are written in two pieces because a hex escape takes in every hex digit
    // that follows: "\xDF" joined with "e" would be read as one number. The last rows have labels
    // with extra characters, a closing quote or a language after '*', which must not hide the
    // charset.
    const DecodeCase cases[] = {
        {"latin1", "ISO-8859-1",
         "Gr\xFC\xDF"
         "e",
         "Grüße"},
        {"latin1 lower case", "iso-8859-1", "\xE9t\xE9", "été"},
        {"cp1252 quotes", "windows-1252", "\x93x\x94 \x80", "“x” €"},
        {"koi8-r", "KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4", "Привет"},
        {"big5", "Big5", "\xA4\xA4\xA4\xE5", "中文"},
        {"euc-jp", "EUC-JP", "\xC6\xFC\xCB\xDC", "日本"},
        {"shift_jis", "Shift_JIS", "\x93\xFA\x96\x7B", "日本"},
        {"gb2312 read as gbk", "gb2312", "\xD6\xD0\xCE\xC4", "中文"},
        {"ks_c_5601-1987", "ks_c_5601-1987", "\xC7\xD1\xB1\xDB", "한글"},
        {"iso-2022-jp", "ISO-2022-JP", "\x1b$BF|K\\\x1b(B", "日本"},
        {"iso-2022-jp-2 by prefix", "iso-2022-jp-2", "\x1b$BF|K\\\x1b(B", "日本"},
        {"iso-2022-kr", "ISO-2022-KR", "\x1b$)C\x0eGQ1[\x0f", "한글"},
        {"utf-7", "UTF-7", "Hi +AOQ-", "Hi ä"},
        {"utf-8 unchanged", "UTF-8", "Grüße", "Grüße"},
        {"charset with closing quote", "KOI8-R\"", "\xF0\xD2\xC9\xD7\xC5\xD4", "Привет"},
        {"language suffix", "ISO-8859-1*de", "\xFC", "ü"},
    };
    for (const DecodeCase& c : cases) {
        const auto out = CharsetDecode(c.Bytes, c.Charset);
        // Stops the test here, since reading an empty result in the next line would be undefined.
        ASSERT_TRUE(out.has_value()) << c.Name;
        EXPECT_EQ(*out, c.Utf8) << c.Name;
    }
}

TEST(CharsetDecode, UnknownCharsetGivesNoResultAndBadBytesSurvive) {
    LocalCodePage utf8("UTF-8");
    // An unknown or empty charset name gives no result, so the caller can tell it from text that
    // was converted. With a known charset a bad byte is no failure: FF stays in its place between
    // the letters.
    EXPECT_FALSE(CharsetDecode("abc\xFF", "x-no-such-charset").has_value());
    EXPECT_FALSE(CharsetDecode("abc", "").has_value());
    EXPECT_EQ(CharsetDecode("a\xFF"
                            "b",
                            "UTF-8"),
              std::optional<std::string>("a\xFF"
                                         "b"));
}

// Labels as mail really uses them.
TEST(CharsetDecode, LegacyLabelsAndUnlabelledText) {
    LocalCodePage utf8("UTF-8");
    // The label is only a hint. Bytes 80 to 9F under iso-8859-1 are read as windows-1252, so 93
    // becomes an opening quote; 81 and 9D have no character there and become the controls U+0081
    // and U+009D. Under us-ascii an escape sequence leads to ISO-2022-JP, valid UTF-8 is taken as
    // UTF-8, and other high bytes are read as windows-1252.
    const struct {
        const char* Name;
        std::string Bytes;
        const char* Charset;
        std::string Shown;
    } cases[] = {
        {"iso-8859-1 quotes and euro are windows-1252",
         "\x93Hi\x94 \x80"
         "5 \xFC",
         "iso-8859-1", "“Hi” €5 ü"},
        {"windows-1252's free bytes stay controls", "\x81\x9D", "ISO-8859-1", "\xC2\x81\xC2\x9D"},
        {"us-ascii holding utf-8", "caf\xC3\xA9", "us-ascii", "café"},
        {"us-ascii holding windows-1252",
         "\x93"
         "a\xFC"
         "b\x94",
         "us-ascii", "“aüb”"},
        {"us-ascii holding iso-2022-jp", "\x1b$BF|K\\\x1b(B", "us-ascii", "日本"},
        {"plain ascii", "abc", "us-ascii", "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CharsetDecode(c.Bytes, c.Charset), std::optional<std::string>(c.Shown)) << c.Name;
    std::string out;
    UnlabelledDecodeAppend("caf\xC3\xA9 \xE2\x82\xAC", out);
    EXPECT_EQ(out, "café €");
    out.clear();
    // E9 followed by a space is not valid UTF-8, so the text is read as windows-1252 and gives the
    // same words as the UTF-8 bytes above.
    UnlabelledDecodeAppend("caf\xE9 \x80", out);
    EXPECT_EQ(out, "café €");
}

TEST(CharsetDecode, UnlabelledTextWithAnotherLocalCodePage) {
    // Both inputs are the same character. 93 FA is not valid UTF-8 and stays as local text, while
    // E6 97 A5 is valid and is converted to 93 FA.
    LocalCodePage sjis("CP932");
    std::string out;
    UnlabelledDecodeAppend("\x93\xFA", out);  // Shift_JIS as the device wrote it
    EXPECT_EQ(out, "\x93\xFA");
    out.clear();
    UnlabelledDecodeAppend("\xE6\x97\xA5", out);  // UTF-8 the code page can show
    EXPECT_EQ(out, "\x93\xFA");
}

TEST(CharsetDecode, ShiftJisLocalKeepsOurJapaneseAndKoreanConverters) {
    LocalCodePage sjis("CP932");
    // The result is always in the local code page, so the two source charsets end in the same four
    // Shift_JIS bytes.
    EXPECT_EQ(CharsetDecode("\x1b$BF|K\\\x1b(B", "ISO-2022-JP"), std::optional<std::string>("\x93\xFA\x96\x7B"));
    EXPECT_EQ(CharsetDecode("\xC6\xFC\xCB\xDC", "EUC-JP"), std::optional<std::string>("\x93\xFA\x96\x7B"));
}

TEST(CharsetEncode, ConvertsOrFallsBackToUtf8) {
    LocalCodePage utf8("UTF-8");
    EXPECT_EQ(CharsetEncode("Grüße", "ISO-8859-1"), std::optional<std::string>("Gr\xFC\xDF"
                                                                               "e"));
    EXPECT_EQ(CharsetEncode("日本", "ISO-2022-JP"), std::optional<std::string>("\x1b$BF|K\\\x1b(B"));
    EXPECT_EQ(CharsetEncode("한글", "ISO-2022-KR"), std::optional<std::string>("\x1b$)C\x0eGQ1[\x0f"));
    // One character the charset lacks means no result for the whole text, instead of a text with
    // gaps or question marks.
    EXPECT_FALSE(CharsetEncode("Привет", "ISO-8859-1").has_value());
    EXPECT_FALSE(CharsetEncode("ü", "ISO-2022-JP").has_value());
    EXPECT_FALSE(CharsetEncode("ü", "x-no-such-charset").has_value());
    // Returns the charset it really used next to the bytes. The label of a mail has to be taken
    // from there, because Cyrillic text asked for in ISO-8859-1 comes back as UTF-8.
    const CharsetEncoded cyrillic = CharsetEncodeOrUtf8("Привет", "ISO-8859-1");
    EXPECT_EQ(cyrillic.Charset, "UTF-8");
    EXPECT_EQ(cyrillic.Bytes, "Привет");
    EXPECT_EQ(CharsetEncodeOrUtf8("plain", "ISO-8859-1").Charset, "ISO-8859-1");
}

// Whole received messages in several charsets show their text.
TEST(CharsetMend, MessagesInManyCharsetsDisplayCorrectly) {
    LocalCodePage utf8("UTF-8");
    struct Message {
        const char* Charset;
        std::string Body;
        const char* Shown;
    } messages[] = {
        {"ISO-8859-1", "Gr=FC=DFe", "Grüße"}, {"KOI8-R", "=F0=D2=C9=D7=C5=D4", "Привет"},
        {"Big5", "=A4=A4=A4=E5", "中文"},     {"EUC-JP", "=C6=FC=CB=DC", "日本"},
        {"UTF-8", "=E2=82=AC", "€"},          {"ISO-2022-JP", "\x1b$BF|K\\\x1b(B", "日本"},
    };
    for (const Message& m : messages) {
        // The body is held as wide text while its bytes are still encoded. The conversion by
        // charset comes after the quoted-printable step, so the Japanese body, which has no '=' in
        // it, passes that step unchanged.
        const std::optional<std::u16string> body = StrToWide(m.Body);
        const std::optional<std::u16string> type = W("text/plain; charset=\"") + W(m.Charset) + u"\"";
        const std::optional<std::u16string> encoding = u"quoted-printable";
        std::vector<MimePart> parts;
        EXPECT_EQ(U8(MailBodyText({body, type, encoding, false}, kMailBodyDecoded, parts)), m.Shown) << m.Charset;
    }
    EXPECT_EQ(U8(HeaderDecodeWide("=?koi8-r?B?8NLJ18XU?=")), "Привет");
    EXPECT_EQ(U8(HeaderDecodeWide("=?big5?Q?=A4=A4=A4=E5?=")), "中文");
}

TEST(CharsetMend, CyrillicReplyWithLatin1SettingGoesOutAsLabelledUtf8) {
    LocalCodePage utf8("UTF-8");
    MimeOptions options;  // ISO-8859-1, quoted-printable
    const EncodedBody body = BodyEncode(W("Привет"), options);
    EXPECT_EQ(body.ContentType, u"text/plain; charset=\"UTF-8\"");
    EXPECT_EQ(body.Encoding, u"quoted-printable");
    // Each Cyrillic letter is two bytes in UTF-8: the first, U+041F, is D0 9F and is written as
    // =D0=9F.
    EXPECT_EQ(body.Body, u"=D0=9F=D1=80=D0=B8=D0=B2=D0=B5=D1=82");
    // Only the word that needs it is encoded; "Re:" stays readable and the line is folded behind
    // it.
    EXPECT_EQ(HeaderEncode(W("Re: Привет"), false, options),
              u"Re:\r\n =?UTF-8?Q?=D0=9F=D1=80=D0=B8=D0=B2=D0=B5=D1=82?=");
    // Latin text the setting can carry keeps its label.
    EXPECT_EQ(BodyEncode(W("Grüße"), options).ContentType, u"text/plain; charset=\"ISO-8859-1\"");
}

TEST(CharsetMend, Iso2022JpRoundTrip) {
    LocalCodePage utf8("UTF-8");
    MimeOptions options;
    // With these settings the header comes out as a B encoded word and the body as 7bit, which the
    // checks below rely on.
    options.HeadCharset = options.BodyCharset = u"ISO-2022-JP";
    options.HeadEncoding = 2;
    options.BodyEncoding = 0;
    const std::u16string subject = HeaderEncode(W("日本語の件名"), false, options);
    EXPECT_EQ(subject.rfind(u"=?ISO-2022-JP?B?", 0), 0u);
    std::string folded = StrToNarrow(subject), unfolded;
    for (std::size_t i = 0; i < folded.size(); ++i) {
        // Undoes the folding by leaving out each line break with the space after it. The step of 2
        // and the loop's own step together pass the three characters.
        if (folded.compare(i, 3, "\r\n ") == 0) i += 2;
        else unfolded += folded[i];
    }
    EXPECT_EQ(HeaderDecode(unfolded), "日本語の件名");
    const EncodedBody body = BodyEncode(W("日本"), options);
    EXPECT_EQ(body.ContentType, u"text/plain; charset=\"ISO-2022-JP\"");
    // ISO-2022-JP switches character sets with escape sequences and uses only 7-bit bytes, so the
    // body needs no further encoding.
    EXPECT_EQ(body.Encoding, u"7bit");
    EXPECT_EQ(StrToNarrow(body.Body), "\x1b$BF|K\\\x1b(B");
    // Reads the charset from the content type made above, so label and bytes are proved to fit
    // each other.
    EXPECT_EQ(BodyCharsetConvert(StrToNarrow(body.Body), body.ContentType), "日本");
}

}  // namespace
}  // namespace rorur
