// The batch program against the test Dovecot and Postfix (tests/peers/servers
// start build/peers first), the whole process included: start, profile and
// mailbox load, the sessions, Save All, exit; standard error goes to a pipe
// that is read, as when cron or a script runs it. In one run side by side:
// - check-all of an empty mailbox, beside mpop;
// - check-all of 5,000 new messages of about 3 KB (TOP 100 each), pipelined
//   and one command at a time, beside Python's poplib (LIST n and TOP n 100
//   one after the other, as a whole process too) and mpop;
// - an update that downloads 1,000 messages and deletes 1,000;
// - a send run of 200 messages (and the rate of each further mail in it).
// Items are messages. Postfix flushes its queue file to disk before each 250,
// which bounds a send run on a disk: servers started in a folder on a tmpfs
// (tests/peers/servers start /dev/shm/NAME, then RORUR_PEERS_ENV=
// /dev/shm/NAME/peers.env) leave the client, the wire and Postfix's own
// hand-overs between its processes.
#include <benchmark/benchmark.h>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "text/codepage.h"

#include "store/mail_list.h"
#include "store/mailbox_file.h"

#include "core/settings_io.h"

#include "bench_mailbox.h"
#include "peers/peers_env.h"

extern char** environ;

namespace rorur::bench {
namespace {

using peers::PeersEnv;

const char* const kUser = "alice";   // the 5,000 messages the checks read
const char* const kScratch = "bob";  // refilled for each update, receives the sends
constexpr int kUpdateEach = 1000;    // downloaded, and as many deleted
constexpr int kSendCount = 200;

// Runs a program with standard output thrown away and standard error into a
// pipe that is read to its end; its exit status.
int Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int errPipe[2];
    if (::pipe2(errPipe, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(errPipe[1]);
    std::thread reader([fd = errPipe[0]] {
        char buf[4096];
        while (::read(fd, buf, sizeof buf) > 0) {
        }
    });
    int status = 0;
    if (rc == 0) waitpid(pid, &status, 0);
    reader.join();
    ::close(errPipe[0]);
    if (rc != 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::filesystem::path FreshFolder(const char* name) {
    const auto dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// A profile with one account of `user` on the test servers.
bool WriteProfile(const std::filesystem::path& dir, const char* user, int noPipelining) {
    const PeersEnv& env = *PeersEnv::Get();
    Settings settings;
    settings.dialAtCheck = false;
    MailBoxTable table;
    MailBox& box = table[MailBoxTableAdd(table)];
    box.Name = u"Bench";
    box.Server = StrToWide(env.Host());
    box.Port = env.Port("POP3_PORT");
    box.User = StrToWide(user);
    box.Pass = StrToWide(env.Password(user));
    box.SmtpServer = StrToWide(env.Host());
    box.SmtpPort = env.Port("SMTP_PORT");
    box.MailAddress = StrToWide(env.Address(user));
    box.SmtpAuth = true;
    box.NoPipelining = noPipelining;
    return SettingsSave(dir, settings, table, {}, false);
}

int Batch(const std::filesystem::path& dir, const std::vector<std::string>& action) {
    std::vector<std::string> args = {RORUR_PROGRAM, "--batch"};
    args.insert(args.end(), action.begin(), action.end());
    args.insert(args.end(), {"--profile-dir", dir.string()});
    return Run(args);
}

void BM_BatchCheckAll(benchmark::State& state, int noPipelining) {
    if (!FillBenchMailbox(state, kUser)) return;
    for (auto _ : state) {
        state.PauseTiming();
        const auto dir = FreshFolder("rorur-batch-bench");
        WriteProfile(dir, kUser, noPipelining);
        state.ResumeTiming();
        if (Batch(dir, {"check-all"}) != 0) {
            state.SkipWithError("the batch check failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBenchMessages);
}
BENCHMARK_CAPTURE(BM_BatchCheckAll, pipelined, 0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK_CAPTURE(BM_BatchCheckAll, one_at_a_time, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_PoplibReference(benchmark::State& state) {
    if (!FillBenchMailbox(state, kUser)) return;
    const PeersEnv& env = *PeersEnv::Get();
    for (auto _ : state) {
        const int rc = Run({"/usr/bin/python3", std::string(RORUR_BENCH_DIR) + "/pop3_poplib_reference.py", env.Host(),
                            env.Value("POP3_PORT"), kUser, env.Password(kUser)});
        if (rc != 0) {
            state.SkipWithError("poplib failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBenchMessages);
}
BENCHMARK(BM_PoplibReference)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// mpop retrieving everything of `user` into a fresh mbox, as a whole process;
// its exit status.
int RunMpop(benchmark::State& state, const char* user) {
    const PeersEnv& env = *PeersEnv::Get();
    state.PauseTiming();
    const auto dir = FreshFolder("rorur-mpop-bench");
    std::filesystem::path mbox = dir / "mbox";
    FILE* f = std::fopen(mbox.c_str(), "w");
    if (f) std::fclose(f);
    state.ResumeTiming();
    return Run({"/usr/bin/mpop", "--host=" + env.Host(), "--port=" + env.Value("POP3_PORT"), "--tls=off", "--auth=user",
                "--user=" + std::string(user), "--passwordeval=echo " + env.Password(user), "--keep=on",
                "--only-new=off", "--uidls-file=" + (dir / "uidls").string(), "--deliver=mbox," + mbox.string()});
}

void BM_MpopReference(benchmark::State& state) {
    if (!FillBenchMailbox(state, kUser)) return;
    for (auto _ : state) {
        if (RunMpop(state, kUser) != 0) {
            state.SkipWithError("mpop failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBenchMessages);
}
BENCHMARK(BM_MpopReference)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// What a check costs when nothing came: check-all of an empty mailbox, and
// mpop on the same mailbox. The run's pacing must add no idle wait.
void BM_BatchCheckAllEmpty(benchmark::State& state) {
    peers::ClearMailbox(kScratch);
    for (auto _ : state) {
        state.PauseTiming();
        const auto dir = FreshFolder("rorur-batch-bench");
        WriteProfile(dir, kScratch, 0);
        state.ResumeTiming();
        if (Batch(dir, {"check-all"}) != 0) {
            state.SkipWithError("the batch check failed");
            return;
        }
    }
}
BENCHMARK(BM_BatchCheckAllEmpty)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_MpopEmpty(benchmark::State& state) {
    peers::ClearMailbox(kScratch);
    for (auto _ : state) {
        if (RunMpop(state, kScratch) != 0) {
            state.SkipWithError("mpop failed");
            return;
        }
    }
}
BENCHMARK(BM_MpopEmpty)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// A listed mailbox of 2,000 messages with the first half marked for download
// and the second for deletion; false when it could not be made.
bool PrepareUpdate(const std::filesystem::path& dir, int noPipelining) {
    peers::ClearMailbox(kScratch);
    for (int n = 1; n <= 2 * kUpdateEach; ++n) {
        if (!peers::DeliverMessage(kScratch, BenchMessage(kScratch, n))) return false;
    }
    if (!WriteProfile(dir, kScratch, noPipelining) || Batch(dir, {"check"}) != 0) return false;
    MailBox box;
    if (!MailBoxLoad(dir / "MailBox0.dat", box) || box.Items.size() != 2 * kUpdateEach) return false;
    for (std::size_t i = 0; i < box.Items.size(); ++i) {
        box.Items[i]->mark = i < kUpdateEach ? MailMark::Download : MailMark::Delete;
    }
    return MailBoxSave(dir / "MailBox0.dat", box, kSaveWithBody);
}

void BM_BatchUpdate(benchmark::State& state, int noPipelining) {
    if (!PeersEnv::Get()) {
        state.SkipWithError("test mail servers not started (tests/peers/servers start)");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const auto dir = FreshFolder("rorur-update-bench");
        if (!PrepareUpdate(dir, noPipelining)) {
            state.SkipWithError("the update could not be prepared");
            return;
        }
        state.ResumeTiming();
        if (Batch(dir, {"update", "--yes"}) != 0) {
            state.SkipWithError("the batch update failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * 2 * kUpdateEach);
}
BENCHMARK_CAPTURE(BM_BatchUpdate, pipelined, 0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_BatchUpdate, one_at_a_time, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// An Outbox of `count` short mails to the scratch user.
bool PrepareSend(const std::filesystem::path& dir, int noPipelining, int count) {
    const PeersEnv& env = *PeersEnv::Get();
    peers::ClearMailbox(kScratch);
    if (!WriteProfile(dir, kUser, noPipelining)) return false;
    MailBox outbox;
    for (int n = 1; n <= count; ++n) {
        auto mail = std::make_shared<MailItem>();
        mail->To = StrToWide(env.Address(kScratch));
        mail->Subject = StrToWide("bench " + std::to_string(n));
        mail->Body = u"A short message for the send run.\r\n";
        mail->MailBoxName = u"Bench";
        mail->mark = MailMark::Send;
        MailBoxAppend(outbox, mail);
    }
    return MailBoxSave(dir / "SendBox.dat", outbox, kSaveWithBody);
}

// A batch send of `count` mails, whole process; its seconds, or a negative
// number when it failed.
double TimedSend(int noPipelining, int count) {
    const auto dir = FreshFolder("rorur-send-bench");
    if (!PrepareSend(dir, noPipelining, count)) return -1;
    const auto start = std::chrono::steady_clock::now();
    if (Batch(dir, {"send"}) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The whole process sends 200 mails (with the default AutoSave = 1: each
// mail recorded in "SendBox.sent", "SendBox.dat" written once at the end).
// A run also spends fixed time on what pipelining does not touch: the
// process start, the run's 100 ms ticks before and after its session, the
// connection and the login. So each iteration also sends one mail, and
// run_mails_per_s is the rate of the other 199: the cost of each further
// mail in the run.
void BM_BatchSend(benchmark::State& state, int noPipelining) {
    if (!PeersEnv::Get()) {
        state.SkipWithError("test mail servers not started (tests/peers/servers start)");
        return;
    }
    double further = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double one = TimedSend(noPipelining, 1);
        const auto dir = FreshFolder("rorur-send-bench");
        if (one < 0 || !PrepareSend(dir, noPipelining, kSendCount)) {
            state.SkipWithError("the send could not be prepared");
            return;
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        if (Batch(dir, {"send"}) != 0) {
            state.SkipWithError("the batch send failed");
            return;
        }
        further += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() - one;
    }
    state.SetItemsProcessed(state.iterations() * kSendCount);
    if (further > 0) {
        state.counters["run_mails_per_s"] = static_cast<double>(state.iterations() * (kSendCount - 1)) / further;
    }
}
BENCHMARK_CAPTURE(BM_BatchSend, pipelined, 0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_BatchSend, one_at_a_time, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace rorur::bench

BENCHMARK_MAIN();
