/*
 * Checks that host names turn into their ASCII form and back, and that names IDNA forbids give
 * nullopt.
 */
#include "text/idna.h"

#include <gtest/gtest.h>

#include "text/utf8.h"

namespace rorur {
namespace {

TEST(Idna, AsciiAndUnicodeForms) {
    EXPECT_EQ(IdnaToAscii(W("例え.jp")), "xn--r8jz45g.jp");
    // Only the label with a non-ASCII letter gets an xn-- form; the other is just lowered.
    EXPECT_EQ(IdnaToAscii(W("Bücher.Example")), "xn--bcher-kva.example");
    EXPECT_EQ(IdnaToAscii(u"mail.example.com"), "mail.example.com");
    EXPECT_EQ(IdnaToUnicode("xn--r8jz45g.jp"), W("例え.jp"));
    EXPECT_EQ(IdnaToUnicode("mail.example.com"), u"mail.example.com");
    EXPECT_EQ(IdnaToAscii(u"a b.example"), std::nullopt);
    EXPECT_EQ(IdnaToAscii(W("\u0301x.example")), std::nullopt);  // a label may not start with a mark
}

}  // namespace
}  // namespace rorur
