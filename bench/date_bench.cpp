// Date display form and sort keys over 100,000 dates; sorting by keys computed
// once per item against parsing both dates in every comparison.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "text/codepage.h"
#include "text/date.h"

namespace {

constexpr std::size_t kDates = 100000;

const std::vector<std::string>& Headers() {
    // Made once, on the first call, so that the benchmarks below work on the same dates.
    static const std::vector<std::string> headers = [] {
        static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        static const char* zones[] = {"+0000", "+0900", "-0500", "+0530", "GMT", "-0800 (PST)"};
        // The fixed seed repeats the same dates on every run of one build.
        std::mt19937 rng(7);
        std::vector<std::string> v;
        v.reserve(kDates);
        // The longest text, such as "Wed, 28 Sep 2024 23:59:59 -0800 (PST)", has 37 characters,
        // well within the buffer.
        char buf[80];
        for (std::size_t i = 0; i < kDates; ++i) {
            // Days stop at 28 so that each one exists in every month; years run from 1995 to 2024.
            // The weekday is drawn on its own and need not fit the date.
            std::snprintf(buf, sizeof buf, "%s, %u %s %u %02u:%02u:%02u %s", days[rng() % 7],
                          static_cast<unsigned>(1 + rng() % 28), months[rng() % 12],
                          static_cast<unsigned>(1995 + rng() % 30), static_cast<unsigned>(rng() % 24),
                          static_cast<unsigned>(rng() % 60), static_cast<unsigned>(rng() % 60), zones[rng() % 6]);
            v.emplace_back(buf);
        }
        return v;
    }();
    return headers;
}

// The display texts and the keys read back from them must use the same options, or the keys would
// parse a form other than the one written.
rorur::DateOptions Options() {
    rorur::DateOptions o;
    o.LocalOffset = 60;
    return o;
}

// The key and sort benchmarks start from these displayed texts, not from the raw headers. They
// fetch them before timing, so neither the formatting nor the widening is measured.
const std::vector<std::u16string>& Displays() {
    static const std::vector<std::u16string> shown = [] {
        std::vector<std::u16string> v;
        v.reserve(kDates);
        std::string out;
        for (const std::string& h : Headers()) {
            rorur::DateFormatDisplay(h, Options(), out);
            v.push_back(rorur::StrToWide(out));
        }
        return v;
    }();
    return shown;
}

void BM_DateFormatDisplay(benchmark::State& state) {
    const auto& headers = Headers();
    const rorur::DateOptions o = Options();
    // One string takes every result, so its storage can be reused from date to date instead of
    // being allocated each time.
    std::string out;
    for (auto _ : state) {
        for (const std::string& h : headers) {
            rorur::DateFormatDisplay(h, o, out);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * headers.size()));
}
BENCHMARK(BM_DateFormatDisplay)->Unit(benchmark::kMillisecond);

void BM_DateSortKey(benchmark::State& state) {
    const auto& shown = Displays();
    // Made outside the loop, so only the keys are timed; the sort benchmarks make theirs inside it
    // and pay for it in each round.
    const rorur::DateSortKeys keys(Options());
    std::u16string key;
    for (auto _ : state) {
        for (const std::u16string& s : shown) {
            keys.Key(s, key);
            benchmark::DoNotOptimize(key.data());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * shown.size()));
}
BENCHMARK(BM_DateSortKey)->Unit(benchmark::kMillisecond);

// What the mail list does: one key per item, kept with the item's index, then
// a sort of those pairs by key.
void BM_SortKeysOnce(benchmark::State& state) {
    // With the key next to its index a comparison reads only the two elements at hand, at the
    // price of moving larger elements.
    struct Keyed {
        rorur::DateSortValue key;
        std::uint32_t item;
    };
    const auto& shown = Displays();
    for (auto _ : state) {
        const rorur::DateSortKeys maker(Options());
        // Filled afresh in each round: sorting the same vector again would time input that is
        // already in order.
        std::vector<Keyed> keyed(shown.size());
        for (std::uint32_t i = 0; i < shown.size(); ++i) {
            maker.Value(shown[i], keyed[i].key);
            keyed[i].item = i;
        }
        // Stable, so dates with equal keys keep their item order; the other variants sort the same
        // way, which keeps the times comparable.
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const Keyed& a, const Keyed& b) { return rorur::DateSortKeyCompare(a.key, b.key) < 0; });
        benchmark::DoNotOptimize(keyed.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * shown.size()));
}
BENCHMARK(BM_SortKeysOnce)->Unit(benchmark::kMillisecond);

// Keys once, then a sort of item indexes that looks each key up.
void BM_SortIndexesByKeys(benchmark::State& state) {
    const auto& shown = Displays();
    for (auto _ : state) {
        const rorur::DateSortKeys maker(Options());
        std::vector<rorur::DateSortValue> keys(shown.size());
        for (std::size_t i = 0; i < shown.size(); ++i) maker.Value(shown[i], keys[i]);
        std::vector<std::uint32_t> order(shown.size());
        // Back to 0, 1, 2 and so on, so each round starts from the unsorted order.
        std::iota(order.begin(), order.end(), 0u);
        // Only four-byte indexes move, but each comparison jumps to two places in the key vector,
        // which follow no memory order once the indexes are mixed.
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return rorur::DateSortKeyCompare(keys[a], keys[b]) < 0;
        });
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * shown.size()));
}
BENCHMARK(BM_SortIndexesByKeys)->Unit(benchmark::kMillisecond);

// The same with the keys as 12-digit texts.
void BM_SortKeyTextsOnce(benchmark::State& state) {
    const auto& shown = Displays();
    for (auto _ : state) {
        const rorur::DateSortKeys maker(Options());
        std::vector<std::u16string> keys(shown.size());
        for (std::size_t i = 0; i < shown.size(); ++i) maker.Key(shown[i], keys[i]);
        std::vector<std::uint32_t> order(shown.size());
        std::iota(order.begin(), order.end(), 0u);
        // Texts of equal length compare like numbers: "0959" comes before "1000", while "959"
        // would come after it. In libstdc++ a u16string holds only 7 units in place, so a 12-digit
        // key is on the heap and a comparison follows one more pointer.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * shown.size()));
}
BENCHMARK(BM_SortKeyTextsOnce)->Unit(benchmark::kMillisecond);

// The reference: both dates parsed again in every comparison.
void BM_SortParseEachCompare(benchmark::State& state) {
    const auto& shown = Displays();
    for (auto _ : state) {
        const rorur::DateSortKeys maker(Options());
        std::vector<std::uint32_t> order(shown.size());
        std::iota(order.begin(), order.end(), 0u);
        // Kept outside the comparison so that their storage is reused and the time goes mainly to
        // parsing.
        std::u16string ka, kb;
        // Sorting 100,000 items takes on the order of n log2 n, about 1.7 million comparisons, and
        // so some 3.3 million parses in place of 100,000.
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            maker.Key(shown[a], ka);
            maker.Key(shown[b], kb);
            return ka < kb;
        });
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * shown.size()));
}
BENCHMARK(BM_SortParseEachCompare)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
