// The mail list at 100,000 items (about 3.2 KB an item, with bodies): loading
// the mailbox file to a drawn list, sorting by each column, thread mode on
// and off, and the resident memory of the loaded list against the file size.
#include <QApplication>
#include <QHeaderView>
#include <QPixmap>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <cstdio>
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

namespace rorur {
namespace {

constexpr int kItems = 100000;

// The items of the mailbox benchmark: realistic headers and a 40-line body.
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
        MailBoxReserve(box, kItems);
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
    QTreeView view;

    ShownList() {
        view.setRootIsDecorated(false);
        view.setUniformRowHeights(true);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.resize(820, 480);
    }
    void Open() {
        MailBoxLoad(Data().file, box);
        model.SetBox(&box, false);
        view.setModel(&model);
        view.scrollToBottom();
        benchmark::DoNotOptimize(view.grab());  // laid out and drawn
    }
};

MailListOrder Order() {
    MailListOrder order;
    order.dates.DateFormat = u"dd/MM/yyyy";
    order.dates.TimeFormat = u"HH:mm";
    return order;
}

void BM_OpenToDrawnList(benchmark::State& state) {
    Data();
    for (auto _ : state) {
        state.PauseTiming();
        ::malloc_trim(0);
        const long before = ResidentBytes();
        auto list = std::make_unique<ShownList>();
        state.ResumeTiming();
        list->Open();
        state.PauseTiming();
        const double file = static_cast<double>(std::filesystem::file_size(Data().file));
        const double held = static_cast<double>(ResidentBytes() - before);
        state.counters["file_MB"] = file / 1e6;
        state.counters["resident_MB"] = held / 1e6;
        state.counters["ratio"] = held / file;
        list.reset();
        ::malloc_trim(0);
        state.ResumeTiming();
    }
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
        list.box.Items[0]->ThreadNext = 0;  // the list changed: threads are built afresh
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
