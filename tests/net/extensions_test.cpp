// Reading the extensions of an EHLO reply and the capabilities of a CAPA list.
#include "net/extensions.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace rorur {
namespace {

// The lines mix what a real reply may hold: a greeting that is no extension, keywords in lower
// case, and a last line with a space instead of the hyphen after 250.
TEST(SmtpExtensions, NamesWhatTheEhloReplyOffers) {
    SmtpExtensions offered;
    for (const char* line : {"250-mail.example.org Hello", "250-SIZE 10240000", "250-pipelining", "250-AUTH PLAIN",
                             "250-8BITMIME", "250-ENHANCEDSTATUSCODES", "250-smtputf8", "250 STARTTLS"}) {
        SmtpExtensionsAdd(offered, line);
    }
    EXPECT_TRUE(offered.Pipelining);
    EXPECT_TRUE(offered.StartTls);
    EXPECT_TRUE(offered.EightBitMime);
    EXPECT_TRUE(offered.Size);
    EXPECT_EQ(offered.SizeLimit, 10240000u);
    EXPECT_TRUE(offered.EnhancedStatusCodes);
    EXPECT_TRUE(offered.SmtpUtf8);
}

// SIZE without a usable number offers the parameter but states no limit.
TEST(SmtpExtensions, SizeLimitOfTheSizeLine) {
    // "12x" and a number too large for 64 bits both give 0, not the leading 12 or a wrapped value.
    // Extra spaces around 2048 do no harm.
    const struct {
        const char* line;
        std::uint64_t limit;
    } cases[] = {{"250-SIZE", 0},
                 {"250-SIZE 0", 0},
                 {"250 SIZE 52428800", 52428800},
                 {"250-SIZE 12x", 0},
                 {"250-SIZE 99999999999999999999999", 0},
                 {"250-SIZE  2048 ", 2048}};
    for (const auto& c : cases) {
        // A new object for each case keeps a limit from an earlier line out of the result.
        SmtpExtensions offered;
        SmtpExtensionsAdd(offered, c.line);
        EXPECT_TRUE(offered.Size) << c.line;
        EXPECT_EQ(offered.SizeLimit, c.limit) << c.line;
    }
}

// One object takes all the lines, so a single wrong match sets a flag and fails the test. The
// lines have a longer keyword, a prefix, a code other than 250, or no keyword at all.
TEST(SmtpExtensions, OnlyWholeKeywordsOfAPositiveReplyCount) {
    SmtpExtensions offered;
    for (const char* line : {"250-PIPELININGX", "250-X-PIPELINING", "502 PIPELINING", "25", "250-", "250 STARTTLSX",
                             "250-8BITMIMEX", "550 SMTPUTF8", "250-SIZEX 100"}) {
        SmtpExtensionsAdd(offered, line);
    }
    EXPECT_FALSE(offered.Pipelining);
    EXPECT_FALSE(offered.StartTls);
    EXPECT_FALSE(offered.EightBitMime);
    EXPECT_FALSE(offered.SmtpUtf8);
    EXPECT_FALSE(offered.Size);
}

// CAPA lines carry no status code: the keyword comes first, with parameters after it as in the
// SASL line.
TEST(PopCapabilities, NamesTheListedCapabilities) {
    PopCapabilities capabilities;
    for (const char* line : {"TOP", "UIDL", "USER", "PIPELINING", "STLS", "RESP-CODES", "SASL PLAIN LOGIN"}) {
        PopCapabilitiesAdd(capabilities, line);
    }
    EXPECT_TRUE(capabilities.Pipelining);
    EXPECT_TRUE(capabilities.Top);
    EXPECT_TRUE(capabilities.Uidl);
    EXPECT_TRUE(capabilities.Stls);
    EXPECT_TRUE(capabilities.RespCodes);

    PopCapabilities none;
    // In "SASL PIPELINING" the word is a parameter and must not count; the empty line must be
    // accepted and add nothing.
    for (const char* line : {"PIPELINING-NOT", "X-PIPELINING", "", "SASL PIPELINING"}) PopCapabilitiesAdd(none, line);
    EXPECT_FALSE(none.Pipelining);
}

// The spaces between keyword and parameters are dropped, however many, but the one inside the
// parameters stays.
TEST(ExtensionLine, SplitsKeywordAndParameters) {
    const ExtensionLine line = ExtensionLineSplit("SIZE  10240000 x");
    EXPECT_EQ(line.keyword, "SIZE");
    EXPECT_EQ(line.parameters, "10240000 x");
    EXPECT_EQ(ExtensionLineSplit("PIPELINING").parameters, "");
    EXPECT_EQ(ExtensionLineSplit("").keyword, "");
}

}  // namespace
}  // namespace rorur
