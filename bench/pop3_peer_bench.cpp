// The socket layer against the test Dovecot (tests/peers/servers start
// build/peers first): login, then LIST n and TOP n 100 for 5,000 messages of
// about 3 KB, one command at a time, 10 and 100 in flight, beside a reference
// that does the same with blocking reads and its own line cutting. The items
// are messages; the server's own limit for one-at-a-time commands is about
// 9,500 per second on this machine.
#include <benchmark/benchmark.h>
#include <deque>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "text/codepage.h"

#include "net/socket.h"

#include "bench_mailbox.h"
#include "peers/peers_env.h"

namespace rorur::bench {
namespace {

using peers::PeersEnv;

const char* const kUser = "bob";

// Counts the complete replies in order: single lines, or "+OK" then lines up to ".".
struct ReplyCounter {
    std::deque<bool> multi;  // kind of each reply still expected
    bool in_list = false;
    int done = 0;
    bool failed = false;

    bool OnLine(std::string_view line) {
        if (in_list) {
            if (line == ".") in_list = false, ++done;
            return true;
        }
        if (multi.empty() || line.substr(0, 3) != "+OK") return !(failed = true);
        in_list = multi.front();
        multi.pop_front();
        if (!in_list) ++done;
        return true;
    }
};

// Command i of the run (from 0): LIST n and TOP n 100 for each message n.
std::string Command(int i) {
    const std::string n = std::to_string(i / 2 + 1);
    return i % 2 == 0 ? "LIST " + n + "\r\n" : "TOP " + n + " 100\r\n";
}

// Adds commands to `batch` until `depth` replies are outstanding.
void Refill(ReplyCounter& counter, int& next, int depth, std::string& batch) {
    for (; next < 2 * kBenchMessages && counter.multi.size() < static_cast<std::size_t>(depth); ++next) {
        batch += Command(next);
        counter.multi.push_back(next % 2 == 1);
    }
}

std::string Login() {
    return std::string("USER ") + kUser + "\r\nPASS " + PeersEnv::Get()->Password(kUser) + "\r\nSTAT\r\n";
}

// Runs the whole session over the socket layer; false on any failure.
bool RunWithSocketLayer(int depth) {
    std::u16string error;
    const auto address = SocketResolve(StrToWide(PeersEnv::Get()->Host()), nullptr, error);
    if (!address) return false;
    auto connection = SocketConnect(*address, PeersEnv::Get()->Port("POP3_PORT"), nullptr, error);
    if (!connection) return false;
    ReplyCounter counter;
    const LineSink sink = [&](std::string_view line) { return counter.OnLine(line); };
    counter.multi = {false, false, false, false};  // greeting, USER, PASS, STAT
    if (SocketSend(*connection, Login()) != 0) return false;
    const int total = 4 + 2 * kBenchMessages;
    int next = 0;
    while (counter.done < total && !counter.failed) {
        std::string batch;
        Refill(counter, next, depth, batch);
        if (!batch.empty() && SocketSend(*connection, batch) != 0) return false;
        pollfd p{connection->NativeHandle(), POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) return false;
        if (SocketReceive(*connection, sink) != SOCKET_RECEIVED) return false;
    }
    SocketSend(*connection, "QUIT\r\n");
    return !counter.failed;
}

// The same with a blocking socket, recv into a string and a CR LF search.
bool RunWithPlainSocket(int depth) {
    std::u16string error;
    const auto address = SocketResolve(StrToWide(PeersEnv::Get()->Host()), nullptr, error);
    if (!address) return false;
    auto connection = SocketConnect(*address, PeersEnv::Get()->Port("POP3_PORT"), nullptr, error);
    if (!connection) return false;
    const int fd = connection->NativeHandle();
    auto send_all = [fd](const std::string& s) {
        for (std::size_t at = 0; at < s.size();) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 10000);
            const ssize_t n = send(fd, s.data() + at, s.size() - at, MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN) return false;
            if (n > 0) at += static_cast<std::size_t>(n);
        }
        return true;
    };
    ReplyCounter counter;
    counter.multi = {false, false, false, false};
    if (!send_all(Login())) return false;
    const int total = 4 + 2 * kBenchMessages;
    int next = 0;
    std::string buffer;
    char chunk[65536];
    while (counter.done < total && !counter.failed) {
        std::string batch;
        Refill(counter, next, depth, batch);
        if (!batch.empty() && !send_all(batch)) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) return false;
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
        std::size_t start = 0, cr;
        while ((cr = buffer.find("\r\n", start)) != std::string::npos) {
            counter.OnLine(std::string_view(buffer).substr(start, cr - start));
            start = cr + 2;
        }
        buffer.erase(0, start);
    }
    send_all("QUIT\r\n");
    return !counter.failed;
}

void BM_SocketLayer(benchmark::State& state) {
    if (!FillBenchMailbox(state, kUser)) return;
    for (auto _ : state)
        if (!RunWithSocketLayer(static_cast<int>(state.range(0)))) state.SkipWithError("session failed");
    state.SetItemsProcessed(state.iterations() * kBenchMessages);
}

void BM_PlainSocketReference(benchmark::State& state) {
    if (!FillBenchMailbox(state, kUser)) return;
    for (auto _ : state)
        if (!RunWithPlainSocket(static_cast<int>(state.range(0)))) state.SkipWithError("session failed");
    state.SetItemsProcessed(state.iterations() * kBenchMessages);
}

BENCHMARK(BM_SocketLayer)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlainSocketReference)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace rorur::bench

BENCHMARK_MAIN();
