// The POP3 check of 5,000 messages of about 3 KB against the test Dovecot
// (tests/peers/servers start build/peers first), plain, over POP3S and over
// STLS, in the same run: what TLS costs the check. Items are messages.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "net/pop3_session.h"
#include "net/session_security.h"
#include "peers/peers_env.h"
#include "store/mail_list.h"
#include "text/codepage.h"

namespace rorur::bench {
namespace {

using peers::PeersEnv;

constexpr int kMessages = 5000;
const char* const kUser = "alice";

std::string Message(int n) {
    std::string m = "From: Someone <someone@example.com>\r\nTo: alice@rorur.test\r\nSubject: message " +
                    std::to_string(n) + "\r\nDate: Mon, 3 Sep 2001 09:05:07 +0200\r\nMessage-Id: <" +
                    std::to_string(n) + "@example.com>\r\n\r\n";
    while (m.size() < 3000) m += "Body text of a plain message, about seventy characters long....\r\n";
    return m;
}

// Fills the mailbox once per run and trusts the servers' test authority;
// false (with the reason given) when it cannot.
bool Prepare(benchmark::State& state) {
    static int ready = -1;
    if (ready < 0) {
        ready = 0;
        const PeersEnv* env = PeersEnv::Get();
        if (!env) {
            state.SkipWithError("test mail servers not started (tests/peers/servers start)");
            return false;
        }
        setenv("SSL_CERT_FILE", env->Value("CA_FILE").c_str(), 1);
        peers::ClearMailbox(kUser);
        for (int n = 1; n <= kMessages; ++n) {
            if (!peers::DeliverMessage(kUser, Message(n))) return false;
        }
        ready = 1;
    }
    if (!ready) state.SkipWithError("test mailbox could not be filled");
    return ready == 1;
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
        PopSession session(PopKind::Check, box, savebox, PopOptions{}, events);
        const std::u16string error = SessionRunSecure(session, box.Server, static_cast<std::uint16_t>(box.Port),
                                                      SessionSecurityMake(box, false, u"", false));
        if (!error.empty() || box.ItemCount != kMessages) {
            state.SkipWithError(("check failed: " + StrToNarrow(error)).c_str());
            return;
        }
        benchmark::DoNotOptimize(box.Items.data());
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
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
