// MailBoxLoad and MailBoxSave of a 100,000-item mailbox (about 3.2 KB an item,
// with bodies), beside a plain read() of the whole file into a fresh buffer
// and a plain write() of it to a new file, with and without fsync.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <stdlib.h>
#include <string>
#include <unistd.h>

#include "text/codepage.h"

#include "store/mail_list.h"
#include "store/mailbox_file.h"
#include "store/safe_file.h"

#include "realistic_items.h"

namespace rorur {
namespace {

using bench::Digits;
using bench::RealisticItem;

// Measures loading and saving of one generated mailbox against plain system calls that move the
// same number of bytes. Data() builds the mailbox on its first call, saves it, and keeps both the
// items and the file's bytes in memory for the rest of the run. The loads read that file, and the
// saves write to other names in the same folder, so the benchmarks do not disturb each other's
// input.
constexpr int kItems = 100000;

struct Fixture {
    std::filesystem::path dir;
    std::filesystem::path file;
    MailBox box;
    std::string bytes;

    Fixture() {
        CodePage::SetLocal("UTF-8");
        const char* base = std::getenv("RORUR_BENCH_DIR");
        std::string tmpl = (std::filesystem::path(base ? base : "/tmp") / "rorur-mailbox-bench-XXXXXX").string();
        dir = ::mkdtemp(tmpl.data());
        file = dir / "MailBox0.dat";
        if (!MailBoxReserve(box, kItems)) std::abort();
        for (int i = 0; i < kItems; ++i) MailBoxAppend(box, RealisticItem(i));
        MailBoxSave(file, box, kSaveWithBody);
        // Read back from the saved file, so that the plain write puts out exactly the bytes that
        // MailBoxSave produced.
        FileReadAll(file, bytes);
    }
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Fixture& Data() {
    static Fixture fixture;
    return fixture;
}

// Called after the loop, when iterations() is the final count. Loads and saves are both rated by
// the size of the file, not by the memory of the items, which makes them comparable with the plain
// read and write. The product is 64-bit: 10 rounds of about 320 MB already pass the range of a
// 32-bit int.
void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(Data().bytes.size()));
}

long ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * ::sysconf(_SC_PAGESIZE);
}

void BM_ReadFreshBuffer(benchmark::State& state) {
    const std::size_t size = Data().bytes.size();
    for (auto _ : state) {
        // Left uninitialised: zeroing would touch the whole buffer once before read() fills it,
        // and that pass would be timed too.
        auto buffer = std::make_unique_for_overwrite<char[]>(size);
        const int fd = ::open(Data().file.c_str(), O_RDONLY);
        std::size_t got = 0;
        while (got < size) {
            // One read() may return less than was asked for, so the loop goes on from `got` until
            // the size is reached, the file ends or an error comes.
            const ssize_t n = ::read(fd, buffer.get() + got, size - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer.get());
    }
    SetBytes(state);
}

void BM_MailBoxLoad(benchmark::State& state) {
    for (auto _ : state) {
        MailBox box;
        MailBoxLoad(Data().file, box);
        benchmark::DoNotOptimize(box.Items.size());
        state.PauseTiming();
        // Freed while the clock stands, so the round times the load and not the release of the
        // items. The trim hands free heap pages back to the system, so the next load does not
        // profit from them.
        MailBoxClear(box);
        ::malloc_trim(0);
        state.ResumeTiming();
    }
    SetBytes(state);
}

// Resident memory that the loaded list takes, against the file size.
void BM_LoadedListMemory(benchmark::State& state) {
    // Builds the fixture before the first reading, or its own items and bytes would count as
    // memory of the loaded list.
    Data();
    for (auto _ : state) {
        ::malloc_trim(0);
        // Taken after the trim: free pages still held by the allocator would be in this figure,
        // and the load could then reuse them without any visible growth.
        const long before = ResidentBytes();
        MailBox box;
        MailBoxLoad(Data().file, box);
        const long after = ResidentBytes();
        state.counters["list_MB"] = static_cast<double>(after - before) / 1e6;
        state.counters["file_MB"] = static_cast<double>(Data().bytes.size()) / 1e6;
        state.counters["ratio"] = static_cast<double>(after - before) / static_cast<double>(Data().bytes.size());
        state.PauseTiming();
        MailBoxClear(box);
        ::malloc_trim(0);
        state.ResumeTiming();
    }
}

void WritePlain(const std::filesystem::path& path, bool sync) {
    // Makes each round create a file instead of truncating the last one; a missing file is no
    // error here. The removal is part of the measured time.
    std::filesystem::remove(path);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string& bytes = Data().bytes;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // Without the sync the time ends once the kernel has taken the bytes; with it, once they are
    // flushed to the device.
    if (sync) ::fsync(fd);
    ::close(fd);
}

void BM_WriteNewFile(benchmark::State& state) {
    const auto path = Data().dir / "plain.dat";
    for (auto _ : state) WritePlain(path, false);
    SetBytes(state);
}

void BM_WriteNewFileFsync(benchmark::State& state) {
    const auto path = Data().dir / "plain.dat";
    for (auto _ : state) WritePlain(path, true);
    SetBytes(state);
}

void BM_MailBoxSave(benchmark::State& state) {
    const auto path = Data().dir / "SaveBox.dat";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(path);  // a new file each time, as for the plain write
        state.ResumeTiming();
        MailBoxSave(path, Data().box, kSaveWithBody);
    }
    SetBytes(state);
}

BENCHMARK(BM_ReadFreshBuffer)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MailBoxLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadedListMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WriteNewFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WriteNewFileFsync)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MailBoxSave)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace rorur

BENCHMARK_MAIN();
