// Import of a 100,000-mail mbox file (about 3 KB a mail) into an empty list,
// beside the split alone (finding the messages in the file read once) and
// the export that wrote the file; mails per second.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "text/codepage.h"

#include "store/mail_export.h"
#include "store/mail_import.h"
#include "store/mail_list.h"
#include "store/mail_outside_form.h"
#include "store/safe_file.h"

#include "realistic_items.h"

namespace rorur {
namespace {

// Times import, bare split and export over one set of generated mails that lives until the process
// ends. The first call of TheFixture makes the mails and exports them to the archive that the two
// reading benchmarks then open. The benchmarks call it ahead of their loops, so this set-up stays
// out of the figures.
constexpr int kMails = 100000;

struct Fixture {
    std::filesystem::path dir;
    std::filesystem::path file;
    std::vector<MailItemPtr> items;
    // Borrowed from `items`, which has to keep the mails alive. Growth of `items` moves the owners
    // and not the mails, so pointers taken during the fill stay valid.
    std::vector<const MailItem*> pointers;

    Fixture() {
        CodePage::SetLocal("UTF-8");
        const char* base = std::getenv("RORUR_BENCH_DIR");
        std::string tmpl = (std::filesystem::path(base ? base : "/tmp") / "rorur-move-bench-XXXXXX").string();
        dir = ::mkdtemp(tmpl.data());
        file = dir / "archive.mbox";
        for (int i = 0; i < kMails; ++i) {
            items.push_back(bench::RealisticItem(i));
            pointers.push_back(items.back().get());
        }
        if (MailExport(pointers, file, MailFolderFormat::Mbox, {}).error) std::abort();
    }
    ~Fixture() {
        // With an error_code a failed removal does not throw out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

void BM_MailImportMbox(benchmark::State& state) {
    Fixture& f = TheFixture();
    for (auto _ : state) {
        // A new box each round, so that `imported` can be held against kMails. Its destruction at
        // the end of the round is inside the measured time.
        MailBox box;
        const ImportResult result = MailImport(box, f.file, MailFolderFormat::Mbox, {}, {});
        if (result.error || result.imported != kMails) state.SkipWithError("import failed");
        benchmark::DoNotOptimize(box.Items.size());
    }
    // kIsRate divides the total by the elapsed time, wall clock because of UseRealTime: 3 rounds
    // are 300,000 mails, which in 6 s give 50,000 mails/s.
    state.counters["mails/s"] = benchmark::Counter(
        static_cast<double>(kMails) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MailImportMbox)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the file read and cut into its messages, nothing more.
void BM_MboxReadAndSplit(benchmark::State& state) {
    Fixture& f = TheFixture();
    for (auto _ : state) {
        std::string bytes;
        FileReadAll(f.file, bytes);
        std::vector<MboxMessage> messages;
        if (MboxSplit(bytes, messages) || messages.size() != kMails) state.SkipWithError("split failed");
        benchmark::DoNotOptimize(messages.data());
    }
    state.counters["mails/s"] = benchmark::Counter(
        static_cast<double>(kMails) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MboxReadAndSplit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MailExportMbox(benchmark::State& state) {
    Fixture& f = TheFixture();
    // A name of its own, so that the archive read by the other benchmarks is left as it was.
    const std::filesystem::path out = f.dir / "out.mbox";
    for (auto _ : state) {
        if (MailExport(f.pointers, out, MailFolderFormat::Mbox, {}).error) state.SkipWithError("export failed");
    }
    state.counters["mails/s"] = benchmark::Counter(
        static_cast<double>(kMails) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MailExportMbox)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace rorur

BENCHMARK_MAIN();
