/*
 * Reports a running mail cycle on a file descriptor: Verbose mode prints status lines, Progress
 * mode keeps rewriting one line, and Quiet mode does neither. Refresh follows the open session;
 * Track records the starting counts of a new one, and Draw turns the change since then into
 * progress. An error is held back for a while so that a box with the same text can replace it.
 * Finish must run last, to print a held error and end the progress line.
 */
#include "core/console_output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "text/codepage.h"
#include "text/shown_text.h"

#include "store/mail_list.h"

#include "net/pop3_session.h"

#include "core/cycle.h"

namespace rorur {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr const char* kClearLine = "\r\x1b[K";

long long CountMarked(const MailBox& box, std::initializer_list<MailMark> marks) {
    long long n = 0;
    for (std::size_t i = 0; i < box.Items.size(); ++i) {
        const MailItem* item = box.Items[i].get();
        if (!item) continue;
        for (MailMark mark : marks) n += item->mark == mark;
    }
    return n;
}

std::string Trimmed(std::u16string_view text) {
    std::string line = StrToNarrow(ShownTextClean(text));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

}  // namespace

ConsoleMode ConsoleModeFor(bool verbose, bool isTerminal) {
    if (verbose) return ConsoleMode::Verbose;
    return isTerminal ? ConsoleMode::Progress : ConsoleMode::Quiet;
}

std::string ConsoleProgressText(const ConsoleProgress& progress) {
    std::string text = progress.account + ": " + std::to_string(progress.done) + " of " +
                       std::to_string(progress.total) + " " + progress.what;
    // Rounded to the nearest whole number: 2.6 shows as 3/s and 0.3 as 0/s. A rate of 0 means
    // unknown and is left out.
    if (progress.perSecond > 0) text += ", " + std::to_string(static_cast<long long>(progress.perSecond + 0.5)) + "/s";
    return text;
}

ConsoleOutput::ConsoleOutput(ConsoleMode mode, int fd) : mode_(mode), fd_(fd) {}

void ConsoleOutput::Write(std::string_view bytes) const {
    while (!bytes.empty()) {
        // The descriptor may take only part of the bytes, so the rest goes out in further turns; a
        // call interrupted by a signal is repeated.
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nobody reads: nothing to be done about it
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void ConsoleOutput::Status(std::u16string_view text) {
    if (mode_ != ConsoleMode::Verbose || text.empty()) return;
    Write(Trimmed(text) + '\n');
}

void ConsoleOutput::Line(std::string_view text) {
    // A held error is older than this line and goes first. FlushError calls back into Line, which
    // ends because it clears heldError_ before the call.
    FlushError();
    std::string bytes = lineShown_ ? kClearLine : "";
    bytes += ShownTextCleanLocal(text);
    bytes += '\n';
    lineShown_ = false;
    Write(bytes);
}

void ConsoleOutput::FlushError() {
    if (!heldError_) return;
    const std::string text = "Error: " + Trimmed(*heldError_);
    heldError_.reset();
    Line(text);
}

void ConsoleOutput::Error(std::u16string_view text) {
    if (mode_ == ConsoleMode::Verbose) return;  // the status line has it
    FlushError();
    heldError_ = std::u16string(text);
}

bool ConsoleOutput::BoxShown(std::u16string_view text) {
    if (heldError_ && *heldError_ == text) heldError_.reset();
    return true;
}

void ConsoleOutput::Track(const AppState& app, const Cycle& cycle) {
    const Session* session = cycle.OpenSession();
    const int index = cycle.SessionBox();
    if (!session || (session == tracked_ && !trackedGone_) || index < 0 || index >= app.table.Count()) return;
    trackedGone_ = false;
    const auto* pop = dynamic_cast<const PopSession*>(session);
    tracked_ = session;
    trackedIndex_ = index;
    trackedCheck_ = pop && pop->Kind() == PopKind::Check;
    trackedSince_ = Clock::now();
    startDone_ = std::max(0, app.table[index].LastNo);
    // MarkedNow reads trackedIndex_, so that must be set first.
    startMarked_ = MarkedNow(app);
}

long long ConsoleOutput::MarkedNow(const AppState& app) const {
    const MailBox& box = app.table[trackedIndex_];
    return trackedIndex_ == kOutboxIndex ? CountMarked(box, {MailMark::Send})
                                         : CountMarked(box, {MailMark::Download, MailMark::Delete});
}

void ConsoleOutput::Draw(const AppState& app) {
    if (trackedIndex_ < 0 || trackedIndex_ >= app.table.Count()) return;
    const MailBox& box = app.table[trackedIndex_];
    ConsoleProgress progress;
    progress.account = trackedIndex_ == kOutboxIndex
                           ? "Outbox"
                           : StrToNarrow(ShownTextClean(box.Name.value_or(u"Untitled"), LineBreaks::Removed));
    long long moved = 0;
    if (trackedCheck_) {
        if (box.MailCnt <= 0) return;  // not known before STAT
        progress.done = std::max(0, box.LastNo);
        progress.total = box.MailCnt;
        // For a check that began at LastNo 40 and stands at 55 of 60, done is 55 but moved is 15,
        // so the rate counts only this session's work.
        moved = progress.done - startDone_;
    } else {
        progress.what = trackedIndex_ == kOutboxIndex ? "mails sent" : "marked messages";
        progress.total = startMarked_;
        // Progress is the fall in the number of marked mails: 10 at the start and 4 left give 6 of
        // 10.
        progress.done = moved = startMarked_ - MarkedNow(app);
    }
    const Clock::time_point now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - trackedSince_).count();
    // The first 0.2 seconds give no rate, since so small a divisor would make it jump wildly.
    progress.perSecond = seconds > 0.2 && moved > 0 ? static_cast<double>(moved) / seconds : 0;
    lastDraw_ = now;
    lineShown_ = true;
    Write(kClearLine + ConsoleProgressText(progress));
}

void ConsoleOutput::Refresh(const AppState& app, const Cycle& cycle) {
    if (mode_ != ConsoleMode::Progress) return;
    FlushError();
    const Session* open = cycle.OpenSession();
    if (!open) {
        // The session's final count, drawn once as it ends.
        if (tracked_ && !trackedGone_) {
            trackedGone_ = true;  // the next session may reuse its address
            Draw(app);
        }
        return;
    }
    // A new session is drawn at once; only redraws of the same one wait for kRedrawEvery.
    const bool newSession = open != tracked_ || trackedGone_;
    if (!newSession && Clock::now() - lastDraw_ < kRedrawEvery) return;
    Track(app, cycle);
    Draw(app);
}

// The line break keeps the last progress text on screen, where Line would wipe it.
void ConsoleOutput::EndLine() {
    if (lineShown_) Write("\n");
    lineShown_ = false;
}

void ConsoleOutput::Finish(const AppState& app) {
    FlushError();
    // Skipped when Refresh has already drawn the session's final count.
    if (mode_ == ConsoleMode::Progress && tracked_ && !trackedGone_) Draw(app);
    EndLine();
}

}  // namespace rorur
