// Internationalised addresses as they go out: envelope forms and header values.
#include "text/address_intl.h"

#include <gtest/gtest.h>

#include "text/codepage.h"
#include "text/utf8.h"

namespace rorur {
namespace {

// With utf8 true the domain goes out as typed but is still checked: the row whose label begins
// with a hyphen is refused in that mode too.
TEST(AddressEnvelopeForm, AsTypedWithUtf8ElseDomainInItsAsciiForm) {
    const struct {
        const char* address;
        bool utf8;
        std::optional<std::string> form;
        AddressProblem problem;
    } cases[] = {
        {"bob@example.com", false, "bob@example.com", AddressProblem::None},
        {"Bob@Example.COM", false, "Bob@Example.COM", AddressProblem::None},  // ASCII stays as typed
        {"bob@例え.jp", false, "bob@xn--r8jz45g.jp", AddressProblem::None},
        {"josé@例え.jp", true, "jos\xC3\xA9@\xE4\xBE\x8B\xE3\x81\x88.jp", AddressProblem::None},  // as typed
        {"bob@例え.jp", true, "bob@\xE4\xBE\x8B\xE3\x81\x88.jp", AddressProblem::None},
        {"josé@-例え.jp", true, std::nullopt, AddressProblem::BadDomain},
        {"josé@example.com", false, std::nullopt, AddressProblem::LocalPartNeedsUtf8},
        {"a@b@例え.jp", false, "a@b@xn--r8jz45g.jp", AddressProblem::None},  // the last '@' divides
        {"bob@ex ample.例え", false, std::nullopt, AddressProblem::BadDomain},
        {"postmaster", false, "postmaster", AddressProblem::None},
    };
    for (const auto& c : cases) {
        // No row expects LineBreak, so a call that leaves the problem unset fails its row, even
        // one that expects None.
        AddressProblem problem = AddressProblem::LineBreak;
        EXPECT_EQ(AddressEnvelopeForm(W(c.address), c.utf8, &problem), c.form) << c.address;
        EXPECT_EQ(problem, c.problem) << c.address;
    }
    AddressProblem problem = AddressProblem::None;
    // The break is refused although utf8 is true: in SMTP a CR LF ends the command, so the rest
    // would be read as a command of its own.
    EXPECT_EQ(AddressEnvelopeForm(u"bob@x\r\nRCPT TO:<eve@x>", true, &problem), std::nullopt);
    EXPECT_EQ(problem, AddressProblem::LineBreak);
    // The part before the '@' decides: the second address has its non-ASCII characters in the
    // domain.
    EXPECT_TRUE(AddressLocalPartIsUtf8(W("josé@example.com")));
    EXPECT_FALSE(AddressLocalPartIsUtf8(W("bob@例え.jp")));
}

TEST(BareAddressRanges, FindsTheBareAddressOfEveryEntry) {
    const std::u16string list =
        W("\"Doe, José\" <josé@例え.jp>, bob@example.com (Bob, at work), Carol <c@x>, \"j d\"@x, nobody");
    std::vector<std::u16string> found;
    for (const TextRange& r : BareAddressRanges(list)) found.push_back(list.substr(r.Start, r.Length));
    // Five entries give four ranges: the commas inside the quotes and the comment divide nothing,
    // and "nobody", which has no '@', gives none.
    EXPECT_EQ(found, (std::vector<std::u16string>{W("josé@例え.jp"), u"bob@example.com", u"c@x", u"\"j d\"@x"}));
    // An unclosed quote makes the whole list give nothing, even for the a@b before it.
    EXPECT_TRUE(BareAddressRanges(u"Broken <a@b, \"unclosed").empty());
}

class AddressHeader : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CodePage::SetLocal("UTF-8")); }
    void TearDown() override { CodePage::SetLocal(old_); }
    MimeOptions options;

private:
    // Read when the fixture is built, before SetUp switches the code page, so TearDown can put the
    // former one back.
    std::string old_ = CodePage::Local().Name();
};

TEST_F(AddressHeader, WithoutUtf8DomainsGoAsAsciiAndNamesAsEncodedWords) {
    EXPECT_EQ(AddressListHeaderEncode(u"Bob <bob@example.com>, c@x", false, options), "Bob <bob@example.com>, c@x");
    EXPECT_EQ(AddressListHeaderEncode(W("Jörg <jorg@例え.jp>"), false, options),
              "=?ISO-8859-1?Q?J=F6rg?=\r\n <jorg@xn--r8jz45g.jp>");
}

TEST_F(AddressHeader, WithUtf8TheAddressesStandAsTyped) {
    // The flag changes the addresses alone: the name is still an encoded word, with é as the
    // Latin-1 byte E9.
    EXPECT_EQ(AddressListHeaderEncode(W("José <josé@例え.jp>, bob@例え.jp"), true, options),
              "=?ISO-8859-1?Q?Jos=E9?=\r\n <" + Utf16ToUtf8(W("josé@例え.jp")) + ">, " + Utf16ToUtf8(W("bob@例え.jp")));
    EXPECT_EQ(AddressListHeaderEncode(u"Bob <bob@example.com>", true, options), "Bob <bob@example.com>");
}

}  // namespace
}  // namespace rorur
