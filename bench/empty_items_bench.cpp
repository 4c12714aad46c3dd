// Memory that a mailbox file of empty items takes once read: the figure of a
// list whose items hold nothing, per item and for a 900 KB file (300,000
// items of the line "." alone).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <string>

#include "text/codepage.h"

#include "store/mail_list.h"
#include "store/mailbox_file.h"

namespace rorur {
namespace {

constexpr std::size_t kFileBytes = 900 * 1000;

std::size_t HeapInUse() {
    ::malloc_trim(0);
    return ::mallinfo2().uordblks;
}

void BM_EmptyItemsMemory(benchmark::State& state) {
    CodePage::SetLocal("UTF-8");
    std::string bytes;
    while (bytes.size() + 3 <= kFileBytes) bytes += ".\r\n";
    for (auto _ : state) {
        const std::size_t before = HeapInUse();
        MailBox box;
        MailBoxParse(bytes, box);
        const std::size_t after = HeapInUse();
        const double items = static_cast<double>(box.Items.size());
        state.counters["items"] = items;
        state.counters["heap_MB"] = static_cast<double>(after - before) / 1e6;
        state.counters["bytes_per_item"] = static_cast<double>(after - before) / items;
        state.PauseTiming();
        MailBoxClear(box);
        state.ResumeTiming();
    }
}

BENCHMARK(BM_EmptyItemsMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace rorur
