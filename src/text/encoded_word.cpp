#include "text/encoded_word.h"

#include <cstring>

#include "text/base64.h"
#include "text/charset.h"
#include "text/codepage.h"
#include "text/quoted_printable.h"
#include "text/shown_text.h"

namespace rorur {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool AllSpace(std::string_view s) {
    for (char c : s)
        if (!IsSpace(c)) return false;
    return true;
}

bool HasRawJis(std::string_view s) {
    return s.find("\x1b$B") != std::string_view::npos || s.find("\x1b$@") != std::string_view::npos;
}

// Appends decoded word bytes, dropping CR and LF; the trail byte of a
// two-byte character goes with its lead byte unexamined.
void AppendWordBytes(std::string_view bytes, std::string& out) {
    if (std::memchr(bytes.data(), '\r', bytes.size()) == nullptr &&
        std::memchr(bytes.data(), '\n', bytes.size()) == nullptr) {
        out += bytes;
        return;
    }
    const CodePage& local = CodePage::Local();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (local.IsLeadByte(static_cast<unsigned char>(c)) && i + 1 < bytes.size()) {
            out += c;
            out += bytes[++i];
        } else if (c != '\r' && c != '\n') {
            out += c;
        }
    }
}

struct EncodedWord {
    std::string_view Charset;
    char Encoding = 0;
    std::string_view Text;
    std::size_t End = 0;  // index after "?="
};

// The encoded word at `pos` ("=?" there); false when a delimiter is missing.
bool EncodedWordParse(std::string_view src, std::size_t pos, EncodedWord& word) {
    const std::size_t q1 = src.find('?', pos + 2);
    if (q1 == std::string_view::npos) return false;
    const std::size_t q2 = src.find('?', q1 + 1);
    if (q2 == std::string_view::npos) return false;
    const std::size_t end = src.find("?=", q2 + 1);
    if (end == std::string_view::npos) return false;
    word.Charset = src.substr(pos + 2, q1 - pos - 2);
    word.Encoding = q2 > q1 + 1 ? src[q1 + 1] : 0;
    word.Text = src.substr(q2 + 1, end - q2 - 1);
    word.End = end + 2;
    return true;
}

// Appends the decoded bytes of an encoded word (still in its charset).
void EncodedWordBytes(const EncodedWord& word, std::string& bytes) {
    if (word.Encoding == 'B' || word.Encoding == 'b') {
        Base64DecodeAppend(word.Text, bytes);
    } else if (word.Encoding == 'Q' || word.Encoding == 'q') {
        std::string spaced(word.Text);
        for (char& c : spaced)
            if (c == '_') c = ' ';
        QpDecodeAppend(spaced, bytes);
    } else {
        bytes += word.Text;
    }
}

bool SameCharset(std::string_view a, std::string_view b) {
    a = CharsetToken(a);
    b = CharsetToken(b);
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// The bytes of adjacent encoded words in one charset, converted together:
// senders split a multibyte character (or a quoted-printable sequence) across
// two words, and each half alone is no character.
class WordRun {
public:
    bool Continues(const EncodedWord& word) const { return !bytes_.empty() && SameCharset(charset_, word.Charset); }
    void Add(const EncodedWord& word) {
        if (bytes_.empty()) charset_ = word.Charset;
        EncodedWordBytes(word, bytes_);
    }
    void Flush(std::string& out) {
        if (bytes_.empty()) return;
        converted_.clear();
        if (!CharsetDecodeAppend(bytes_, charset_, converted_)) UnlabelledDecodeAppend(bytes_, converted_);
        AppendWordBytes(converted_, out);
        bytes_.clear();
    }

private:
    std::string_view charset_;
    std::string bytes_, converted_;
};

void AppendRaw(std::string_view raw, bool rawJis, std::string& out) {
    if (raw.empty()) return;
    if (!rawJis || !CharsetDecodeAppend(raw, "ISO-2022-JP", out)) UnlabelledDecodeAppend(raw, out);
}

}  // namespace

namespace {

// Characters that a display name cannot hold unquoted (RFC 5322 specials;
// the period, which names often hold and readers accept, is left out).
bool NeedsQuotes(std::string_view phrase) { return phrase.find_first_of("()<>[]:;@\\,\"") != std::string_view::npos; }

// Appends a decoded display name, quoted when it holds a special, so that the
// address list it stands in still reads as the sender wrote it.
void AppendPhrase(std::string_view phrase, std::string& out) {
    if (!NeedsQuotes(phrase)) {
        out += phrase;
        return;
    }
    out += '"';
    for (char c : phrase) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

// True when raw address text leaves a quoted string open.
bool TogglesQuote(std::string_view raw, bool quoted) {
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && quoted) ++i;
        else if (raw[i] == '"') quoted = !quoted;
    }
    return quoted;
}

std::string Decode(std::string_view src, bool addressMode) {
    std::string out;
    out.reserve(src.size());
    std::string phrase;
    WordRun run;
    const bool rawJis = HasRawJis(src);
    bool afterWord = false;
    bool quoted = false;       // inside a quoted string of the raw text (address mode)
    std::size_t rawStart = 0;  // start of the text not yet written
    // In address mode the words of one run are decoded into `phrase` first.
    std::string& words = addressMode ? phrase : out;
    auto endPhrase = [&] {
        run.Flush(words);
        if (!addressMode || phrase.empty()) return;
        if (quoted) out += phrase;
        else AppendPhrase(phrase, out);
        phrase.clear();
    };
    std::size_t pos = src.find("=?");
    while (pos != std::string_view::npos) {
        const std::string_view raw = src.substr(rawStart, pos - rawStart);
        const bool adjacent = afterWord && AllSpace(raw);
        if (!adjacent) {
            endPhrase();
            AppendRaw(raw, rawJis, out);
            quoted = addressMode && TogglesQuote(raw, quoted);
        }
        rawStart = pos;
        EncodedWord word;
        if (EncodedWordParse(src, pos, word)) {
            if (!run.Continues(word)) run.Flush(words);
            run.Add(word);
            rawStart = word.End;
            afterWord = true;
            pos = src.find("=?", word.End);
        } else {
            afterWord = false;
            pos = src.find("=?", pos + 1);
        }
    }
    endPhrase();
    AppendRaw(src.substr(rawStart), rawJis, out);
    return out;
}

}  // namespace

// A decoded value is shown (list, view window, boxes, file names): a word
// cannot bring control or bidi characters, nor a line break, into it.
std::string HeaderDecode(std::string_view src) { return ShownTextCleanLocal(Decode(src, false), LineBreaks::Removed); }
std::string HeaderDecodeAddress(std::string_view src) {
    return ShownTextCleanLocal(Decode(src, true), LineBreaks::Removed);
}

std::u16string HeaderDecodeWide(std::string_view src) { return StrToWide(HeaderDecode(src)); }
std::u16string HeaderDecodeAddressWide(std::string_view src) { return StrToWide(HeaderDecodeAddress(src)); }

}  // namespace rorur
