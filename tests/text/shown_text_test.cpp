/*
 * Feeds ShownTextClean and ShownTextCleanLocal text with control characters, terminal escape
 * sequences and bidi marks and checks that what is left is just the readable part. The first works
 * on UTF-16 text, the second on bytes in the local code page, so what counts as a control there
 * changes with that code page.
 */
#include "text/shown_text.h"

#include <gtest/gtest.h>

#include "text/codepage.h"

namespace rorur {
namespace {

using namespace std::string_literals;

TEST(ShownTextClean, TakesOutControlsSequencesAndBidi) {
    // Some literals are split because a \x escape swallows the hex digits that follow it: "\x1bcb"
    // in one piece would be one number. The "s" suffix on the NUL case keeps the text after \0,
    // which a plain literal would cut off.
    const struct {
        const char* name;
        std::u16string in;
        std::u16string out;
    } cases[] = {
        {"plain text stays", u"-ERR mailbox locked\tretry", u"-ERR mailbox locked\tretry"},
        {"title and clear screen", u"-ERR \x1b]0;owned\a\x1b[2Jgone", u"-ERR gone"},
        {"OSC ended by ESC backslash", u"a\x1b]8;;http://x\x1b\\b", u"ab"},
        {"CSI with parameters", u"a\x1b[1;31mred\x1b[0m", u"ared"},
        {"CSI with intermediate byte", u"a\x1b[1 qb", u"ab"},
        {"unterminated OSC runs to the end", u"a\x1b]0;title", u"a"},
        {"unfinished CSI at the end", u"a\x1b[12", u"a"},
        {"lone ESC at the end", u"a\x1b", u"a"},
        {"two-byte escape",
         u"a\x1b"
         u"cb\x1b(Bc",
         u"abc"},
        {"C1 CSI and OSC",
         u"a\x9b"
         u"2Jb\x9d"
         u"0;t\x9c"
         u"c",
         u"abc"},
        {"raw C1 byte of the lossless conversion",
         u"a\xdc9b"
         u"2Jb",
         u"ab"},
        {"C0 controls and DEL", u"N\0U\aL\bL\x7f"s, u"NULL"},
        {"C1 controls", u"a\x85\x80z", u"az"},
        {"bidi override in a file name", u"invoice\u202Etxt.exe", u"invoicetxt.exe"},
        {"embeddings and isolates", u"\u202Aa\u202Bb\u202Cc\u202Dd\u2066e\u2067f\u2068g\u2069", u"abcdefg"},
        {"deprecated format and annotation marks", u"a\u206Ab\uFFF9c\uFFFBd", u"abcd"},
        {"line breaks kept, lone CR goes", u"one\r\ntwo\nthree\rfour", u"one\r\ntwo\nthreefour"},
        {"letters of other scripts stay", u"\u05E9\u05DC\u05D5\u05DD \u00E9\u4E2D\u200D",
         u"\u05E9\u05DC\u05D5\u05DD \u00E9\u4E2D\u200D"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShownTextClean(c.in), c.out) << c.name;
        // Removing something must not bring together a new sequence, so a second pass has to
        // change nothing.
        EXPECT_EQ(ShownTextClean(c.out), c.out) << c.name << " (cleaned twice)";
    }
}

TEST(ShownTextClean, RemovedLineBreaksGiveOneLine) {
    // Breaks are taken out without a blank in their place; the one blank in the result was there
    // before.
    EXPECT_EQ(ShownTextClean(u"a\r\n b\nc\r\u2028d\u2029e", LineBreaks::Removed), u"a bcde");
    EXPECT_EQ(ShownTextClean(u"a\u2028b\u2029c"), u"a\u2028b\u2029c");
}

class ShownTextLocal : public ::testing::Test {
protected:
    void TearDown() override { CodePage::SetLocal(saved_); }
    // Read before the test body switches the code page, and restored in TearDown even if an
    // assertion ends the test early.
    std::string saved_ = CodePage::Local().Name();
};

TEST_F(ShownTextLocal, CleansBytesOfTheLocalCodePage) {
    ASSERT_TRUE(CodePage::SetLocal("UTF-8"));
    EXPECT_EQ(ShownTextCleanLocal("-ERR \x1b]0;x\a\x1b[2Jbad \xe2\x80\xae"
                                  "exe\r\n"),
              "-ERR bad exe\r\n");
    EXPECT_EQ(ShownTextCleanLocal("raw \x9b"
                                  "2J\xff kept"),
              "raw \xff kept");  // invalid UTF-8 byte stays
    // Bytes on both sides of what goes never join into an override.
    EXPECT_EQ(ShownTextCleanLocal("a\xe2\x07\x80\xae"), "a\xe2\xef\xbf\xbd\xae");
    // Without the sequence between them, EF BF and B9 would join into U+FFF9, an annotation mark.
    // EF BF BD, which is U+FFFD, is put there to keep them apart.
    EXPECT_EQ(ShownTextCleanLocal("\xef\xbf\x1b[m\xb9"), "\xef\xbf\xef\xbf\xbd\xb9");
    EXPECT_EQ(ShownTextCleanLocal("+OK ready\r\n", LineBreaks::Removed), "+OK ready");
    ASSERT_TRUE(CodePage::SetLocal("CP1252"));
    // In Windows-1252, 0x80..0x9F are letters, not controls.
    EXPECT_EQ(ShownTextCleanLocal("\x80 5 \x93quoted\x94\x1b[2J"), "\x80 5 \x93quoted\x94");
}

}  // namespace
}  // namespace rorur
