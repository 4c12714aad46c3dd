#include "core/status_log.h"

#include <cerrno>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include "text/codepage.h"
#include "text/shown_text.h"

#include "store/safe_file.h"

namespace rorur {
namespace {

std::filesystem::path PreviousLog(const std::filesystem::path& path) {
    std::filesystem::path previous = path;
    previous += kPreviousLogSuffix;
    return previous;
}

int OpenForAppending(const std::filesystem::path& path) { return FileOpenWrite(path, WriteOpen::Append); }

// Writes all of `bytes` to a file opened for appending (others may read it).
// A file that holds kLogRotateBytes already becomes the previous log first.
bool AppendToFile(const std::filesystem::path& path, std::string_view bytes) {
    int fd = OpenForAppending(path);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && static_cast<std::uintmax_t>(st.st_size) >= kLogRotateBytes) {
        ::close(fd);
        // Should the rename fail, the line still goes to the full log.
        (void)::rename(path.c_str(), PreviousLog(path).c_str());
        fd = OpenForAppending(path);
        if (fd < 0) return false;
    }
    bool ok = true;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return ::close(fd) == 0 && ok;
}

// The user's short date or time form of `now` ("%x" / "%X" of the locale).
std::string LocaleForm(const char* format, std::time_t now) {
    std::tm tm{};
    if (!localtime_r(&now, &tm)) return {};
    char buf[128];
    std::size_t n = 0;
    // A separate locale object leaves the process's own locale untouched; strftime with that one
    // is the fallback.
    if (locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr))) {
        n = strftime_l(buf, sizeof buf, format, &tm, loc);
        freelocale(loc);
    } else {
        n = std::strftime(buf, sizeof buf, format, &tm);
    }
    return std::string(buf, n);
}

}  // namespace

void StatusLog::ShowStatus(std::u16string_view text, StatusPart part) {
    std::u16string shown;
    if (account_) {
        shown.reserve(account_->size() + text.size() + 3);
        shown += u'[';
        shown += *account_;
        shown += u"] ";
    }
    shown += text;
    shown = ShownTextClean(shown);
    if (sink_) sink_(part, shown);
    if (logging_) LogLine(shown);
}

void StatusLog::ShowStatusNarrow(std::string_view text, StatusPart part) { ShowStatus(StrToWide(text), part); }

void StatusLog::ShowProgress(std::u16string_view text) const {
    if (sink_) sink_(STATUS_SESSION, text);
}

void StatusLog::ShowError(std::u16string_view errorText) {
    const std::u16string cleaned = ShownTextClean(errorText);
    const std::u16string_view text = cleaned;
    if (sink_) sink_(STATUS_SESSION, text);
    if (errorSink_) errorSink_(text);
    if (logging_) LogLine(text);
}

bool StatusLog::LogLine(std::u16string_view text) const {
    // Protocol lines and error texts come from the server: no control
    // sequence of theirs reaches whoever reads the log on a terminal.
    std::string bytes = StrToNarrow(ShownTextClean(text));
    if (text.empty() || text.back() != u'\n') bytes += "\r\n";
    return AppendToFile(logFile_, bytes);
}

bool StatusLog::LogSessionStart(std::u16string_view kind, std::time_t now) const {
    const std::string date = LocaleForm("%x", now);
    const std::string time = LocaleForm("%X", now);
    if (date.empty() || time.empty()) return false;
    std::u16string line = u"\r\n-------------------------------- ";
    line += StrToWide(date);
    line += u' ';
    line += StrToWide(time);
    line += u" (";
    line += kind;
    line += u')';
    return LogLine(line);
}

void StatusLog::DeleteLog() const {
    std::error_code ec;
    std::filesystem::remove(logFile_, ec);
    std::filesystem::remove(PreviousLog(logFile_), ec);
}

}  // namespace rorur
