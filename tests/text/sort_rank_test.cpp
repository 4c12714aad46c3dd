/*
 * Checks that StrRanksNoCase gives texts numbers that sort the way StrCompareNoCase does. One
 * helper sorts positions by rank and then compares neighbours with the real comparison. It is run
 * on a short list of awkward cases and on a long list full of repeats.
 */
#include "text/sort_rank.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>
#include <string>
#include <vector>

#include "text/strings.h"
#include "text/utf8.h"

namespace rorur {
namespace {

// Ranks follow StrCompareNoCase over a list sorted through its ranks: every
// neighbour compares as its rank says.
void ExpectRanksOrderAsTheComparison(const std::vector<std::u16string_view>& texts) {
    const std::vector<std::uint32_t> ranks = StrRanksNoCase(texts);
    ASSERT_EQ(ranks.size(), texts.size());
    std::vector<std::size_t> order(texts.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts positions, not texts, so the ranks alone decide the order that is checked below.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return ranks[a] < ranks[b]; });
    if (!order.empty()) {
        EXPECT_EQ(ranks[order.front()], 0u);
    }
    for (std::size_t k = 1; k < order.size(); ++k) {
        const std::size_t a = order[k - 1], b = order[k];
        const int compared = StrCompareNoCase(texts[a], texts[b]);
        EXPECT_LE(compared, 0) << Utf16ToUtf8(texts[a]) << " / " << Utf16ToUtf8(texts[b]);
        // Equal rank and equal comparison must imply each other. Texts that differ only in case
        // share a number, and texts that compare as different never do.
        EXPECT_EQ(compared == 0, ranks[a] == ranks[b]) << Utf16ToUtf8(texts[a]) << " / " << Utf16ToUtf8(texts[b]);
        EXPECT_LE(ranks[b], ranks[a] + 1);  // no gaps
    }
}

TEST(StrRanksNoCase, OrderAsTheComparisonDoes) {
    const std::vector<std::u16string_view> texts = {
        u"b",
        u"",
        u"a",
        u"A",
        u"Ab",
        u"ab",
        u"\u00e9t\u00e9",
        u"ete",
        u"Ete",
        u"\u00c9T\u00c9",
        u"stra\u00dfe",
        u"STRASSE",
        u"Re: report",
        u"re: Report 2",
        u"Zebra",
        u"\u00fcber",
        u"uber",
        u"10",
        u"9",
        u"\u65e5\u672c",
        u"To:",
        u"To:\u0001",
        u"a",
        u"b",
    };
    ExpectRanksOrderAsTheComparison(texts);
    const std::vector<std::uint32_t> ranks = StrRanksNoCase(texts);
    // The indexes refer to positions in the list above, so a text inserted before them shifts
    // these pairs.
    EXPECT_EQ(ranks[2], ranks[3]);    // a, A
    EXPECT_EQ(ranks[10], ranks[11]);  // straße, STRASSE
    EXPECT_NE(ranks[20], ranks[21]);  // an ignorable character still counts
    EXPECT_TRUE(StrRanksNoCase({}).empty());
}

// A list long enough to be shared out among threads, with many repeats.
TEST(StrRanksNoCase, LongListsWithRepeats) {
    std::vector<std::u16string> owned;
    for (int i = 0; i < 40000; ++i) {
        // 1009 is prime and does not divide 7919, so n runs through all values from 0 to 1008 in
        // mixed order before it repeats. In 40000 rounds each value comes up 39 or 40 times.
        const int n = (i * 7919) % 1009;
        // The spelling depends on n alone, so equal ranks come from exact repeats, while
        // neighbouring numbers often differ in case.
        std::u16string text = (n % 3 ? u"Re: part " : u"RE: Part ") + Utf8ToUtf16(std::to_string(n));
        if (n % 5 == 0) text += u" \u00fcber";
        owned.push_back(std::move(text));
    }
    // The views point into the owned strings, so they are taken only after the last push_back.
    // Growth of the vector could move short strings and leave earlier views dangling.
    const std::vector<std::u16string_view> texts(owned.begin(), owned.end());
    ExpectRanksOrderAsTheComparison(texts);
}

}  // namespace
}  // namespace rorur
