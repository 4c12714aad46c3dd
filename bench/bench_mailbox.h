// The test Dovecot mailbox that the POP3 benchmarks read: 5,000 messages of
// about 3 KB, filled once per run (tests/peers/servers start build/peers first).
#pragma once

#include <benchmark/benchmark.h>
#include <string>

namespace rorur::bench {

inline constexpr int kBenchMessages = 5000;

// Message `n` of the mailbox of `user`, about 3 KB with CR LF lines.
std::string BenchMessage(const std::string& user, int n);
// Fills the mailbox of `user` once per run; false, with the reason given to
// `state`, when the servers are not there or the mailbox cannot be filled.
bool FillBenchMailbox(benchmark::State& state, const std::string& user);

}  // namespace rorur::bench
