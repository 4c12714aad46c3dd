// Cutting received bytes into lines: LineBuffer beside a reference that joins
// the pending line and each chunk into a new string and cuts with substr (the
// plain way), over 5,000 POP3 replies of about 3 KB, at two read sizes.
#include <benchmark/benchmark.h>
#include <string>
#include <string_view>

#include "net/line_buffer.h"

namespace rorur::bench {
namespace {

// RETR replies as a POP3 server sends them, one after the other.
const std::string& Stream() {
    static const std::string text = [] {
        std::string s;
        for (int m = 0; m < 5000; ++m) {
            s += "+OK 3000 octets\r\nFrom: Someone <someone@example.com>\r\nSubject: message ";
            s += std::to_string(m) + "\r\n\r\n";
            for (int l = 0; l < 40; ++l) s += "Body text of a plain message, about seventy characters long...\r\n";
            s += ".\r\n";
        }
        return s;
    }();
    return text;
}

void BM_LineBuffer(benchmark::State& state) {
    const std::string& stream = Stream();
    const std::size_t chunk = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        LineBuffer lines;
        std::size_t count = 0;
        const LineSink sink = [&](std::string_view line) {
            count += line.size() + 1;
            return true;
        };
        for (std::size_t pos = 0; pos < stream.size(); pos += chunk) {
            const std::size_t n = std::min(chunk, stream.size() - pos);
            stream.copy(lines.Reserve(n), n, pos);
            lines.Commit(n);
            lines.Deliver(sink);
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}

void BM_JoinAndSubstrReference(benchmark::State& state) {
    const std::string& stream = Stream();
    const std::size_t chunk = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        std::string pending;
        std::size_t count = 0;
        for (std::size_t pos = 0; pos < stream.size(); pos += chunk) {
            const std::string work = pending + stream.substr(pos, chunk);
            std::size_t start = 0, cr;
            while ((cr = work.find("\r\n", start)) != std::string::npos) {
                const std::string line = work.substr(start, cr - start);
                count += line.size() + 1;
                start = cr + 2;
            }
            pending = work.substr(start);
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}

BENCHMARK(BM_LineBuffer)->Arg(4095)->Arg(64 * 1024);
BENCHMARK(BM_JoinAndSubstrReference)->Arg(4095)->Arg(64 * 1024);

}  // namespace
}  // namespace rorur::bench

BENCHMARK_MAIN();
