#include "text/encoded_word.h"

#include <cstring>

#include "text/base64.h"
#include "text/charset.h"
#include "text/codepage.h"
#include "text/quoted_printable.h"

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

void EncodedWordDecode(const EncodedWord& word, std::string& scratch, std::string& converted,
                       std::string& out) {
    scratch.clear();
    std::string_view bytes = word.Text;
    if (word.Encoding == 'B' || word.Encoding == 'b') {
        Base64DecodeAppend(word.Text, scratch);
        bytes = scratch;
    } else if (word.Encoding == 'Q' || word.Encoding == 'q') {
        std::string spaced(word.Text);
        for (char& c : spaced)
            if (c == '_') c = ' ';
        QpDecodeAppend(spaced, scratch);
        bytes = scratch;
    }
    converted.clear();
    if (CharsetDecodeAppend(bytes, word.Charset, converted))
        AppendWordBytes(converted, out);
    else
        AppendWordBytes(bytes, out);
}

void AppendRaw(std::string_view raw, bool rawJis, std::string& out) {
    if (raw.empty()) return;
    if (!rawJis || !CharsetDecodeAppend(raw, "ISO-2022-JP", out)) out += raw;
}

}  // namespace

namespace {

// Characters that a display name cannot hold unquoted (RFC 5322 specials;
// the period, which names often hold and readers accept, is left out).
bool NeedsQuotes(std::string_view phrase) {
    return phrase.find_first_of("()<>[]:;@\\,\"") != std::string_view::npos;
}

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
    std::string scratch, converted, phrase;
    const bool rawJis = HasRawJis(src);
    bool afterWord = false;
    bool quoted = false;       // inside a quoted string of the raw text (address mode)
    std::size_t rawStart = 0;  // start of the text not yet written
    // In address mode the words of one run are decoded into `phrase` first.
    std::string& words = addressMode ? phrase : out;
    auto endPhrase = [&] {
        if (!addressMode || phrase.empty()) return;
        if (quoted) out += phrase;
        else AppendPhrase(phrase, out);
        phrase.clear();
    };
    std::size_t pos = src.find("=?");
    while (pos != std::string_view::npos) {
        const std::string_view raw = src.substr(rawStart, pos - rawStart);
        if (!(afterWord && AllSpace(raw))) {
            endPhrase();
            AppendRaw(raw, rawJis, out);
            quoted = addressMode && TogglesQuote(raw, quoted);
        }
        rawStart = pos;
        EncodedWord word;
        if (EncodedWordParse(src, pos, word)) {
            EncodedWordDecode(word, scratch, converted, words);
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

std::string HeaderDecode(std::string_view src) { return Decode(src, false); }
std::string HeaderDecodeAddress(std::string_view src) { return Decode(src, true); }

std::u16string HeaderDecodeWide(std::string_view src) { return StrToWide(HeaderDecode(src)); }
std::u16string HeaderDecodeAddressWide(std::string_view src) { return StrToWide(HeaderDecodeAddress(src)); }

}  // namespace rorur
