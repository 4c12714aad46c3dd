// Reading mailbox files: the bytes are scanned once for the item terminators,
// then each item's lines are read straight into its fields.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "text/codepage.h"
#include "text/strings.h"

#include "store/file_routines.h"
#include "store/mail_list.h"
#include "store/mailbox_file.h"
#include "store/safe_file.h"

namespace rorur {
namespace {

// The names read from an item block; the first line of each name counts.
enum Field : std::size_t {
    kFrom,
    kTo,
    kCc,
    kBcc,
    kDate,
    kSize,
    kSubject,
    kReplyTo,
    kContentType,
    kEncoding,
    kMessageId,
    kInReplyTo,
    kReferences,
    kUidl,
    kMailBox,
    kAttach,
    kPriority,
    kConfirmReading,
    kDisposition,
    kReturnReceipt,
    kNo,
    kOldNo,
    kStatus,
    kOldStatus,
    kMark,
    kDownload,
    kOldDownload,
    kDotEscape,
    kFieldCount
};

constexpr std::array<std::string_view, kFieldCount> kNames = {
    "From:",
    "To:",
    "Cc:",
    "Bcc:",
    "Date:",
    "Content-Length:",
    "Subject:",
    "Reply-To:",
    "Content-Type:",
    "Content-Transfer-Encoding:",
    "Message-Id:",
    "In-Reply-To:",
    "References:",
    "X-UIDL:",
    "X-MailBox:",
    "X-Attach:",
    "X-Priority:",
    "X-Confirm-Reading-To:",
    "Disposition-Notification-To:",
    "Return-Receipt-To:",
    "X-No:",
    "X-MailNo:",
    "X-Status:",
    "X-MailStatus:",
    "X-Mark:",
    "X-Download:",
    "X-MailDownload:",
    "X-Dot-Escape:",
};

template <class Ch>
constexpr Ch AsciiLower(Ch c) {
    return c >= Ch('A') && c <= Ch('Z') ? Ch(c - 'A' + 'a') : c;
}

// The field whose name (with its colon) is `name`, ignoring ASCII case.
template <class Ch>
int FieldOf(std::basic_string_view<Ch> name) {
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        const std::string_view known = kNames[f];
        if (known.size() != name.size()) continue;
        std::size_t i = 0;
        while (i < known.size() && AsciiLower(name[i]) == Ch(AsciiLower(known[i]))) ++i;
        if (i == known.size()) return static_cast<int>(f);
    }
    return -1;
}

template <class Ch>
bool IsCrLf(std::basic_string_view<Ch> s, std::size_t i) {
    return i + 1 < s.size() && s[i] == Ch('\r') && s[i + 1] == Ch('\n');
}

template <class Ch>
bool IsBlank(Ch c) {
    return c == Ch(' ') || c == Ch('\t');
}

// True when a line "." starts at `at`: a dot followed by CR LF or the end.
template <class Ch>
bool DotLineAt(std::basic_string_view<Ch> s, std::size_t at) {
    return at < s.size() && s[at] == Ch('.') && (at + 1 == s.size() || IsCrLf(s, at + 1));
}

// Every line "." of the text, at the start or after a CR LF, in order.
template <class Ch>
std::vector<std::size_t> DotLines(std::basic_string_view<Ch> s) {
    std::vector<std::size_t> dots;
    if (DotLineAt(s, 0)) dots.push_back(0);
    const Ch crlfDot[] = {Ch('\r'), Ch('\n'), Ch('.')};
    const std::basic_string_view<Ch> needle(crlfDot, 3);
    for (std::size_t at = s.find(needle); at != s.npos; at = s.find(needle, at + 2)) {
        if (DotLineAt(s, at + 2)) dots.push_back(at + 2);
    }
    return dots;
}

bool IsAscii(std::string_view s) {
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t v;
        std::memcpy(&v, s.data() + i, 8);
        if (v & 0x8080808080808080ULL) return false;
    }
    for (; i < s.size(); ++i) {
        if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
    }
    return true;
}

