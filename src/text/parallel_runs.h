// Work over a long list shared by a few threads: the texts of a loaded list
// lie all over memory, and their first reading goes faster side by side.
#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace rorur {

inline constexpr unsigned kMaxRunThreads = 4;

// The length of each run when n items are shared out, no run shorter than
// `minRun` unless there is only one.
inline std::size_t RunLength(std::size_t n, std::size_t minRun) {
    const auto threads = std::clamp<std::size_t>(
        n / minRun, 1, std::min(kMaxRunThreads, std::max(1u, std::thread::hardware_concurrency())));
    return std::max<std::size_t>(1, (n + threads - 1) / threads);
}

// Calls run(first, last) on the runs of RunLength(n, minRun) that make up
// [0, n), each on a thread of its own (the first on the calling thread).
template <class Run>
void InRuns(std::size_t n, std::size_t minRun, Run run) {
    if (n == 0) return;
    const std::size_t per = RunLength(n, minRun);
    std::vector<std::thread> workers;
    for (std::size_t first = per; first < n; first += per) workers.emplace_back(run, first, std::min(n, first + per));
    run(0, std::min(n, per));
    for (auto& worker : workers) worker.join();
}

}  // namespace rorur
