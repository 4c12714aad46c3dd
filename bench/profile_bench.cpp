// The profile engine on a large profile (20 accounts with filters, about 900
// lines): parse, write back, and the settings load that looks up every key.
// The reference is the code-page conversion of the same bytes, which every
// read and write has to do anyway.
#include <benchmark/benchmark.h>
#include <string>

#include "text/codepage.h"

#include "core/profile.h"
#include "core/settings_io.h"

namespace {

std::string LargeProfile() {
    rorur::ProfileFile p;
    rorur::Settings settings;
    rorur::SettingsWriteGeneral(p, settings, 0, 20);
    for (int n = 0; n < 20; ++n) {
        rorur::MailBox box;
        box.Name = u"Account " + std::u16string(1, static_cast<char16_t>(u'A' + n));
        box.User = u"user";
        box.Pass = u"secret";
        for (int j = 0; j < 5; ++j) {
            auto f = std::make_unique<rorur::Filter>();
            f->Header1 = u"Subject:";
            f->Content1 = u"*offer*";
            box.Filters.push_back(std::move(f));
        }
        rorur::SettingsWriteMailBox(p, n, true, box);
    }
    return rorur::ProfileText(p);
}

void BM_ConvertOnly(benchmark::State& state) {
    const std::string bytes = LargeProfile();
    for (auto _ : state) {
        benchmark::DoNotOptimize(rorur::StrToNarrow(rorur::StrToWide(bytes)));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ConvertOnly);

void BM_ProfileParseAndText(benchmark::State& state) {
    const std::string bytes = LargeProfile();
    for (auto _ : state) {
        rorur::ProfileFile p;
        rorur::ProfileParse(p, bytes);
        benchmark::DoNotOptimize(rorur::ProfileText(p));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ProfileParseAndText);

void BM_SettingsReadAll(benchmark::State& state) {
    rorur::ProfileFile p;
    rorur::ProfileParse(p, LargeProfile());
    for (auto _ : state) {
        rorur::Settings settings;
        rorur::SettingsReadGeneral(p, settings);
        for (int n = 0; n < 20; ++n) {
            rorur::MailBox box;
            rorur::SettingsReadMailBox(p, n, false, box);
            benchmark::DoNotOptimize(box);
        }
        benchmark::DoNotOptimize(settings);
    }
}
BENCHMARK(BM_SettingsReadAll);

}  // namespace

BENCHMARK_MAIN();
