// The program without a window: one check, update or send run for scripts,
// cron and end-to-end tests. Status lines go to standard error, a summary of
// every account to standard output.
#pragma once

#include <string>
#include <vector>

namespace rorur {

// The batch program's usage line, printed after a wrong command line.
inline constexpr const char* kBatchUsage =
    "usage: rorur --batch check|check-all|update|update-all|send [--account NAME] [--profile-dir DIR]"
    " [--yes] [--verbose] [--notify]\n"
    "       rorur --batch import --from PATH [--format mbox|maildir|mh] [--account NAME] [--profile-dir DIR]\n"
    "       rorur --batch export --to PATH --format mbox|maildir [--account NAME] [--profile-dir DIR]\n";

// What `rorur --help` prints: both forms of the command line.
inline constexpr const char* kProgramHelp =
    "usage: rorur [/a:ACCOUNT] [mailto:URL | ADDRESS...] [--profile-dir DIR]\n"
    "       rorur --batch ACTION [--account NAME] [--profile-dir DIR] [--yes] [--verbose] [--notify]\n"
    "       rorur --batch import --from PATH [--format mbox|maildir|mh] [--account NAME]\n"
    "       rorur --batch export --to PATH --format mbox|maildir [--account NAME]\n"
    "       rorur --help | --version\n"
    "\n"
    "Without --batch, opens the main window (or hands the command line to the\n"
    "Rorur that runs with the same profile).\n"
    "\n"
    "Batch actions:\n"
    "  check         check one account (--account NAME, else the one shown last)\n"
    "  check-all     check every account that takes part in Check All\n"
    "  update        download, delete and send what is marked in one account\n"
    "  update-all    the same for every account\n"
    "  send          send the Outbox\n"
    "  import        bring in the mail of an mbox file, a Maildir or an MH folder\n"
    "                (--from PATH; --format, else guessed from the path) into the\n"
    "                Savebox or the account of --account; duplicates by Message-Id\n"
    "                are skipped\n"
    "  export        write the Savebox or the account of --account to an mbox file\n"
    "                (mboxrd) or a Maildir folder (--to PATH --format mbox|maildir)\n"
    "\n"
    "Options:\n"
    "  --profile-dir DIR  the folder of the profile (default $RORUR_HOME, else ~/.config/rorur)\n"
    "  --yes              allow deleting on the server\n"
    "  --verbose          every status line to standard error\n"
    "  --notify           a desktop notification when new mail was found\n"
    "\n"
    "Exit status: 0 done, 1 a session error or a failed save, 2 a wrong command\n"
    "line, a profile or an import source that cannot be used. See rorur(1).\n";

// `args` are the words after the program name, "--batch" included. Returns
// the exit status: 0, 1 after a session error or a failed save, 2 for a wrong
// command line or files that could not be read.
int BatchMain(const std::vector<std::string>& args);

}  // namespace rorur
