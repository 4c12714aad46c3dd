// The status line texts of sessions and the socket log "Zavo.log".
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace rorur {

// The two parts of the status bar.
enum StatusPart : int {
    STATUS_COUNTS = 0,   // "View n/ Server m"
    STATUS_SESSION = 1,  // session texts, "New n, Unread m" when idle
};

// The log is rotated once it holds this many bytes: it becomes the previous
// log (its name with kPreviousLogSuffix; an older one goes), and a new log
// begins, so that the two never hold much more than twice this.
inline constexpr std::uintmax_t kLogRotateBytes = 10 * 1024 * 1024;
inline constexpr char kPreviousLogSuffix[] = ".1";

// Where status texts go.
using StatusSink = std::function<void(StatusPart part, std::u16string_view text)>;

class StatusLog {
public:
    StatusLog(StatusSink sink, std::filesystem::path logFile) : sink_(std::move(sink)), logFile_(std::move(logFile)) {}

    // With logServerReplies, every shown text is also appended to the log.
    void SetLogging(bool on) { logging_ = on; }
    bool Logging() const { return logging_; }
    // The account whose session is running ("[" Name "] " goes in front of
    // session texts); absent when no account is served or in narrow mode.
    void SetAccount(std::optional<std::u16string> name) { account_ = std::move(name); }

    // Shows a text in the status part, with the account prefix, and logs it.
    void ShowStatus(std::u16string_view text, StatusPart part = STATUS_SESSION);
    // The same for 8-bit text in the local code page.
    void ShowStatusNarrow(std::string_view text, StatusPart part = STATUS_SESSION);
    // A status text that is not logged ("1234 byte Recv").
    void ShowProgress(std::u16string_view text) const;
    // Shows a session error without the account prefix and logs it; the
    // error sink hears of it too.
    void ShowError(std::u16string_view text);
    // Where errors go besides the status line (the batch program prints
    // them when it prints no status lines).
    void SetErrorSink(std::function<void(std::u16string_view)> sink) { errorSink_ = std::move(sink); }

    // Appends the text and CR LF (none when it ends with a line feed) to the
    // log, in the local code page, rotating a full log first. False when the
    // file cannot be written.
    bool LogLine(std::u16string_view text) const;
    // The separator of a session: an empty line, dashes, the date and time in
    // the locale's short forms and the kind ("recv", "exec" or "send").
    bool LogSessionStart(std::u16string_view kind, std::time_t now = std::time(nullptr)) const;
    // At start with logServerReplies, the log of the last run goes (with the
    // previous log).
    void DeleteLog() const;

    const std::filesystem::path& LogFile() const { return logFile_; }
    void SetLogFile(std::filesystem::path logFile) { logFile_ = std::move(logFile); }

private:
    StatusSink sink_;
    std::filesystem::path logFile_;
    bool logging_ = false;
    std::optional<std::u16string> account_;
    std::function<void(std::u16string_view)> errorSink_;
};

}  // namespace rorur
