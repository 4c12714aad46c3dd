// A whole check of 500 messages (LIST and TOP n 100 each, pipelined or one
// command at a time) on each POP3 test server: Dovecot, and Mailutils pop3d,
// which writes every line of a reply on its own, so that a client that
// acknowledges late waits for each next line (tests/peers/servers start
// build/peers first). The items are messages.
#include <benchmark/benchmark.h>
#include <string>

#include "text/codepage.h"

#include "store/mail_list.h"

#include "net/pop3_check.h"
#include "net/session_driver.h"

#include "peers/peers_env.h"
#include "peers/pop_servers.h"

namespace rorur::bench {
namespace {

using peers::PeersEnv;
using peers::PopServer;

constexpr int kMessages = 500;
const char* const kUser = "bob";

std::string Message(int n) {
    std::string m = "Message-Id: <servers" + std::to_string(n) +
                    "@rorur.test>\r\nFrom: Ann <ann@example.org>\r\nTo: bob@rorur.test\r\n"
                    "Date: Mon, 3 Sep 2001 09:05:07 +0200\r\nSubject: message " +
                    std::to_string(n) + "\r\n\r\n";
    for (int line = 0; line < 40; ++line) m += "Line " + std::to_string(line) + " of a message of about 1.5 KB\r\n";
    return m;
}

// Fills the server's mailbox of kUser once per run.
bool Fill(benchmark::State& state, const PopServer& server) {
    if (!PeersEnv::Get() || !peers::PopPort(server)) {
        state.SkipWithError("test servers not started (tests/peers/servers start build/peers)");
        return false;
    }
    if (peers::PopCount(server, kUser) == static_cast<std::size_t>(kMessages)) return true;
    peers::PopClear(server, kUser);
    for (int n = 1; n <= kMessages; ++n) {
        if (!peers::PopDeliver(server, kUser, Message(n))) {
            state.SkipWithError("the mailbox could not be filled");
            return false;
        }
    }
    return true;
}

void BM_Check(benchmark::State& state, const PopServer& server, int noPipelining) {
    if (!Fill(state, server)) return;
    const PeersEnv& env = *PeersEnv::Get();
    for (auto _ : state) {
        MailBox box, savebox;
        box.User = StrToWide(peers::PopLogin(server, kUser));
        box.Pass = StrToWide(env.Password(kUser));
        box.NoPipelining = noPipelining;
        PopOptions options;
        options.ListGetLine = 100;
        SessionEvents events;
        PopCheckSession check(box, savebox, options, events);
        if (!SessionRunTo(check, StrToWide(env.Host()), peers::PopPort(server)).empty() ||
            box.Items.size() != kMessages) {
            state.SkipWithError("the check failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

BENCHMARK_CAPTURE(BM_Check, dovecot_pipelined, peers::kPopServers[0], 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Check, dovecot_one_at_a_time, peers::kPopServers[0], 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Check, mailutils_pipelined, peers::kPopServers[1], 0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Check, mailutils_one_at_a_time, peers::kPopServers[1], 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace rorur::bench

BENCHMARK_MAIN();
