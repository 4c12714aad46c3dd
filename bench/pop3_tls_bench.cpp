// The POP3 check of 5,000 messages of about 3 KB against the test Dovecot
// (tests/peers/servers start build/peers first), plain, over POP3S and over
// STLS, in the same run: what TLS costs the check. Items are messages.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>

#include "text/codepage.h"

#include "net/pop3_check.h"
#include "net/session_security.h"

#include "bench_mailbox.h"
#include "peers/peers_env.h"

namespace rorur::bench {
namespace {

using peers::PeersEnv;

const char* const kUser = "alice";

// The mailbox, and the servers' test authority trusted for the run.
bool Prepare(benchmark::State& state) {
    if (!FillBenchMailbox(state, kUser)) return false;
    setenv("SSL_CERT_FILE", PeersEnv::Get()->Value("CA_FILE").c_str(), 1);
    return true;
}

// state.range(0): PopSecurity.
void BM_Pop3CheckSecurity(benchmark::State& state) {
    if (!Prepare(state)) return;
    const PeersEnv& env = *PeersEnv::Get();
    const int security = static_cast<int>(state.range(0));
    SessionEvents events;
    for (auto _ : state) {
        MailBox box, savebox;
        box.Server = u"localhost";
        box.Port = env.Port(security == SECURITY_TLS ? "POP3S_PORT" : "POP3_PORT");
        box.PopSecurity = security;
        box.User = StrToWide(kUser);
        box.Pass = StrToWide(env.Password(kUser));
        PopCheckSession session(box, savebox, PopOptions{}, events);
        const std::u16string error = SessionRunSecure(session, box.Server, static_cast<std::uint16_t>(box.Port),
                                                      SessionSecurityMake(box, Protocol::Pop3, u"", false));
        if (!error.empty() || box.Items.size() != kBenchMessages) {
            state.SkipWithError(("check failed: " + StrToNarrow(error)).c_str());
            return;
        }
        benchmark::DoNotOptimize(box.Items.data());
    }
    state.SetItemsProcessed(state.iterations() * kBenchMessages);
    state.SetLabel(security == SECURITY_NONE ? "plain" : security == SECURITY_TLS ? "POP3S" : "STLS");
}
BENCHMARK(BM_Pop3CheckSecurity)
    ->Arg(SECURITY_NONE)
    ->Arg(SECURITY_TLS)
    ->Arg(SECURITY_STARTTLS)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace
}  // namespace rorur::bench

BENCHMARK_MAIN();
