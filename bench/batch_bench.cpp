// The batch program's check-all of one account with 5,000 new messages of
// about 3 KB against the test Dovecot (tests/peers/servers start build/peers
// first), the whole process included: start, profile and mailbox load, the
// check, Save All, exit. Beside it mpop fetching the same messages in the same
// run. Items are messages.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/settings_io.h"
#include "bench_mailbox.h"
#include "peers/peers_env.h"
#include "text/codepage.h"

extern char** environ;

namespace rorur::bench {
namespace {

using peers::PeersEnv;

const char* const kUser = "alice";



// Runs a program with its output thrown away; its exit status.
int Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::filesystem::path FreshFolder(const char* name) {
    const auto dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

void BM_BatchCheckAll(benchmark::State& state) {
    if (!FillBenchMailbox(state, kUser)) return;
    const PeersEnv& env = *PeersEnv::Get();
    for (auto _ : state) {
        state.PauseTiming();
        const auto dir = FreshFolder("rorur-batch-bench");
        Settings settings;
        settings.RasCon = 0;
        MailBoxTable table;
        MailBox& box = table[MailBoxTableAdd(table)];
        box.Name = u"Alice";
        box.Server = StrToWide(env.Host());
        box.Port = env.Port("POP3_PORT");
        box.User = StrToWide(kUser);
        box.Pass = StrToWide(env.Password(kUser));
        SettingsSave(dir, settings, table, {}, false);
        state.ResumeTiming();
        if (Run({RORUR_PROGRAM, "--batch", "check-all", "--profile-dir", dir.string()}) != 0) {
            state.SkipWithError("the batch check failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBenchMessages);
}
BENCHMARK(BM_BatchCheckAll)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_MpopReference(benchmark::State& state) {
    if (!FillBenchMailbox(state, kUser)) return;
    const PeersEnv& env = *PeersEnv::Get();
    for (auto _ : state) {
        state.PauseTiming();
        const auto dir = FreshFolder("rorur-mpop-bench");
        std::filesystem::path mbox = dir / "mbox";
        FILE* f = std::fopen(mbox.c_str(), "w");
        if (f) std::fclose(f);
        state.ResumeTiming();
        const int rc = Run({"/usr/bin/mpop", "--host=" + env.Host(), "--port=" + env.Value("POP3_PORT"), "--tls=off",
                            "--auth=user", "--user=" + std::string(kUser),
                            "--passwordeval=echo " + env.Password(kUser), "--keep=on", "--only-new=off",
                            "--uidls-file=" + (dir / "uidls").string(), "--deliver=mbox," + mbox.string()});
        if (rc != 0) {
            state.SkipWithError("mpop failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBenchMessages);
}
BENCHMARK(BM_MpopReference)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
}  // namespace rorur::bench

BENCHMARK_MAIN();
