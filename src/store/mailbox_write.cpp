// Writing mailbox files.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/codepage.h"
#include "text/utf8.h"

#include "store/mailbox_file.h"
#include "store/safe_file.h"

namespace rorur {
namespace {

// Turns a mail list into the bytes of a mailbox file and puts them on disk or in a string. BoxText
// walks the slots, ItemText lays out one item with its terminator, and the line helpers pass each
// piece to a TextSink, which converts it to the local code page and hands it on a buffer at a
// time. The sink remembers a failed write until Finish, so the layers between return no errors.
// MailBoxSave wraps this in backup steps whose order keeps the old list recoverable.
constexpr std::size_t kFileBufferSize = 1 << 20;
constexpr std::size_t kTextBufferSize = 16 << 10;

// Collects the bytes of the file in a buffer that is handed on whenever it is
// full: to the file being written, or to a string.
class TextSink {
public:
    // Give either a file or a string: Flush writes to the file when there is one, else appends to
    // the string. Neither is owned, so both must outlive the sink.
    TextSink(DurableWriter* file, std::string* text)
        : size_(file ? kFileBufferSize : kTextBufferSize),
          buffer_(std::make_unique_for_overwrite<char[]>(size_)),
          file_(file),
          text_(text) {}
    TextSink(const TextSink&) = delete;
    TextSink& operator=(const TextSink&) = delete;

    // Splits the bytes over as many buffers as needed: with 10 bytes free, 25 bytes go in as 10, a
    // flush, then 15. A buffer that becomes full stays so until the next Put or Finish.
    void Put(std::string_view bytes) {
        while (!bytes.empty()) {
            if (used_ == size_) Flush();
            const std::size_t take = std::min(bytes.size(), size_ - used_);
            std::memcpy(buffer_.get() + used_, bytes.data(), take);
            used_ += take;
            bytes.remove_prefix(take);
        }
    }
    void Put(char c) {
        if (used_ == size_) Flush();
        buffer_[used_++] = c;
    }
    // Text in the local code page.
    void PutWide(std::u16string_view text) {
        if (!CodePage::Local().IsUtf8()) {
            Put(StrToNarrow(text));
            return;
        }
        while (!text.empty()) {
            if (used_ == size_) Flush();
            // The text is cut to the free room because each ASCII character takes one byte, so
            // NarrowAscii cannot run past the buffer. When it stops for lack of room, the run
            // below is empty and the next turn flushes.
            const std::size_t ascii = NarrowAscii(text.substr(0, size_ - used_));
            text.remove_prefix(ascii);
            // A run of other characters (surrogate pairs stay together in it).
            std::size_t run = 0;
            while (run < text.size() && text[run] >= 0x80) ++run;
            if (run) {
                scratch_.clear();
                Utf16ToUtf8Append(text.substr(0, run), scratch_);
                Put(scratch_);
                text.remove_prefix(run);
            }
        }
    }
    // Must be called after the last Put: there is no flush on destruction, so bytes still buffered
    // would be lost.
    bool Finish() {
        Flush();
        return ok_;
    }

private:
    // Copies the leading ASCII characters of `text` into the buffer (which has
    // room for all of them); returns how many.
    std::size_t NarrowAscii(std::u16string_view text) {
        char* out = buffer_.get() + used_;
        std::size_t k = 0;
#if defined(__SSE2__)
        // 16 characters at a time: packed to bytes when none is above 0x7F.
        const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
        for (; k + 16 <= text.size(); k += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + k));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + k + 8));
            const __m128i any = _mm_and_si128(_mm_or_si128(a, b), high);
            // A character of 0x80 or more has a bit in the 0xFF80 mask. The block holding it is
            // left to the loop below, which copies up to that character.
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF) break;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(a, b));
        }
#endif
        for (; k < text.size() && text[k] < 0x80; ++k) out[k] = static_cast<char>(text[k]);
        used_ += k;
        return k;
    }
    void Flush() {
        if (used_ == 0) return;
        const std::string_view bytes(buffer_.get(), used_);
        if (file_) {
            // After one failed write ok_ stays false and later buffers are dropped unwritten;
            // used_ is still reset, so Put goes on working.
            ok_ = ok_ && file_->Write(bytes);
        } else {
            text_->append(bytes);
        }
        used_ = 0;
    }

    // Declared before buffer_, since members are initialised in this order and buffer_ is
    // allocated with size_ bytes.
    std::size_t size_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    DurableWriter* file_;
    std::string* text_;
    std::string scratch_;
    bool ok_ = true;
};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