template <class Ch>
std::u16string ToWide(std::basic_string_view<Ch> s) {
    if constexpr (sizeof(Ch) == 1) {
        // ASCII is the same in UTF-8 and UTF-16: widen without a conversion pass.
        if (CodePage::Local().IsUtf8() && IsAscii(s)) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
            return std::u16string(bytes, bytes + s.size());
        }
        return StrToWide(s);
    } else {
        return std::u16string(s);
    }
}

// Drops one dot from each body line made only of two or more dots.
template <class Ch>
std::basic_string<Ch> UnescapeDots(std::basic_string_view<Ch> body) {
    using View = std::basic_string_view<Ch>;
    const Ch crlf[] = {Ch('\r'), Ch('\n')};
    std::basic_string<Ch> out;
    out.reserve(body.size());
    std::size_t pos = 0;
    for (;;) {
        std::size_t end = body.find(View(crlf, 2), pos);
        const bool last = end == View::npos;
        if (last) end = body.size();
        View line = body.substr(pos, end - pos);
        if (line.size() >= 2 && line.find_first_not_of(Ch('.')) == View::npos) line.remove_prefix(1);
        out += line;
        if (last) return out;
        out += View(crlf, 2);
        pos = end + 2;
    }
}

// The body as held: 8-bit text is read in the local code page. Dots are
// unescaped before, which gives the same text (a dot is one byte in every
// code page the files are written in).
template <class Ch>
CompactText BodyText(std::basic_string_view<Ch> bytes, bool dotEscaped) {
    if (dotEscaped) {
        const std::basic_string<Ch> unescaped = UnescapeDots(bytes);
        return BodyText(std::basic_string_view<Ch>(unescaped), false);
    }
    if constexpr (sizeof(Ch) == 1) {
        return CompactFromLocal(bytes);
    } else {
        return CompactText(bytes);
    }
}

template <class Ch>
class ItemReader {
public:
    using View = std::basic_string_view<Ch>;

    // Finds the first line of each field in the header block `block`.
    explicit ItemReader(View block) {
        std::size_t line = 0;
        while (line < block.size()) {
            if (IsCrLf(block, line)) break;  // the empty line that ends the block
            std::size_t end = line;          // the CR LF that ends the field (folds go on)
            while (end < block.size() && !(IsCrLf(block, end) && !(end + 2 < block.size() && IsBlank(block[end + 2]))))
                ++end;
            Take(block.substr(line, end - line));
            line = end + 2;
        }
    }

    bool Has(Field f) const { return present_[f]; }
    std::optional<std::u16string> Text(Field f) const {
        if (!present_[f]) return std::nullopt;
        return ToWide(values_[f]);
    }
    // The leading decimal number (optional sign) of the first of two fields
    // that is present, else `fallback`.
    int Number(Field f, Field older, int fallback) const {
        if (present_[f]) return StrToInt(values_[f]);
        if (present_[older]) return StrToInt(values_[older]);
        return fallback;
    }

private:
    void Take(View line) {
        const std::size_t colon = line.find(Ch(':'));
        if (colon == View::npos) return;
        const int f = FieldOf(line.substr(0, colon + 1));
        if (f < 0 || present_[static_cast<std::size_t>(f)]) return;
        std::size_t v = colon + 1;
        while (v < line.size() && IsBlank(line[v])) ++v;
        present_[static_cast<std::size_t>(f)] = true;
        values_[static_cast<std::size_t>(f)] = line.substr(v);
    }

    std::array<bool, kFieldCount> present_{};
    std::array<View, kFieldCount> values_{};
};

