#include "text/header.h"

#include <gtest/gtest.h>

namespace rorur {
namespace {

const std::string kBlock =
    "Reply-To: r@x\r\n"
    "TO: first@x\r\n"
    "Subject: a\r\n b\r\n\tc\r\n"
    "X-Empty:\r\n"
    "Cc:z@x\r\n"
    "\r\n"
    "From: body@x\r\n";

TEST(HeaderFind, MatchesOnlyAtLineStarts) {
    EXPECT_EQ(HeaderGet(kBlock, "To:"), "first@x");       // not Reply-To, any case
    EXPECT_EQ(HeaderGet(kBlock, "cc:"), "z@x");           // no space after the colon
    EXPECT_EQ(HeaderGet(kBlock, "From:"), std::nullopt);  // after the empty line
    EXPECT_EQ(HeaderGet(kBlock, "X-Empty:"), "");         // present and empty
    EXPECT_EQ(HeaderGet(kBlock, "Missing:"), std::nullopt);
    EXPECT_EQ(HeaderGet(std::string_view(" b\r\n"), "b"), std::nullopt);
}

TEST(HeaderFind, UnfoldingKeepsTheBlankOfEachFold) {
    EXPECT_EQ(HeaderGet(kBlock, "Subject:"), "a b\tc");
    const std::size_t at = HeaderFind(kBlock, "Subject:");
    ASSERT_NE(at, kNotFound);
    const std::string_view v = std::string_view(kBlock).substr(at);
    EXPECT_EQ(HeaderValueLength(v, false), 5u);
    EXPECT_EQ(HeaderValueLength(v, true), 9u);
    EXPECT_EQ(HeaderValueCopy(v, true), "a\r\n b\r\n\tc");
    // A Subject folded where the sender had a space reads as typed.
    EXPECT_EQ(HeaderGet(std::string_view("Subject: budget for\r\n next year\r\n"), "Subject:"), "budget for next year");
    // A value that starts on the next line has no leading blank.
    EXPECT_EQ(HeaderGet(std::string_view("Subject:\r\n  x y\r\n"), "Subject:"), "x y");
    // Identities of stored mail were built with the whole fold dropped.
    EXPECT_EQ(HeaderGetJoined(kBlock, "Subject:"), "abc");
    // A fold at the very end of the text, and a field that runs to the end.
    EXPECT_EQ(HeaderGet(std::string_view("S: x\r\n y"), "S:"), "x y");
    EXPECT_EQ(HeaderGet(std::string_view("S: x\r\n"), "S:"), "x");
    EXPECT_EQ(HeaderGet(std::string_view("S:"), "S:"), "");
}

TEST(HeaderFind, WideFormAndLoneLineBreaks) {
    const std::u16string block = u"A: 1\nB: 2\r\nB: 3\r\n";
    EXPECT_EQ(HeaderGet(block, u"B:"), u"3");  // a bare LF does not start a line
    EXPECT_EQ(HeaderGet(block, u"A:"), u"1\nB: 2");
}

TEST(BodyStart, FirstEmptyLine) {
    EXPECT_EQ(BodyStart(std::string_view("A: b\r\n\r\nbody")), 8u);
    EXPECT_EQ(BodyStart(std::string_view("A: b\r\nbody")), kNotFound);
    EXPECT_EQ(BodyStart(std::u16string_view(u"A: b\r\n\r\n")), 8u);
}

}  // namespace
}  // namespace rorur
