// The program without a window: one check, update or send run for scripts,
// cron and end-to-end tests. Status lines go to standard error, a summary of
// every account to standard output.
#pragma once

#include <string>
#include <vector>

namespace rorur {

// `args` are the words after the program name, "--batch" included. Returns
// the exit status: 0, 1 after a session error or a failed save, 2 for a wrong
// command line or files that could not be read.
int BatchMain(const std::vector<std::string>& args);

}  // namespace rorur
