// MailBoxLoad and MailBoxSave of a 100,000-item mailbox (about 3.2 KB an item,
// with bodies), beside a plain read() of the whole file into a fresh buffer
// and a plain write() of it to a new file, with and without fsync.
#include <benchmark/benchmark.h>
#include <cstdio>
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

namespace rorur {
namespace {

constexpr int kItems = 100000;

std::u16string Digits(int n) {
    std::u16string s;
    do {
        s.insert(s.begin(), static_cast<char16_t>(u'0' + n % 10));
        n /= 10;
    } while (n);
    return s;
}

MailItemPtr RealisticItem(int i) {
    auto item = std::make_shared<MailItem>();
    const std::u16string n = Digits(i);
    item->From = u"Sender Number " + n + u" <sender" + n + u"@example.com>";
    item->To = u"Rorur User <user@example.org>,team-list@lists.example.net";
    if (i % 3 == 0) item->Cc = u"copy" + n + u"@example.com";
    item->Date = u"22/12/2026 03:" + Digits(10 + i % 50);
    item->Subject = u"Re: Quarterly report, part " + n + (i % 7 ? u"" : u" \u00FCber \u00E9t\u00E9");
    item->Size = Digits(3000 + i % 900);
    item->ContentType = u"text/plain; charset=\"UTF-8\"";
    item->MessageId = u"<20261222030405." + n + u".abcdef@mail.example.com>";
    if (i % 2) item->InReplyTo = u"<20261221." + Digits(i - 1) + u"@mail.example.com>";
    item->UIDL = u"UID" + n + u"-0c9f3a2b";
    item->MailBoxName = u"Work";
    item->No = i + 1;
    item->Status = item->Mark = MAIL_UNREAD;
    item->Download = 1;
    item->Priority = 3;
    std::u16string body;
    static const char16_t* const lines[] = {
        u"Hello team, please find below the figures we talked about on Monday.",
        u"The numbers for the third quarter are better than expected, thanks",
        u"to the work on the new shop; costs went down by about four percent.",
        u"> On Monday you wrote that the report should be ready by Friday noon",
        u"> so that the board can read it before the meeting on the next day.",
        u"Regards, and see you at the meeting \u2014 M. M\u00FCller, Accounting",
    };
    for (int line = 0; line < 40; ++line) {
        body += lines[(line + i) % 6];
        body += u"\r\n";
    }
    item->Body = std::move(body);
    return item;
}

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
        MailBoxReserve(box, kItems);
        for (int i = 0; i < kItems; ++i) MailBoxAppend(box, RealisticItem(i));
        MailBoxSave(file, box, kSaveWithBody);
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
        auto buffer = std::make_unique_for_overwrite<char[]>(size);
        const int fd = ::open(Data().file.c_str(), O_RDONLY);
        std::size_t got = 0;
        while (got < size) {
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
        benchmark::DoNotOptimize(box.ItemCount);
        state.PauseTiming();
        MailBoxClear(box);
        ::malloc_trim(0);
        state.ResumeTiming();
    }
    SetBytes(state);
}

// Resident memory that the loaded list takes, against the file size.
void BM_LoadedListMemory(benchmark::State& state) {
    Data();
    for (auto _ : state) {
        ::malloc_trim(0);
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
    std::filesystem::remove(path);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string& bytes = Data().bytes;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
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
