// A POP3 check of 5,000 messages of about 3 KB against the test Dovecot
// (tests/peers/servers start build/peers first): our check session over the
// session driver (login, STAT, UIDL, then LIST n and TOP n 100 per message,
// every message filled into an item), beside Python's poplib doing login,
// STAT, LIST n and TOP n 100 in the same run. Items are messages.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>

#include "text/codepage.h"

#include "store/mail_list.h"

#include "net/pop3_check.h"
#include "net/session_driver.h"

#include "bench_mailbox.h"
#include "peers/peers_env.h"

namespace rorur::bench {
namespace {

using peers::PeersEnv;

const char* const kUser = "alice";

void BM_Pop3Check(benchmark::State& state) {
    if (!FillBenchMailbox(state, kUser)) return;
    const PeersEnv& env = *PeersEnv::Get();
    SessionEvents events;
    for (auto _ : state) {
        MailBox box, savebox;
        box.User = StrToWide(kUser);
        box.Pass = StrToWide(env.Password(kUser));
        PopCheckSession session(box, savebox, PopOptions{}, events);
        const std::u16string error = SessionRunTo(session, StrToWide(env.Host()), env.Port("POP3_PORT"));
        if (!error.empty() || box.Items.size() != kBenchMessages) {
            state.SkipWithError(("check failed: " + StrToNarrow(error)).c_str());
            return;
        }
        benchmark::DoNotOptimize(box.Items.data());
    }
    state.SetItemsProcessed(state.iterations() * kBenchMessages);
}
BENCHMARK(BM_Pop3Check)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The reference: the Python script times its own session.
void BM_Pop3PoplibReference(benchmark::State& state) {
    if (!FillBenchMailbox(state, kUser)) return;
    const PeersEnv& env = *PeersEnv::Get();
    const std::string command = std::string("python3 ") + RORUR_BENCH_DIR + "/pop3_poplib_reference.py " + env.Host() +
                                " " + std::to_string(env.Port("POP3_PORT")) + " " + kUser + " " + env.Password(kUser);
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "r");
        double seconds = 0;
        int count = 0;
        const bool read = pipe && std::fscanf(pipe, "%lf %d", &seconds, &count) == 2;
        if (pipe) pclose(pipe);
        if (!read || count != kBenchMessages) {
            state.SkipWithError("the poplib reference failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * kBenchMessages);
}
BENCHMARK(BM_Pop3PoplibReference)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

}  // namespace
}  // namespace rorur::bench

BENCHMARK_MAIN();
