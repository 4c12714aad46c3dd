// What the batch program writes to standard error. On a terminal, one
// progress line rewritten in place (account, messages done of the total, the
// rate); to a pipe or a file, only errors and questions; with --verbose,
// every status line as the window's status bar shows it. Each text goes out
// in one write.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_state.h"

namespace rorur {

class Cycle;

enum class ConsoleMode {
    Verbose,   // every status line
    Progress,  // one line rewritten in place
    Quiet,     // errors only
};

// Verbose when asked for, else Progress on a terminal and Quiet elsewhere.
ConsoleMode ConsoleModeFor(bool verbose, bool isTerminal);

// The progress of the open session: "Alice: 1200 of 5000 messages, 4100/s".
// `done` and `total` count messages listed (check), marked messages handled
// (update) or mails sent (send) since the session began.
struct ConsoleProgress {
    std::string account;
    const char* what = "messages";
    long long done = 0;
    long long total = 0;
    double perSecond = 0;
};
std::string ConsoleProgressText(const ConsoleProgress& progress);

class ConsoleOutput {
public:
    ConsoleOutput(ConsoleMode mode, int fd);
    ConsoleMode Mode() const { return mode_; }

    // A status line of the session.
    void Status(std::u16string_view text);
    // An error, a warning or a question: always written on a line of its own.
    void Line(std::string_view text);
    // A session error of the status line; written unless a box with the same
    // text follows at once (BoxShown).
    void Error(std::u16string_view text);
    // A box is about to be written: false when it repeats the error just held.
    bool BoxShown(std::u16string_view text);
    // Progress mode: redraws the progress line from the open session, at
    // most ten times a second (at once for a new session).
    void Refresh(const AppState& app, const Cycle& cycle);
    // Ends the progress line where it stands, before other output.
    void EndLine();
    // The end: held errors are written and the progress line is ended.
    void Finish(const AppState& app);

private:
    void Write(std::string_view bytes) const;
    void FlushError();
    void Track(const AppState& app, const Cycle& cycle);
    long long MarkedNow(const AppState& app) const;
    void Draw(const AppState& app);

    ConsoleMode mode_;
    int fd_;
    bool lineShown_ = false;  // a progress line is on the screen
    std::optional<std::u16string> heldError_;
    std::chrono::steady_clock::time_point lastDraw_{};
    // The session the progress counts from.
    const void* tracked_ = nullptr;
    int trackedIndex_ = -1;
    bool trackedCheck_ = false;
    bool trackedGone_ = false;
    std::chrono::steady_clock::time_point trackedSince_{};
    long long startDone_ = 0;
    long long startMarked_ = 0;
};

}  // namespace rorur
