/*
 * Follows a mail body in both directions. Incoming text first has its transfer encoding undone and
 * is then converted from its charset to UTF-8; outgoing text gets a charset, a transfer encoding
 * and the matching header values in one step. The remaining tests cover the line lengths of what
 * is sent, both in quoted-printable and in base64.
 */
#include "text/mime_body.h"

#include <gtest/gtest.h>

#include "text/codepage.h"
#include "text/quoted_printable.h"
#include "text/utf8.h"

namespace rorur {
namespace {

using WideOpt = std::optional<std::u16string>;

// Text conversion here depends on the process-wide local code page, so each test runs with UTF-8
// and restores the earlier setting afterwards.
class MimeBody : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CodePage::SetLocal("UTF-8")); }
    void TearDown() override { CodePage::SetLocal(old_); }

private:
    std::string old_ = CodePage::Local().Name();
};

// Decoding needs a text type; a picture or a body without a type comes back untouched and keeps
// its encoding. For text the encoding is cleared, so that nobody decodes twice. That also holds
// for "8bit", where the bytes do not change, and "base64x" is accepted as base64.
TEST_F(MimeBody, DecodeTransferOnlyForTextBodies) {
    struct Case {
        WideOpt Encoding;
        WideOpt Type;
        const char* In;
        const char* Out;
        bool Cleared;
    } cases[] = {
        {u"base64", u"text/plain", "SGVsbG8=", "Hello", true},
        {u"Quoted-Printable", u"TEXT/html", "a=3Db", "a=b", true},
        {u"base64x", u"text/plain", "SGk=", "Hi", true},
        {u"8bit", u"text/plain", "a=3D", "a=3D", true},
        {u"base64", u"image/png", "SGk=", "SGk=", false},
        {u"base64", std::nullopt, "SGk=", "SGk=", false},
        {std::nullopt, u"text/plain", "SGk=", "SGk=", false},
    };
    for (Case& c : cases) {
        // A copy, because the call clears its argument and the check below still needs the
        // original value.
        WideOpt encoding = c.Encoding;
        EXPECT_EQ(BodyDecodeTransfer(encoding, c.Type, c.In), c.Out) << c.In;
        // The last row has no encoding to begin with, so it is empty afterwards although nothing
        // was cleared.
        EXPECT_EQ(!encoding.has_value(), c.Cleared || !c.Encoding) << c.In;
    }
}

// The byte 0xF0 shows which charset was used: it is "П" in KOI8-R and "ð" in Windows-1252. Escape
// sequences of ISO-2022-JP are recognised without a label and also under "us-ascii". An unknown
// charset is treated like a missing one, which is how 0x93 and 0x94 become curly quotes.
TEST_F(MimeBody, CharsetConvertCases) {
    struct Case {
        WideOpt Type;
        std::string In;
        std::string Out;
    } cases[] = {
        {u"text/plain; charset=\"ISO-8859-1\"", "\xFC", "ü"},
        {u"text/plain; format=flowed; charset=koi8-r", "\xF0", "П"},
        {u"text/plain; charset = iso-8859-1", "\xFC", "ü"},
        // The walk stops at a charset without '='; the text then counts as unlabelled.
        {u"text/plain; charset x; charset=koi8-r", "\xF0", "ð"},
        {u"text/plain; charset=x-unknown; charset=iso-8859-1", "\xFC", "ü"},
        {u"text/plain;\tcharset=koi8-r", "\xF0", "П"},
        {std::nullopt, "\x1b$BF|\x1b(B", "日"},
        // Unlabelled 8-bit text: UTF-8 when it is valid UTF-8, else Windows-1252.
        {u"text/plain", "plain \xFC \x80", "plain ü €"},
        {u"text/plain", "plain \xC3\xBC", "plain ü"},
        {u"text/plain; charset=x-unknown", "\x93q\x94", "“q”"},
        {u"text/plain; charset=us-ascii", "\x1b$BF|\x1b(B", "日"},
    };
    for (const Case& c : cases) EXPECT_EQ(BodyCharsetConvert(c.In, c.Type), c.Out) << c.In;
}

