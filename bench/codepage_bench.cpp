// The local code page as UTF-8: StrToWide and StrToNarrow beside glibc iconv
// ("UTF-8" <-> "UTF-16LE") over the same text of about 100 MB. Bytes/second
// count the UTF-8 bytes in both directions.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <iconv.h>
#include <string>

#include "text/codepage.h"
#include "text/utf8.h"

#include "transfer_input.h"

namespace rorur::bench {
namespace {

constexpr std::size_t kTextChars = 64u << 20;  // UTF-16 units, about 100 MB of UTF-8

// Mail-like text: mostly ASCII words, with words in Latin-1 letters, Cyrillic,
// CJK and some characters beyond the BMP; lines end in CR LF.
const std::u16string& WideText() {
    // Built on the first call and shared from then on; the benchmarks fetch it before their timed
    // loops, so building it is not measured.
    static const std::u16string text = [] {
        Lcg rng;
        std::u16string t;
        // The size is checked only between words. A last word can start one unit short of the goal
        // and add 18 units (nine surrogate pairs) and CR LF, 19 too many, so the 64 spare units
        // rule out a reallocation.
        t.reserve(kTextChars + 64);
        std::size_t column = 0;
        while (t.size() < kTextChars) {
            // One draw picks the script of a whole word: 70 % ASCII, 10 % Latin-1, 8 % Cyrillic,
            // 10 % CJK, 2 % surrogate pairs. A draw of 85 gives a Cyrillic word from U+0430 to
            // U+044F.
            const uint32_t script = rng.Next() % 100;
            const uint32_t length = 2 + rng.Next() % 8;
            for (uint32_t i = 0; i < length; ++i) {
                const uint32_t r = rng.Next();
                if (script < 70) t += static_cast<char16_t>('a' + r % 26);
                else if (script < 80) t += static_cast<char16_t>(0xE0 + r % 32);
                else if (script < 88) t += static_cast<char16_t>(0x430 + r % 32);
                else if (script < 98) t += static_cast<char16_t>(0x4E00 + r % 0x5000);
                else t += {static_cast<char16_t>(0xD83D), static_cast<char16_t>(0xDE00 + r % 0x40)};
            }
            // Counts characters, not UTF-16 units, plus one for the separator; past 70 the line
            // break takes the place of the space.
            column += length + 1;
            if (column > 70) {
                t += u"\r\n";
                column = 0;
            } else {
                t += u' ';
            }
        }
        return t;
    }();
    return text;
}

// Derived from the wide text, so each text is the expected result of converting the other.
const std::string& NarrowText() {
    static const std::string text = Utf16ToUtf8(WideText());
    return text;
}

// StrToWide and StrToNarrow follow the local code page, so it has to be set before they run; with
// another one the comparison with iconv would be meaningless.
void UseUtf8() {
    if (!CodePage::SetLocal("UTF-8")) std::abort();
}

void BM_StrToWide(benchmark::State& state) {
    UseUtf8();
    const std::string& in = NarrowText();
    // Each round makes and frees a new string, so its allocation is timed too; the iconv
    // benchmarks write into one buffer made beforehand.
    for (auto _ : state) benchmark::DoNotOptimize(StrToWide(in).data());
    // A separate conversion after the timed loop checks the content without adding to the time.
    if (StrToWide(in) != WideText()) state.SkipWithError("converted text differs");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_StrToNarrow(benchmark::State& state) {
    UseUtf8();
    const std::u16string& in = WideText();
    for (auto _ : state) benchmark::DoNotOptimize(StrToNarrow(in).data());
    if (StrToNarrow(in) != NarrowText()) state.SkipWithError("converted text differs");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * NarrowText().size()));
}

// One iconv conversion of the whole input into a buffer of `outBytes`;
// the result is the output size.
std::size_t IconvAll(iconv_t cd, const char* in, std::size_t inBytes, char* out, std::size_t outBytes) {
    // Null pointers put the descriptor back into its initial state, so a round does not depend on
    // how the one before ended.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in);
    char* dst = out;
    std::size_t left = outBytes;
    // Invalid input or a full buffer gives 0, which the callers' size checks reject since their
    // text is not empty.
    if (iconv(cd, &src, &inBytes, &dst, &left) == static_cast<std::size_t>(-1)) return 0;
    return outBytes - left;
}

void BM_Utf8ToUtf16_Iconv(benchmark::State& state) {
    const std::string& in = NarrowText();
    // UTF-16LE takes two bytes a unit and, with the byte order named, gets no byte order mark, so
    // the size must come out at exactly twice the units.
    std::string out(WideText().size() * 2 + 16, '\0');
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    std::size_t n = 0;
    for (auto _ : state) {
        n = IconvAll(cd, in.data(), in.size(), out.data(), out.size());
        benchmark::DoNotOptimize(n);
    }
    iconv_close(cd);
    if (n != WideText().size() * 2) state.SkipWithError("iconv failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_Utf16ToUtf8_Iconv(benchmark::State& state) {
    const std::u16string& in = WideText();
    std::string out(NarrowText().size() + 16, '\0');
    iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
    std::size_t n = 0;
    for (auto _ : state) {
        // The units are passed as raw bytes, which are UTF-16LE only on a little-endian machine.
        n = IconvAll(cd, reinterpret_cast<const char*>(in.data()), in.size() * 2, out.data(), out.size());
        benchmark::DoNotOptimize(n);
    }
    iconv_close(cd);
    if (n != NarrowText().size()) state.SkipWithError("iconv failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * NarrowText().size()));
}

}  // namespace
}  // namespace rorur::bench

BENCHMARK(rorur::bench::BM_StrToWide)->Unit(benchmark::kMillisecond);
BENCHMARK(rorur::bench::BM_Utf8ToUtf16_Iconv)->Unit(benchmark::kMillisecond);
BENCHMARK(rorur::bench::BM_StrToNarrow)->Unit(benchmark::kMillisecond);
BENCHMARK(rorur::bench::BM_Utf16ToUtf8_Iconv)->Unit(benchmark::kMillisecond);
