// ISO-2022-JP/KR converters on a mail-sized text, against glibc iconv doing the
// same conversion; and the model-dependent character check on the wide text.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <string>

#include "text/iso2022.h"
#include "text/utf8.h"

namespace {

// Adds whole lines only, so no multibyte character is cut, and may pass `bytes` by less than one
// line. `line` must not be empty, or the loop would not end.
std::string Repeat(const char* line, std::size_t bytes) {
    std::string s;
    while (s.size() < bytes) s += line;
    return s;
}

std::string IconvAll(iconv_t cd, const std::string& in) {
    // ISO-2022 text carries a shift state and the descriptor is used again in each round, so it is
    // reset before the new text.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Escape sequences can make the output longer: an ASCII byte and a two-byte kanji, 3 bytes,
    // can become 9 in ISO-2022-JP with a three-byte escape before each. The 16 spare bytes leave
    // room for a header or a closing sequence.
    std::string out(in.size() * 3 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    // With no input, iconv writes the sequence that returns to the initial state, such as the
    // escape back to ASCII after a text that ends in kanji.
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.resize(out.size() - dstLeft);
    return out;
}

// Each repeat has a Japanese line and an ASCII line, so the converters switch character sets again
// and again.
const std::string& Utf8Japanese() {
    static const std::string s =
        Repeat("Re: 会議の件について、明日の午後三時からお願いします。\r\nSee you then.\r\n", 64 * 1024);
    return s;
}
const std::string& Utf8Korean() {
    static const std::string s =
        Repeat("회의 건에 대해서, 내일 오후 세 시부터 부탁합니다.\r\nSee you then.\r\n", 64 * 1024);
    return s;
}

std::string Convert(const char* from, const char* to, const std::string& in) {
    iconv_t cd = iconv_open(to, from);
    std::string out = IconvAll(cd, in);
    iconv_close(cd);
    return out;
}

// The sample text in `charset`, Japanese or Korean.
std::string Input(const char* charset, bool korean) {
    return Convert("UTF-8", charset, korean ? Utf8Korean() : Utf8Japanese());
}

// The input is converted before the loop, and the rate counts its bytes in `charset`, not the 64
// KB of UTF-8 it came from.
void Ours(benchmark::State& state, const char* charset, bool korean, std::string (*convert)(std::string_view)) {
    const std::string in = Input(charset, korean);
    for (auto _ : state) benchmark::DoNotOptimize(convert(in));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

// The descriptor is opened once, outside the timing, but each round includes the new output string
// that IconvAll allocates and fills with zeros.
void Iconv(benchmark::State& state, const char* charset, bool korean, const char* to) {
    const std::string in = Input(charset, korean);
    iconv_t cd = iconv_open(to, charset);
    for (auto _ : state) benchmark::DoNotOptimize(IconvAll(cd, in));
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

// Each pair shares a case name and input; the last argument is our converter or, for iconv, the
// charset it has to produce.
BENCHMARK_CAPTURE(Ours, SjisToJis, "CP932", false, rorur::SjisToJis);
BENCHMARK_CAPTURE(Iconv, SjisToJis, "CP932", false, "ISO-2022-JP");
BENCHMARK_CAPTURE(Ours, JisToSjis, "ISO-2022-JP", false, rorur::JisToSjis);
BENCHMARK_CAPTURE(Iconv, JisToSjis, "ISO-2022-JP", false, "CP932");
BENCHMARK_CAPTURE(Ours, EucKrToIso2022Kr, "EUC-KR", true, rorur::EucKrToIso2022Kr);
BENCHMARK_CAPTURE(Iconv, EucKrToIso2022Kr, "EUC-KR", true, "ISO-2022-KR");
BENCHMARK_CAPTURE(Ours, Iso2022KrToEucKr, "ISO-2022-KR", true, rorur::Iso2022KrToEucKr);
BENCHMARK_CAPTURE(Iconv, Iso2022KrToEucKr, "ISO-2022-KR", true, "EUC-KR");

// A clean text is walked to its end; the reference is the conversion to CP932
// that the check stands for.
void BM_ModelDependentCharIndex(benchmark::State& state) {
    const std::u16string wide = rorur::Utf8ToUtf16(Utf8Japanese());
    for (auto _ : state) benchmark::DoNotOptimize(rorur::ModelDependentCharIndex(wide, u"ISO-2022-JP", u""));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * wide.size() * 2));
}
void BM_ModelDependentCharIndex_IconvCp932(benchmark::State& state) {
    const std::u16string wide = rorur::Utf8ToUtf16(Utf8Japanese());
    // The same UTF-16 bytes as in the check above, copied once before timing, so both rates count
    // two bytes a unit.
    const std::string in(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    iconv_t cd = iconv_open("CP932", "UTF-16LE");
    for (auto _ : state) benchmark::DoNotOptimize(IconvAll(cd, in));
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

BENCHMARK(BM_ModelDependentCharIndex);
BENCHMARK(BM_ModelDependentCharIndex_IconvCp932);

}  // namespace

BENCHMARK_MAIN();