bool IsFold(std::u16string_view v, std::size_t i) {
    // A CR LF at the very end of the value is no fold, as no blank follows it.
    return v[i] == u'\r' && i + 2 < v.size() && v[i + 1] == u'\n' && IsBlank(v[i + 2]);
}

// A header value is written on its line as it is, except that a CR or LF that
// is not part of a fold (CR LF followed by a space or a tab) becomes a space:
// such a break would end the field, or the item, early when read back. The
// reader takes the blanks after the name's colon for the separator, so the
// blanks (and such breaks) a value begins with are left out: the value is
// written as it will be read, and a file written again stays the same.
void PutValue(TextSink& out, std::u16string_view value) {
    while (!value.empty() && (IsBlank(value[0]) || ((value[0] == u'\r' || value[0] == u'\n') && !IsFold(value, 0))))
        value.remove_prefix(1);
    std::size_t clean = 0;
    while (clean < value.size() && value[clean] != u'\n' && (value[clean] != u'\r' || IsFold(value, clean))) {
        clean += value[clean] == u'\r' ? 3 : 1;
    }
    if (clean >= value.size()) {
        out.PutWide(value);
        return;
    }
    std::u16string fixed(value);
    for (std::size_t i = clean; i < fixed.size(); ++i) {
        if (IsFold(fixed, i)) {
            i += 2;
        } else if (fixed[i] == u'\r' || fixed[i] == u'\n') {
            fixed[i] = u' ';
        }
    }
    out.PutWide(fixed);
}

void TextLine(TextSink& out, std::string_view name, const std::optional<std::u16string>& value) {
    // An absent value gives no line, while an empty one gives the name alone; the reader therefore
    // keeps the two apart.
    if (!value) return;
    out.Put(name);
    out.Put(' ');
    PutValue(out, *value);
    out.Put("\r\n");
}

void NumberLine(TextSink& out, std::string_view name, int value) {
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%d", value);
    out.Put(name);
    out.Put(' ');
    out.Put(std::string_view(digits, static_cast<std::size_t>(n)));
    out.Put("\r\n");
}

template <class Ch>
bool IsDotsOnly(std::basic_string_view<Ch> line) {
    // An empty line does not count, or every blank line of an escaped body would gain a dot.
    return !line.empty() && line.find_first_not_of(Ch('.')) == std::basic_string_view<Ch>::npos;
}

template <class Ch>
bool DotLineAt(std::basic_string_view<Ch> body, std::size_t i) {
    // The caller has checked that body[i] is a dot. In "a", CR LF, ".", CR LF, "b" the dot at 3
    // has CR LF at 1 and 2 before it and at 4 and 5 after it, so it is a line of its own.
    const bool starts = i == 0 || (i >= 2 && body[i - 1] == Ch('\n') && body[i - 2] == Ch('\r'));
    const bool ends =
        i + 1 == body.size() || (i + 2 < body.size() && body[i + 1] == Ch('\r') && body[i + 2] == Ch('\n'));
    return starts && ends;
}

// Whether a line of the body (CR LF separated) is exactly ".".
bool HasDotLine(std::u16string_view body) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i dot = _mm_set1_epi16(u'.');
    for (; i + 8 <= body.size(); i += 8) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(body.data() + i));
        // Blocks without a dot are skipped. In the others DotLineAt looks at the whole body, so a
        // line break across a block edge is still seen.
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(chars, dot)) == 0) continue;
        for (std::size_t j = i; j < i + 8; ++j) {
            if (body[j] == u'.' && DotLineAt(body, j)) return true;
        }
    }
#endif
    for (; i < body.size(); ++i) {
        if (body[i] == u'.' && DotLineAt(body, i)) return true;
    }
    return false;
}

bool HasDotLine(std::string_view body) {
    for (std::size_t i = body.find('.'); i != body.npos; i = body.find('.', i + 1))
        if (DotLineAt(body, i)) return true;
    return false;
}

// Bytes go out unconverted, so they must already be in the local code page; ItemText takes this
// path only when that is UTF-8.
void PutText(TextSink& out, std::string_view bytes) { out.Put(bytes); }
void PutText(TextSink& out, std::u16string_view text) { out.PutWide(text); }

// The body with one more dot on each line made only of dots (CR LF separated).
template <class Ch>
void PutEscapedBody(TextSink& out, std::basic_string_view<Ch> body) {
    using View = std::basic_string_view<Ch>;
    const Ch crlf[] = {Ch('\r'), Ch('\n')};
    std::size_t pos = 0;
    for (;;) {
        const std::size_t end = body.find(View(crlf, 2), pos);
        const View line = body.substr(pos, end == View::npos ? end : end - pos);
        // Lines of several dots must grow too, because the reader takes one off each of them: "."
        // goes out as ".." and ".." as "...".
        if (IsDotsOnly(line)) out.Put('.');
        PutText(out, line);
        if (end == View::npos) return;
        out.Put("\r\n");
        pos = end + 2;
    }
}

