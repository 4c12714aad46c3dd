/*
 * Builds numbered plain messages and delivers 5,000 of them to a user's mailbox, keeping the
 * outcome per user so that later benchmarks in the process reuse the mailbox or fail at once.
 */
#include "bench_mailbox.h"

#include <map>

#include "peers/peers_env.h"

namespace rorur::bench {

std::string BenchMessage(const std::string& user, int n) {
    // Whole body lines are added until 3,000 bytes are reached, so the text ends in CR LF and
    // overshoots by less than one line.
    std::string m = "From: Someone <someone@example.com>\r\nTo: " + user + "@rorur.test\r\nSubject: message " +
                    std::to_string(n) + "\r\nDate: Mon, 3 Sep 2001 09:05:07 +0200\r\nMessage-Id: <" +
                    std::to_string(n) + "@example.com>\r\n\r\n";
    while (m.size() < 3000) m += "Body text of a plain message, about seventy characters long....\r\n";
    return m;
}

bool FillBenchMailbox(benchmark::State& state, const std::string& user) {
    static std::map<std::string, bool> filled;
    auto it = filled.find(user);
    if (it == filled.end()) {
        bool ok = peers::PeersEnv::Get() != nullptr;
        if (!ok) {
            state.SkipWithError("test mail servers not started (tests/peers/servers start)");
            filled[user] = false;
            return false;
        }
        peers::ClearMailbox(user);
        // The first failed delivery ends the loop, and its false is kept: there is no second try.
        for (int n = 1; n <= kBenchMessages && ok; ++n) ok = peers::DeliverMessage(user, BenchMessage(user, n));
        it = filled.emplace(user, ok).first;
    }
    if (!it->second) state.SkipWithError("test mailbox could not be filled");
    return it->second;
}

}  // namespace rorur::bench
