#include "store/sent_journal.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "text/codepage.h"
#include "text/md5.h"

#include "store/safe_file.h"

namespace rorur {
namespace {

// A field of a record: tabs and line ends would split it.
std::string RecordField(const std::optional<std::u16string>& text) {
    std::string narrow = text ? StrToNarrow(*text) : std::string();
    for (char& c : narrow) {
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    }
    return narrow;
}

std::string_view NextField(std::string_view& line) {
    const std::size_t tab = line.find('\t');
    const std::string_view field = line.substr(0, tab);
    line = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
    return field;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

std::string SentJournalKey(const MailItem& item) {
    Md5Context context;
    Md5Init(context);
    // Absent and empty differ; every field is closed by a separator.
    auto add = [&context](bool present, const std::string& narrow) {
        const char presence = present ? '+' : '-';
        Md5Update(context, &presence, 1);
        Md5Update(context, narrow.data(), narrow.size());
        Md5Update(context, "\x1F", 1);
    };
    for (const auto* field : {&item.MailBoxName, &item.To, &item.Cc, &item.Bcc, &item.Subject, &item.Attach})
        add(field->has_value(), *field ? StrToNarrow(**field) : std::string());
    add(item.Body.has_value(), item.Body ? CompactToLocal(*item.Body) : std::string());
    Md5Digest digest;
    Md5Final(digest.data(), context);
    return DigestHex(digest);
}

bool SentJournalAppend(const std::filesystem::path& path, const MailItem& item) {
    SentJournalWriter writer;
    const bool written = writer.Append(path, item);
    return writer.Flush() && written;
}

bool SentJournalWriter::Append(const std::filesystem::path& path, const MailItem& item) {
    if (pending_ && path != path_) Flush();
    const std::string record =
        SentJournalKey(item) + '\t' + RecordField(item.MessageId) + '\t' + RecordField(item.Date) + '\n';
    const bool existed = ::access(path.c_str(), F_OK) == 0;
    const int fd = FileOpenWrite(path, WriteOpen::Append);
    if (fd < 0) return false;
    SafeFileStep();  // the server accepted the mail; its record is not written yet
    bool ok = WriteAll(fd, record);
    ok = ::close(fd) == 0 && ok;
    if (!pending_) created_ = false;
    path_ = path;
    pending_ = true;
    created_ = created_ || !existed;
    return ok;
}

bool SentJournalWriter::Flush() {
    if (!pending_) return true;
    pending_ = false;
    // Flushing through another descriptor puts the file's data on the disk all the same.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;  // written whole into "SendBox.dat" and removed meanwhile
    bool ok = ::fdatasync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && created_) ok = FolderSync(path_.parent_path().empty() ? "." : path_.parent_path());
    created_ = false;
    return ok;
}

int SentJournalApply(const std::filesystem::path& path, MailBox& outbox) {
    std::string bytes;
    if (!FileReadAll(path, bytes)) return 0;
    // The keys of the mails still to send, made once: a long run leaves a
    // record for each of hundreds of mails.
    std::unordered_map<std::string, std::vector<MailItem*>> waiting;
    for (int i = outbox.ItemCount - 1; i >= 0; --i) {
        MailItem* item = outbox.Items[static_cast<std::size_t>(i)].get();
        if (item && item->Mark == MAIL_MARK_SEND) waiting[SentJournalKey(*item)].push_back(item);
    }
    int marked = 0;
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        // A last line without its line end was cut by a crash: it is not a record.
        if (end == std::string_view::npos) break;
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        const std::string_view key = NextField(line);
        const std::string_view messageId = NextField(line);
        const std::string_view date = NextField(line);
        if (key.size() != 32) continue;
        // The first such mail in the Outbox: the last of the list, which holds them in reverse.
        const auto found = waiting.find(std::string(key));
        if (found == waiting.end() || found->second.empty()) continue;
        MailItem* item = found->second.back();
        found->second.pop_back();
        item->Status = item->Mark = MAIL_SENT;
        if (!messageId.empty()) item->MessageId = StrToWide(messageId);
        if (!date.empty()) item->Date = StrToWide(date);
        ++marked;
    }
    return marked;
}

bool SentJournalClear(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) != 0) return errno == ENOENT;
    return FolderSync(path.parent_path().empty() ? "." : path.parent_path());
}

}  // namespace rorur
