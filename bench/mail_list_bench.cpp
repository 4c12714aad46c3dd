// The mail list at 100,000 items (about 3.2 KB an item, with bodies): loading
// the mailbox file to a drawn list, sorting by each column, thread mode on
// and off, and the resident memory of the loaded list against the file size.
#include <QApplication>
#include <QHeaderView>
#include <QPixmap>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <stdlib.h>
#include <string>
#include <unistd.h>

#include "text/codepage.h"

#include "store/mail_list.h"
#include "store/mailbox_file.h"

#include "core/mail_list_order.h"

#include "ui/mail_list_model.h"
#include "ui/mail_list_view.h"

#include "realistic_items.h"

namespace rorur {
namespace {

using bench::Digits;
using bench::RealisticItem;

constexpr int kItems = 100000;

long ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * ::sysconf(_SC_PAGESIZE);
}

struct Fixture {
    std::filesystem::path dir;
    std::filesystem::path file;

    Fixture() {
        CodePage::SetLocal("UTF-8");
        std::string tmpl = (std::filesystem::temp_directory_path() / "rorur-list-bench-XXXXXX").string();
        dir = ::mkdtemp(tmpl.data());
        file = dir / "MailBox0.dat";
        MailBox box;
        if (!MailBoxReserve(box, kItems)) std::abort();
        for (int i = 0; i < kItems; ++i) MailBoxAppend(box, RealisticItem(i));
        MailBoxSave(file, box, kSaveWithBody);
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

// The list as the main window has it: the model on a tree view of its size.
struct ShownList {
    MailBox box;
    MailListModel model;
    MailListView view;

    ShownList() {
        view.SetStoredWidths(Settings().LvColSize);
        view.resize(820, 480);
    }
    void Open() {
        MailBoxLoad(Data().file, box);
        model.SetBox(&box, false);
        view.setModel(&model);
        view.ShowSelection({model.rowCount() - 1, model.rowCount() - 1});
        benchmark::DoNotOptimize(view.grab());  // laid out and drawn
    }
};

MailListOrder Order() {
    MailListOrder order;
    order.dates.DateFormat = u"dd/MM/yyyy";
    order.dates.TimeFormat = u"HH:mm";
    return order;
}

// Bytes the allocator has handed out and not taken back (every arena).
double HeapInUse() {
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// The memory figures are those of the first round: later rounds reuse pages
// that the allocator kept from the round before, which count as resident
// before the load already.
void BM_OpenToDrawnList(benchmark::State& state) {
    Data();
    double held = -1, heap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ::malloc_trim(0);
        const long before = ResidentBytes();
        const double heapBefore = HeapInUse();
        auto list = std::make_unique<ShownList>();
        state.ResumeTiming();
        list->Open();
        state.PauseTiming();
        if (held < 0) {
            held = static_cast<double>(ResidentBytes() - before);
            heap = HeapInUse() - heapBefore;
        }
        list.reset();
        ::malloc_trim(0);
        state.ResumeTiming();
    }
    const double file = static_cast<double>(std::filesystem::file_size(Data().file));
    state.counters["file_MB"] = file / 1e6;
    state.counters["resident_MB"] = held / 1e6;
    state.counters["heap_MB"] = heap / 1e6;
    state.counters["ratio"] = held / file;
}

ShownList& Opened() {
    static ShownList* list = [] {
        auto* shown = new ShownList;
        shown->Open();
        return shown;
    }();
    return *list;
}

// Each round sorts the other way round, so that no round starts sorted.
void BM_Sort(benchmark::State& state) {
    ShownList& list = Opened();
    const MailListOrder order = Order();
    int key = static_cast<int>(state.range(0));
    for (auto _ : state) {
        list.model.Sort(key, order);
        key = -key;
    }
    list.model.Sort(SORT_NUMBER, order);
}

void BM_ThreadModeOn(benchmark::State& state) {
    ShownList& list = Opened();
    const MailListOrder order = Order();
    for (auto _ : state) {
        state.PauseTiming();
        list.box.Items[0]->threadNext = 0;  // the list changed: threads are built afresh
        list.model.Sort(SORT_NUMBER, order);
        state.ResumeTiming();
        MailListBuildThreads(list.box);
        list.model.Sort(SORT_THREAD, order);
    }
}

void BM_ThreadModeOff(benchmark::State& state) {
    ShownList& list = Opened();
    const MailListOrder order = Order();
    for (auto _ : state) {
        state.PauseTiming();
        MailListBuildThreads(list.box);
        list.model.Sort(SORT_THREAD, order);
        state.ResumeTiming();
        list.model.Sort(SORT_NUMBER, order);
    }
}

BENCHMARK(BM_OpenToDrawnList)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sort)
    ->Unit(benchmark::kMillisecond)
    ->ArgName("key")
    ->Arg(SORT_SUBJECT)
    ->Arg(SORT_FROM)
    ->Arg(SORT_DATE)
    ->Arg(SORT_SIZE)
    ->Iterations(4);
BENCHMARK(BM_ThreadModeOn)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_ThreadModeOff)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace
}  // namespace rorur

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
