// Reading the extensions of an EHLO reply and the capabilities of a CAPA list.
#include "net/extensions.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace rorur {
namespace {

TEST(SmtpExtensions, NamesWhatTheEhloReplyOffers) {
    SmtpExtensions offered;
    for (const char* line :
         {"250-mail.example.org Hello", "250-SIZE 10240000", "250-pipelining", "250-AUTH PLAIN", "250 STARTTLS"}) {
        SmtpExtensionsAdd(offered, line);
    }
    EXPECT_TRUE(offered.Pipelining);
    EXPECT_TRUE(offered.StartTls);
}

TEST(SmtpExtensions, OnlyWholeKeywordsOfAPositiveReplyCount) {
    SmtpExtensions offered;
    for (const char* line : {"250-PIPELININGX", "250-X-PIPELINING", "502 PIPELINING", "25", "250-", "250 STARTTLSX"}) {
        SmtpExtensionsAdd(offered, line);
    }
    EXPECT_FALSE(offered.Pipelining);
    EXPECT_FALSE(offered.StartTls);
}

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
    for (const char* line : {"PIPELINING-NOT", "X-PIPELINING", "", "SASL PIPELINING"}) PopCapabilitiesAdd(none, line);
    EXPECT_FALSE(none.Pipelining);
}

TEST(ExtensionLine, SplitsKeywordAndParameters) {
    const ExtensionLine line = ExtensionLineSplit("SIZE  10240000 x");
    EXPECT_EQ(line.keyword, "SIZE");
    EXPECT_EQ(line.parameters, "10240000 x");
    EXPECT_EQ(ExtensionLineSplit("PIPELINING").parameters, "");
    EXPECT_EQ(ExtensionLineSplit("").keyword, "");
}

}  // namespace
}  // namespace rorur