// BodyEncoding is only a wish. Pure ASCII goes out as 7bit whatever it says; for other text 2
// gives base64, 3 gives quoted-printable, and 0 and 1 both give 8bit. "ü" is the single byte 0xFC
// in ISO-8859-1, hence "=FC" and "/A==".
TEST_F(MimeBody, EncodeCases) {
    struct Case {
        const char* Name;
        WideOpt Body;
        int Encoding;
        const char16_t* Type;
        const char16_t* Cte;
        std::string Out;
    } cases[] = {
        {"ascii is always 7bit", u"Hi\r\n", 2, u"text/plain; charset=\"US-ASCII\"", u"7bit", "Hi\r\n"},
        {"absent body", std::nullopt, 3, u"text/plain; charset=\"US-ASCII\"", u"7bit", ""},
        {"8bit", W("ü"), 1, u"text/plain; charset=\"ISO-8859-1\"", u"8bit", "\xFC"},
        {"qp", W("ü"), 3, u"text/plain; charset=\"ISO-8859-1\"", u"quoted-printable", "=FC"},
        {"base64", W("ü"), 2, u"text/plain; charset=\"ISO-8859-1\"", u"base64", "/A=="},
        {"8-bit text is never called 7bit", W("ü"), 0, u"text/plain; charset=\"ISO-8859-1\"", u"8bit", "\xFC"},
    };
    for (const Case& c : cases) {
        MimeOptions o;
        o.BodyEncoding = c.Encoding;
        const EncodedBody b = BodyEncode(c.Body, o);
        EXPECT_EQ(b.ContentType, c.Type) << c.Name;
        EXPECT_EQ(b.Encoding, c.Cte) << c.Name;
        EXPECT_EQ(StrToNarrow(b.Body), c.Out) << c.Name;
    }
}

// A line over 998 bytes (a long link, a long quoted line) goes out
// quoted-printable whatever BodyEncoding says, and decodes back whole.
TEST_F(MimeBody, LongLinesGoQuotedPrintable) {
    const std::string line = "see https://example.com/" + std::string(1500, 'a');
    // Value 2 is missing because base64 breaks its own lines; it is checked after the loop.
    for (int encoding : {0, 1, 3}) {
        // Once as pure ASCII and once with an "ü", since the two would otherwise be sent as 7bit
        // and 8bit.
        for (const std::string& text : {line, line + " \xC3\xBC"}) {
            MimeOptions o;
            o.BodyEncoding = encoding;
            o.BodyCharset = u"UTF-8";
            const EncodedBody b = BodyEncode(StrToWide("first\r\n" + text + "\r\nlast\r\n"), o);
            EXPECT_EQ(b.Encoding, u"quoted-printable") << encoding;
            const std::string sent = StrToNarrow(b.Body);
            std::size_t longest = 0;
            for (std::size_t at = 0, next; at < sent.size(); at = next + 1) {
                // The last line may have no line feed; find then returns npos, and min turns that
                // into the end of the text. The measured length includes the CR.
                next = std::min(sent.find('\n', at), sent.size());
                longest = std::max(longest, next - at);
            }
            EXPECT_LE(longest, 80u);
            // The soft line breaks added for sending must disappear again without touching the
            // real ones.
            EXPECT_EQ(QpDecode(sent), "first\r\n" + text + "\r\nlast\r\n");
        }
    }
    MimeOptions o;
    o.BodyEncoding = 2;
    EXPECT_EQ(BodyEncode(W(line + " ü"), o).Encoding, u"base64");
    // Exactly 998 bytes is still allowed, so the limit is tested from both sides.
    EXPECT_EQ(BodyEncode(W(std::string(998, 'a')), o).Encoding, u"7bit");
}

TEST_F(MimeBody, Base64LinesOf76) {
    const std::string lines = Base64Lines(std::string(120, 'x'));
    // 120 bytes become 160 base64 characters, in lines of 76, 76 and 8. Two CR LF pairs between
    // them add 4, and none follows the last line.
    ASSERT_EQ(lines.size(), 160u + 4u);
    EXPECT_EQ(lines.substr(76, 2), "\r\n");
    EXPECT_NE(lines.substr(lines.size() - 2), "\r\n");
    EXPECT_EQ(Base64Lines(""), "");
    // 57 bytes fill one line exactly, and no break or empty line may follow.
    EXPECT_EQ(Base64Lines(std::string(57, 'a')).size(), 76u);
}

}  // namespace
}  // namespace rorur
