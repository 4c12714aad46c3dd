#include "text/sort_rank.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <utility>

#include "text/parallel_runs.h"
#include "text/strings.h"

namespace rorur {
namespace {

// Runs shorter than this are not worth a thread: each thread makes its own
// collator, which costs about as much as a few hundred keys.
constexpr std::size_t kTextsPerThread = 8192;

// The distinct texts in the order they first come, and for each text the
// index of its distinct one.
struct Distinct {
    std::vector<std::u16string_view> texts;
    std::vector<std::uint32_t> of;
};

Distinct DistinctTexts(const std::vector<std::u16string_view>& texts) {
    const std::size_t n = texts.size();
    std::vector<std::pair<std::size_t, std::uint32_t>> hashed(n);
    InRuns(n, kTextsPerThread, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i)
            hashed[i] = {std::hash<std::u16string_view>{}(texts[i]), static_cast<std::uint32_t>(i)};
    });
    std::sort(hashed.begin(), hashed.end());
    // Within a run of equal hashes (by index), each text finds the first one
    // equal to it; a run of different texts is a rare collision.
    std::vector<std::uint32_t> firstEqual(n);
    for (std::size_t a = 0; a < n;) {
        std::size_t b = a;
        while (b < n && hashed[b].first == hashed[a].first) ++b;
        for (std::size_t k = a; k < b; ++k) {
            const std::uint32_t i = hashed[k].second;
            std::size_t same = a;
            while (same < k && texts[hashed[same].second] != texts[i]) ++same;
            firstEqual[i] = hashed[same].second;
        }
        a = b;
    }
    Distinct d;
    d.of.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (firstEqual[i] == i) {
            d.of[i] = static_cast<std::uint32_t>(d.texts.size());
            d.texts.push_back(texts[i]);
        } else {
            d.of[i] = d.of[firstEqual[i]];
        }
    }
    return d;
}

// The collation keys of the texts, side by side in one buffer per run (keys
// compared together are near each other in memory).
struct Keys {
    std::vector<std::string> buffers;
    std::vector<std::string_view> of;
};

Keys CollationKeys(const std::vector<std::u16string_view>& texts) {
    const std::size_t n = texts.size();
    const std::size_t per = RunLength(n, kTextsPerThread);
    Keys keys;
    keys.buffers.resize((n + per - 1) / per);
    std::vector<std::size_t> ends(n);
    InRuns(n, kTextsPerThread, [&](std::size_t first, std::size_t last) {
        std::string& buffer = keys.buffers[first / per];
        for (std::size_t i = first; i < last; ++i) {
            StrCollationKeyNoCaseAppend(texts[i], buffer);
            ends[i] = buffer.size();
        }
    });
    keys.of.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& buffer = keys.buffers[i / per];
        const std::size_t begin = i % per == 0 ? 0 : ends[i - 1];
        keys.of[i] = std::string_view(buffer).substr(begin, ends[i] - begin);
    }
    return keys;
}

}  // namespace

std::vector<std::uint32_t> StrRanksNoCase(const std::vector<std::u16string_view>& texts) {
    Distinct d = DistinctTexts(texts);
    const std::size_t count = d.texts.size();
    const Keys keys = CollationKeys(d.texts);
    // Equal keys are rare: the comparison itself decides between those texts.
    auto compare = [&](std::uint32_t a, std::uint32_t b) {
        const int byKey = keys.of[a].compare(keys.of[b]);
        return byKey ? byKey : StrCompareNoCase(d.texts[a], d.texts[b]);
    };
    auto less = [&](std::uint32_t a, std::uint32_t b) { return compare(a, b) < 0; };
    std::vector<std::uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    // Runs sorted side by side, then merged.
    InRuns(count, kTextsPerThread, [&](std::size_t first, std::size_t last) {
        std::sort(order.begin() + static_cast<std::ptrdiff_t>(first), order.begin() + static_cast<std::ptrdiff_t>(last),
                  less);
    });
    for (std::size_t width = RunLength(count, kTextsPerThread); width < count; width *= 2)
        for (std::size_t first = 0; first + width < count; first += 2 * width) {
            const auto begin = order.begin() + static_cast<std::ptrdiff_t>(first);
            std::inplace_merge(begin, begin + static_cast<std::ptrdiff_t>(width),
                               order.begin() + static_cast<std::ptrdiff_t>(std::min(count, first + 2 * width)), less);
        }
    std::vector<std::uint32_t> rankOf(count);
    std::uint32_t rank = 0;
    for (std::size_t k = 0; k < count; ++k) {
        if (k > 0 && compare(order[k - 1], order[k]) != 0) ++rank;
        rankOf[order[k]] = rank;
    }
    for (std::uint32_t& r : d.of) r = rankOf[r];
    return std::move(d.of);
}

}  // namespace rorur
