/*
 * Checks how address lists are cut into entries and bare addresses, and how names, references and
 * labels are made from them. The splitting functions hand back two things, the text and the
 * position where the entry ended, and a caller walks a list by starting again behind that
 * position. The label functions add to a string that may already hold text.
 */
#include "text/address.h"

#include <gtest/gtest.h>

namespace rorur {
namespace {

// The end is the index of the dividing comma, or the length of the list if none follows. In the
// first row the quoted name takes 11 characters, the space one and the address in brackets 8, so
// the comma is at 20.
TEST(AddressExtract, Entries) {
    const struct {
        const char16_t* list;
        const char16_t* address;
        std::size_t end;
    } cases[] = {
        {u"\"Doe, John\" <j@host>, k@host", u"j@host", 20},
        {u"j@host (Desk)", u"j@host", 13},
        {u" k@host ,x", u"k@host", 8},
        {u"\"odd local\"@host", u"\"odd local\"@host", 16},  // quoted local part kept whole
        {u"Name <a@b> trailing, c", u"a@b", 19},
        {u"a>b@c", u"a>b@c", 5},  // '>' without '<' is copied
        {u"(comment, with comma) x@y", u"x@y", 25},
        {u"\"q \\\" , still\" <z@z>", u"z@z", 20},  // escaped quote inside quotes
        {u"<unclosed@x", u"unclosed@x", 11},
        {u"", u"", 0},
    };
    for (const auto& c : cases) {
        std::u16string dst;
        EXPECT_EQ(AddressExtract(c.list, dst), c.end);
        EXPECT_EQ(dst, c.address);
    }
}

TEST(AddressSplitNext, KeepsDisplayNames) {
    std::u16string dst;
    const std::u16string list = u"  \"Doe, John\" <j@host> , k@host";
    const std::size_t end = AddressSplitNext(list, dst);
    EXPECT_EQ(dst, u"\"Doe, John\" <j@host>");
    EXPECT_EQ(list[end], u',');
    // Starts one behind the comma; starting at the comma itself would find an empty entry.
    AddressSplitNext(std::u16string_view(list).substr(end + 1), dst);
    EXPECT_EQ(dst, u"k@host");
    // A comma after a backslash belongs to the entry, and the tab before the real comma is
    // trimmed.
    AddressSplitNext(u"a\\,b\t, c", dst);
    EXPECT_EQ(dst, u"a\\,b");
}

TEST(AddressHelpers, AngleAndReferences) {
    EXPECT_EQ(AngleAddress("Joe <j@x> <k@y>"), "<j@x>");
    EXPECT_EQ(AngleAddress("no brackets"), "");
    EXPECT_EQ(AngleAddress("<open"), "");
    // The number counts back from the last reference. If the list is too short, the first one is
    // taken.
    EXPECT_EQ(ReferencesPick("<a@x>\r\n <b@x>  <c@x>", 0), "<c@x>");
    EXPECT_EQ(ReferencesPick("<a@x>\r\n <b@x>  <c@x>", 1), "<b@x>");
    EXPECT_EQ(ReferencesPick("<only@x>", 1), "<only@x>");
    EXPECT_EQ(ReferencesPick("", 0), "");
}

TEST(AddressHelpers, Labels) {
    EXPECT_EQ(DisplayNameSanitize(u"Doe, <John>"), u"Doe_ _John_");
    std::u16string dst = u"Re: x";
    AddressListLabel(u"Cc", u"\"A, B\" <a@x>, c@y", dst);
    EXPECT_EQ(dst, u"Re: x (Cc: a@x, c@y)");
    dst.clear();
    // An empty list still gets its label, while a missing one adds nothing.
    AddressListLabel(u"Bcc", u"", dst);
    EXPECT_EQ(dst, u" (Bcc)");
    dst.clear();
    AddressListLabel(u"Bcc", std::nullopt, dst);
    EXPECT_EQ(dst, u"");
    // The no-break space divides the paths, and both kinds of slash end a folder name.
    AttachListLabel(u"/home/u/a.txt\u00A0C:\\b.pdf", dst);
    EXPECT_EQ(dst, u" (a.txt  b.pdf)");
    dst.clear();
    AttachListLabel(u"", dst);
    EXPECT_EQ(dst, u"");
}

}  // namespace
}  // namespace rorur