// The body after the header block: bytes held as UTF-8 go out as they are
// when that is the code page, others are converted.
template <class Ch>
void PutBody(TextSink& out, std::basic_string_view<Ch> body) {
    // Scanned before anything is written, since the marker line has to stand in the header block,
    // ahead of the empty line.
    const bool escape = HasDotLine(body);
    if (escape) out.Put("X-Dot-Escape: 1\r\n");
    out.Put("\r\n");
    if (escape) {
        PutEscapedBody(out, body);
    } else {
        PutText(out, body);
    }
}

const char* PriorityText(MailPriority priority) {
    if (priority == MailPriority::Highest || priority == MailPriority::High) return "1";
    if (priority == MailPriority::Low || priority == MailPriority::Lowest) return "5";
    return "3";
}

void ItemText(TextSink& out, const MailItem& item, int mode) {
    TextLine(out, "From:", item.From);
    TextLine(out, "To:", item.To);
    TextLine(out, "Cc:", item.Cc);
    TextLine(out, "Bcc:", item.Bcc);
    TextLine(out, "Date:", item.Date);
    TextLine(out, "Subject:", item.Subject);
    TextLine(out, "Content-Length:", item.Size);
    TextLine(out, "Reply-To:", item.ReplyTo);
    TextLine(out, "Content-Type:", item.ContentType);
    TextLine(out, "Content-Transfer-Encoding:", item.Encoding);
    TextLine(out, "Message-Id:", item.MessageId);
    TextLine(out, "In-Reply-To:", item.InReplyTo);
    TextLine(out, "References:", item.References);
    out.Put("X-Priority: ");
    out.Put(PriorityText(item.priority));
    out.Put("\r\n");
    if (item.readReceipt) {
        TextLine(out, "X-Confirm-Reading-To:", item.From);
        TextLine(out, "Disposition-Notification-To:", item.From);
    }
    if (item.deliveryReceipt) TextLine(out, "Return-Receipt-To:", item.From);
    TextLine(out, "X-UIDL:", item.UIDL);
    TextLine(out, "X-MailBox:", item.MailBoxName);
    TextLine(out, "X-Attach:", item.Attach);
    NumberLine(out, "X-No:", item.serverNumber);
    NumberLine(out, "X-Status:", static_cast<int>(item.status));
    if (item.mark != MarkOfStatus(item.status)) NumberLine(out, "X-Mark:", static_cast<int>(item.mark));
    NumberLine(out, "X-Download:", item.complete ? 1 : 0);
    if (mode != kSaveWithBody || !item.Body || item.Body->empty()) {
        out.Put("\r\n");
    } else if (const auto utf8 = item.Body->Utf8(); utf8 && CodePage::Local().IsUtf8()) {
        PutBody(out, *utf8);
    } else {
        const std::u16string wide = item.Body->Wide();
        PutBody(out, std::u16string_view(wide));
    }
    out.Put("\r\n.\r\n");
}

void BoxText(TextSink& out, const MailBox& box, int mode) {
    for (std::size_t i = 0; i < box.Items.size(); ++i) {
        const MailItem* item = box.Items[i].get();
        if (item) ItemText(out, *item, mode);
    }
}

}  // namespace

void MailItemText(const MailItem& item, int mode, std::string& out) {
    TextSink sink(nullptr, &out);
    ItemText(sink, item, mode);
    // The string is complete only after this, as the last bytes are still in the buffer.
    sink.Finish();
}

std::string MailBoxText(const MailBox& box, int mode) {
    std::string out;
    TextSink sink(nullptr, &out);
    BoxText(sink, box, mode);
    sink.Finish();
    return out;
}

bool MailBoxSave(const std::filesystem::path& path, const MailBox& box, int mode) {
    if (mode == kSaveNothing) {
        // The ".bak" goes too, or the next load would bring the list back.
        ::unlink(BackupPath(path).c_str());
        ::unlink(path.c_str());
        return true;
    }
    try {
        if (!BackupMove(path)) return false;
        SafeFileStep();
        DurableWriter file;
        if (!file.Open(path, WriteOpen::Fresh)) return false;  // the old file is the ".bak" now
        TextSink sink(&file, nullptr);
        BoxText(sink, box, mode);
        if (!sink.Finish() || !file.Commit()) return false;
        SafeFileStep();
        if (!BackupEnd(path)) return false;
        SafeFileStep();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace rorur