template <class Ch>
void ReadFields(const ItemReader<Ch>& r, MailItem& item) {
    item.From = r.Text(kFrom);
    item.To = r.Text(kTo);
    item.Cc = r.Text(kCc);
    item.Bcc = r.Text(kBcc);
    item.Date = r.Text(kDate);
    item.Size = r.Text(kSize);
    item.Subject = r.Text(kSubject);
    item.ReplyTo = r.Text(kReplyTo);
    item.ContentType = r.Text(kContentType);
    item.Encoding = r.Text(kEncoding);
    item.MessageId = r.Text(kMessageId);
    item.InReplyTo = r.Text(kInReplyTo);
    item.References = r.Text(kReferences);
    item.UIDL = r.Text(kUidl);
    item.MailBoxName = r.Text(kMailBox);
    item.Attach = r.Text(kAttach);
    item.priority = static_cast<MailPriority>(r.Number(kPriority, kPriority, static_cast<int>(MailPriority::Normal)));
    item.readReceipt = r.Has(kConfirmReading) || r.Has(kDisposition);
    item.deliveryReceipt = r.Has(kReturnReceipt);
    item.serverNumber = r.Number(kNo, kOldNo, 0);
    // Numbers without a name stay as they are (see MailStatus, MailMark).
    const int status = r.Number(kStatus, kOldStatus, static_cast<int>(MailStatus::HeaderOnly));
    item.status = static_cast<MailStatus>(status);
    item.mark = static_cast<MailMark>(r.Number(kMark, kMark, status));
    item.complete = r.Number(kDownload, kOldDownload, 0) != 0;
    item.hasAttachments = r.Has(kAttach) || (item.ContentType && StrStartsNoCase(*item.ContentType, u"multipart"));
}

// Where one item lies: from `begin` to its line "." at `end` (or the end of
// the text).
struct Span {
    std::size_t begin, end;
};

template <class Ch>
MailItemPtr ReadItem(std::basic_string_view<Ch> s, Span span) {
    const Ch crlf2[] = {Ch('\r'), Ch('\n'), Ch('\r'), Ch('\n')};
    const std::basic_string_view<Ch> block = s.substr(span.begin, span.end - span.begin);
    const std::size_t blank = block.find(std::basic_string_view<Ch>(crlf2, 4));
    const ItemReader<Ch> reader(blank == block.npos ? block : block.substr(0, blank + 4));
    auto item = std::make_shared<MailItem>();
    ReadFields(reader, *item);
    if (blank != block.npos) {
        const std::size_t bodyStart = blank + 4;
        // The CR LF before the "." belongs to the terminator; a text cut short
        // keeps everything after the body start.
        std::size_t bodyEnd = block.size();
        if (span.end < s.size() && bodyEnd >= bodyStart + 2) bodyEnd -= 2;
        if (bodyEnd > bodyStart) {
            item->Body = BodyText(block.substr(bodyStart, bodyEnd - bodyStart), reader.Has(kDotEscape));
        }
    }
    if (!item->Body && item->status < MailStatus::Sent) {
        item->status = MailStatus::HeaderOnly;
        if (item->mark != MailMark::Download && item->mark != MailMark::Delete && item->mark != MailMark::Send)
            item->mark = MailMark::HeaderOnly;
        item->complete = false;
    }
    return item;
}

// The number of slots: items counted from the start, each running to its line
// "." whose CR LF is passed over.
template <class Ch>
std::size_t CountItems(std::basic_string_view<Ch> s, const std::vector<std::size_t>& dots) {
    std::size_t count = 0;
    for (std::size_t pos = 0, d = 0; pos < s.size(); ++count) {
        while (d < dots.size() && dots[d] < pos) ++d;
        if (d == dots.size()) return count + 1;
        pos = dots[d] + 1;
        if (IsCrLf(s, pos)) pos += 2;
    }
    return count;
}

// The items as read: after a line "." every CR and LF is passed over, and the
// next item starts at the first other character. At most `slots` of them.
template <class Ch>
std::vector<Span> ItemSpans(std::basic_string_view<Ch> s, const std::vector<std::size_t>& dots, std::size_t slots) {
    std::vector<Span> spans;
    spans.reserve(slots);
    std::size_t pos = 0, d = 0;
    while (spans.size() < slots && pos < s.size()) {
        while (d < dots.size() && dots[d] < pos) ++d;
        // A line "." here (where no line starts after a stray CR), or the next one.
        const std::size_t end = DotLineAt(s, pos) ? pos : d < dots.size() ? dots[d] : s.size();
        spans.push_back(Span{pos, end});
        pos = end + 1;
        while (pos < s.size() && (s[pos] == Ch('\r') || s[pos] == Ch('\n'))) ++pos;
    }
    return spans;
}

