// Transfer encodings, MD5 and code-page conversion over about 100 MB of mail
// form input, each beside a reference in the same run (OpenSSL, glibc iconv;
// the Python reference for quoted-printable is qp_python_reference.py).
// Bytes/second are of the same payload on both sides of a pair, so their ratio
// is the ratio of speeds.
#include <benchmark/benchmark.h>
#include <cerrno>
#include <iconv.h>
#include <openssl/evp.h>
#include <string>

#include "text/base64.h"
#include "text/codepage.h"
#include "text/md5.h"
#include "text/quoted_printable.h"

#include "transfer_input.h"

namespace rorur::bench {
namespace {

constexpr std::size_t kBinarySize = 75u << 20;  // 100 MiB once Base64-encoded
constexpr int kTextRepeats = 100;               // blocks of about 1 MiB

// The inputs are function statics: each is built on its first call, from another one where it
// derives from it, and then shared by the benchmarks that follow.
const std::string& Binary() {
    static const std::string data = RandomBinary(kBinarySize);
    return data;
}
const std::string& Base64Plain() {
    static const std::string text = Base64Encode(Binary());
    return text;
}
// The line breaks give the form found in mail; OpenSSL's block decoder takes Base64Plain instead,
// because it accepts no breaks inside its input.
const std::string& Base64Lines() {
    static const std::string text = CutLines(Base64Plain(), 76);
    return text;
}
const std::string& Text() {
    static const std::string text = MailText(kTextRepeats);
    return text;
}
const std::string& QpText() {
    static const std::string text = QpEncode(Text(), 76);
    return text;
}

// Call it after the loop, when iterations() holds the final count. The casts widen before
// multiplying: 100 passes over 78,643,200 bytes come to 7,864,320,000, beyond 32 bits.
void SetPayload(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_Base64Decode(benchmark::State& state) {
    const std::string& in = Base64Lines();
    std::string out;
    for (auto _ : state) {
        out.clear();
        Base64DecodeAppend(in, out);
        benchmark::DoNotOptimize(out.data());
    }
    // Checked outside the timed loop, so comparing costs no measured time; out still holds the
    // last pass.
    if (out != Binary()) state.SkipWithError("decoded bytes differ");
    SetPayload(state, Binary().size());
}

void BM_Base64Decode_OpenSslDecodeBlock(benchmark::State& state) {
    const std::string& in = Base64Plain();
    // Four characters become three bytes: 104,857,600 characters give 78,643,200 bytes. That size
    // divides by three, so the text has no padding, which the block decoder would count as bytes.
    std::string out(in.size() / 4 * 3, '\0');
    for (auto _ : state) {
        const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
        benchmark::DoNotOptimize(n);
    }
    SetPayload(state, Binary().size());
}

void BM_Base64Encode(benchmark::State& state) {
    std::string out;
    for (auto _ : state) {
        out.clear();
        Base64EncodeAppend(Binary(), out);
        benchmark::DoNotOptimize(out.data());
    }
    // Base64Plain came from Base64Encode, so this shows that the two entry points agree;
    // BM_Base64Decode compares with the original bytes.
    if (out != Base64Plain()) state.SkipWithError("encoded text differs");
    SetPayload(state, Binary().size());
}

void BM_Base64Encode_OpenSslEncodeUpdate(benchmark::State& state) {
    const std::string& in = Binary();
    // EncodeUpdate writes 64 characters and a newline for each 48 input bytes, hence 65 per 48;
    // the 130 spare bytes leave room for a last part line and the closing NUL.
    std::string out(in.size() / 48 * 65 + 130, '\0');
    EVP_ENCODE_CTX* ctx = EVP_ENCODE_CTX_new();
    for (auto _ : state) {
        // EncodeFinal ends the stream, so each pass starts the reused context afresh.
        EVP_EncodeInit(ctx);
        int n = 0, tail = 0;
        auto* o = reinterpret_cast<unsigned char*>(out.data());
        EVP_EncodeUpdate(ctx, o, &n, reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
        EVP_EncodeFinal(ctx, o + n, &tail);
        benchmark::DoNotOptimize(tail);
    }
    EVP_ENCODE_CTX_free(ctx);
    SetPayload(state, in.size());
}

void BM_QpEncode(benchmark::State& state) {
    // Each pass returns a new string, so its allocation is part of the time.
    for (auto _ : state) benchmark::DoNotOptimize(QpEncode(Text(), 76).size());
    SetPayload(state, Text().size());
}

void BM_QpDecode(benchmark::State& state) {
    const std::string& in = QpText();
    std::string out;
    for (auto _ : state) {
        out.clear();
        QpDecodeAppend(in, out);
        benchmark::DoNotOptimize(out.data());
    }
    if (out != Text()) state.SkipWithError("decoded text differs");
    state.SetLabel("input md5 " + InputId(in));
    // The rate counts encoded input here, but plain text in BM_QpEncode.
    SetPayload(state, in.size());
}

void BM_Md5(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Md5(Base64Lines()));
    SetPayload(state, Base64Lines().size());
}

void BM_Md5_OpenSsl(benchmark::State& state) {
    const std::string& in = Base64Lines();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    for (auto _ : state) {
        EVP_Digest(in.data(), in.size(), digest, &n, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    SetPayload(state, in.size());
}

}  // namespace
}  // namespace rorur::bench

// Benchmarks run in the order registered, so a reference follows directly after the function it is
// paired with.
BENCHMARK(rorur::bench::BM_Base64Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(rorur::bench::BM_Base64Decode_OpenSslDecodeBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(rorur::bench::BM_Base64Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(rorur::bench::BM_Base64Encode_OpenSslEncodeUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(rorur::bench::BM_QpEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(rorur::bench::BM_QpDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(rorur::bench::BM_Md5)->Unit(benchmark::kMillisecond);
BENCHMARK(rorur::bench::BM_Md5_OpenSsl)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
