#include "store/sent_journal.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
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

constexpr mode_t kJournalMode = 0600;
// The room reserved at a time, in bytes.
constexpr off_t kRoomStep = 4096;

// Writes all of `bytes` at `offset`.
bool WriteAllAt(int fd, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return true;
}

// The end of the last complete record of a file of `size` bytes: what follows
// is reserved room or a record cut by a crash. -1 when it cannot be read.
off_t RecordsEnd(int fd, off_t size) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    const std::size_t last = bytes.rfind('\n', got == 0 ? std::string::npos : got - 1);
    return got == 0 || last == std::string::npos ? 0 : static_cast<off_t>(last + 1);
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

namespace {

// One line of the journal: the key, the Message-Id and the Date the mail went with.
std::string Record(const MailItem& item) {
    return SentJournalKey(item) + '\t' + RecordField(item.MessageId) + '\t' + RecordField(item.Date) + '\n';
}

}  // namespace

bool SentJournalAppend(const std::filesystem::path& path, const MailItem& item) {
    SentJournalWriter writer;
    const bool written = writer.Append(path, item);
    return writer.Flush() && written;
}

int SentJournalWriter::Open(const std::filesystem::path& path, off_t& size) {
    if (pending_ && path != path_ && !Flush()) return -1;
    const bool existed = ::access(path.c_str(), F_OK) == 0;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kJournalMode);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return -1;
    }
    size = st.st_size;
    // Another file than the one written last (the run's first record, or the
    // journal went into "SendBox.dat" and was removed meanwhile), or one cut
    // short: the next record goes after its last complete one.
    const bool sameFile = path == path_ && st.st_dev == device_ && st.st_ino == inode_;
    if (!sameFile || st.st_size < recordsEnd_) {
        const off_t end = RecordsEnd(fd, st.st_size);
        if (end < 0) {
            ::close(fd);
            return -1;
        }
        recordsEnd_ = end;
    }
    if (!sameFile) {
        path_ = path;
        device_ = st.st_dev;
        inode_ = st.st_ino;
        created_ = false;
    }
    created_ = created_ || !existed;
    return fd;
}

bool SentJournalWriter::Reserve(const std::filesystem::path& path, const MailItem& item) {
    off_t size = 0;
    const int fd = Open(path, size);
    if (fd < 0) return false;
    const off_t needed = recordsEnd_ + static_cast<off_t>(Record(item).size());
    bool ok = true;
    if (needed > size) {
        // Whole steps of room: most mails of a run then find theirs made.
        const off_t end = (needed + kRoomStep - 1) / kRoomStep * kRoomStep;
        ok = SafeFileRoomLeft() && ::posix_fallocate(fd, size, end - size) == 0;
    }
    ok = ::close(fd) == 0 && ok;
    return ok;
}

bool SentJournalWriter::Append(const std::filesystem::path& path, const MailItem& item) {
    const std::string record = Record(item);
    off_t size = 0;
    const int fd = Open(path, size);
    if (fd < 0) return false;
    SafeFileStep();  // the server accepted the mail; its record is not written yet
    // Beyond the room reserved the disk must find new room.
    bool ok = recordsEnd_ + static_cast<off_t>(record.size()) <= size || SafeFileRoomLeft();
    ok = ok && WriteAllAt(fd, record, recordsEnd_);
    ok = ::close(fd) == 0 && ok;
    if (ok) {
        recordsEnd_ += static_cast<off_t>(record.size());
        pending_ = true;
    }
    return ok;
}

bool SentJournalWriter::Flush() {
    if (!pending_) return true;
    pending_ = false;
    // Flushing through another descriptor puts the file's data on the disk all the same.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;  // written whole into "SendBox.dat" and removed meanwhile
    bool ok = ::fdatasync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && created_) ok = FolderSync(path_.parent_path().empty() ? "." : path_.parent_path());
    created_ = false;
    return ok;
}

void SentJournalWriter::Release() {
    if (path_.empty()) return;
    const int fd = ::open(path_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    // Only the file whose records this writer knows; a failure leaves zero
    // bytes that the loader passes over.
    if (::fstat(fd, &st) == 0 && st.st_dev == device_ && st.st_ino == inode_ && st.st_size > recordsEnd_)
        (void)::ftruncate(fd, recordsEnd_);
    ::close(fd);
}

int SentJournalApply(const std::filesystem::path& path, MailBox& outbox) {
    std::string bytes;
    if (!FileReadAll(path, bytes)) return 0;
    // The keys of the mails still to send, made once: a long run leaves a
    // record for each of hundreds of mails.
    std::unordered_map<std::string, std::vector<MailItem*>> waiting;
    for (std::size_t i = outbox.Items.size(); i-- > 0;) {
        MailItem* item = outbox.Items[i].get();
        if (item && item->mark == MailMark::Send) waiting[SentJournalKey(*item)].push_back(item);
    }
    int marked = 0;
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        // A last line without its line end was cut by a crash, or is room
        // reserved for records (zero bytes): it is not a record.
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
        item->status = MailStatus::Sent;
        item->mark = MailMark::Sent;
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