// Large files are read by a few threads, each filling its own run of slots:
// the time goes into first touches of fresh memory, which threads share well.
constexpr std::size_t kBytesPerThread = 16 << 20;
constexpr unsigned kMaxThreads = 4;

template <class Ch>
void ParseItems(std::basic_string_view<Ch> s, MailBox& box) {
    const std::vector<std::size_t> dots = DotLines(s);
    const std::size_t count = CountItems(s, dots);
    const std::vector<Span> spans = ItemSpans(s, dots, count);
    box.Items.assign(count, nullptr);

    const unsigned threads = static_cast<unsigned>(
        std::clamp<std::size_t>(s.size() * sizeof(Ch) / kBytesPerThread, 1,
                                std::min<std::size_t>(kMaxThreads, std::max(1u, std::thread::hardware_concurrency()))));
    std::atomic<bool> outOfMemory{false};
    auto readRun = [&](std::size_t first, std::size_t last) {
        try {
            for (std::size_t i = first; i < last && !outOfMemory; ++i) box.Items[i] = ReadItem(s, spans[i]);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    };
    if (threads == 1) {
        readRun(0, spans.size());
    } else {
        std::vector<std::thread> workers;
        const std::size_t per = (spans.size() + threads - 1) / threads;
        for (unsigned t = 1; t < threads; ++t) {
            workers.emplace_back(readRun, std::min(spans.size(), t * per), std::min(spans.size(), (t + 1) * per));
        }
        readRun(0, std::min(spans.size(), per));
        for (auto& worker : workers) worker.join();
    }
    if (outOfMemory) throw std::bad_alloc();
}

// The whole file, mapped when it can be (no copy of its bytes), else read.
class FileBytes {
public:
    bool Open(const std::filesystem::path& path, std::size_t size) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        ::close(fd);
        if (map != MAP_FAILED) {
            map_ = map;
            size_ = size;
            return true;
        }
        auto bytes = ReadWholeFile(path, size);
        if (!bytes) return false;
        copy_ = std::move(*bytes);
        return true;
    }
    ~FileBytes() {
        if (map_) ::munmap(map_, size_);
    }
    std::string_view View() const {
        return map_ ? std::string_view(static_cast<const char*>(map_), size_) : std::string_view(copy_);
    }

private:
    void* map_ = nullptr;
    std::size_t size_ = 0;
    std::string copy_;
};

}  // namespace

bool MailBoxParse(std::string_view bytes, MailBox& box) {
    MailBoxClear(box);
    try {
        // A UTF-16 byte order mark is passed over (the device writes none).
        const bool marked = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
        if (marked) bytes.remove_prefix(2);
        if (!marked && bytes.size() > 2 && bytes[1] != '\0') {
            ParseItems(bytes, box);
            return true;
        }
        // UTF-16 little-endian, size / 2 characters.
        std::size_t chars = bytes.size() / 2;
        const bool direct = std::endian::native == std::endian::little &&
                            reinterpret_cast<std::uintptr_t>(bytes.data()) % alignof(char16_t) == 0;
        std::u16string copy;
        const char16_t* data = reinterpret_cast<const char16_t*>(bytes.data());
        if (!direct) {
            copy.resize(chars);
            for (std::size_t i = 0; i < chars; ++i) {
                copy[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                                static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
            }
            data = copy.data();
        }
        ParseItems(std::u16string_view(data, chars), box);
        return true;
    } catch (const std::bad_alloc&) {
        MailBoxClear(box);
        return false;
    }
}

bool MailBoxLoad(const std::filesystem::path& path, MailBox& box) {
    MailBoxClear(box);
    BackupRestore(path);
    const std::int64_t size = FileSize(path);
    if (size <= 0) return true;
    FileBytes file;
    if (!file.Open(path, static_cast<std::size_t>(size))) return false;
    return MailBoxParse(file.View(), box);
}

}  // namespace rorur
