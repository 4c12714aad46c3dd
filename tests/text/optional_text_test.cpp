#include "text/optional_text.h"

#include <gtest/gtest.h>

namespace rorur {
namespace {

using Held = std::optional<std::u16string>;

// Passed as an optional: the number of characters, or -1 when absent.
int LengthOf(const Held& text) { return text ? static_cast<int>(text->size()) : -1; }

TEST(OptionalText, AnAbsentTextIsOnePointer) {
    static_assert(sizeof(OptionalText) == sizeof(void*));
    EXPECT_LT(sizeof(OptionalText), sizeof(Held));
}

TEST(OptionalText, AbsentAndEmptyDifferAsInAnOptional) {
    const OptionalText absent, empty = u"", text = Held(u"abc");
    EXPECT_FALSE(absent.has_value());
    EXPECT_TRUE(empty.has_value());
    EXPECT_EQ(absent, std::nullopt);
    EXPECT_NE(absent, empty);
    EXPECT_EQ(empty, u"");
    EXPECT_EQ(text, u"abc");
    EXPECT_EQ(text, Held(u"abc"));
    EXPECT_NE(absent, u"");
    EXPECT_EQ(LengthOf(absent), -1);
    EXPECT_EQ(LengthOf(empty), 0);
    EXPECT_EQ(LengthOf(text), 3);
    EXPECT_EQ(absent.value_or(u"none"), u"none");
    EXPECT_THROW((void)absent.value(), std::bad_optional_access);
}

TEST(OptionalText, CopiesAreDeepAndAssignmentsReplace) {
    OptionalText a = u"one";
    OptionalText b = a;
    *b += u"!";
    EXPECT_EQ(a, u"one");
    EXPECT_EQ(b, u"one!");
    b = std::nullopt;
    EXPECT_FALSE(b);
    b = Held(u"two");
    EXPECT_EQ(b, u"two");
    b = Held();
    EXPECT_FALSE(b);
    b.emplace(3, u'x');
    EXPECT_EQ(b, u"xxx");
    a = std::move(b);
    EXPECT_EQ(a, u"xxx");
}

// Passed as an optional it is the held one, not a copy made for the call: a
// reference to it sees later assignments, as one to a std::optional does.
TEST(OptionalText, PassedAsAnOptionalItIsTheHeldOneNotACopy) {
    OptionalText text = u"kept";
    const Held& first = text;
    const Held& second = text;
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(&*first, &*text);
    text = u"changed";
    EXPECT_EQ(first, u"changed");
    text.reset();
    EXPECT_FALSE(first.has_value());
    EXPECT_EQ(text, std::nullopt);
    text.emplace(u"again");
    EXPECT_EQ(first, u"again");
}

}  // namespace
}  // namespace rorur
