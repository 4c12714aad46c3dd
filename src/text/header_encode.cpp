// Outgoing header values: runs, chunks and encoded words.
#include "text/base64.h"
#include "text/charset.h"
#include "text/codepage.h"
#include "text/encoded_word.h"

namespace rorur {
namespace {

constexpr std::size_t kEightBitCut = 15;
constexpr std::size_t kSevenBitCut = 800;
// RFC 2047: an encoded word is at most 75 characters long.
constexpr std::size_t kEncodedWordMax = 75;

bool IsSpecial(char c) { return c == '"' || c == '(' || c == ')' || c == '<' || c == '>' || c == ','; }
// Specials beside which white space in an address means nothing.
bool IsAddressDelimiter(char c) { return c == '(' || c == ')' || c == '<' || c == '>' || c == ','; }
// Characters a word of a display name cannot hold unquoted.
bool IsPhraseSpecial(char c) { return std::string_view("()<>[]:;@\\,.\"").find(c) != std::string_view::npos; }

// End of the run that starts at `i` in address mode. A quoted string (a
// backslash hides the next byte), a single special, or the text up to the
// next special. A comma also ends a run, so that an address before a comma
// never ends up inside an encoded word with the display name after it.
std::size_t AddressRunEnd(std::string_view s, std::size_t i, const CodePage& local) {
    if (s[i] == '"') {
        std::size_t j = i + 1;
        while (j < s.size() && s[j] != '"') j += (s[j] == '\\') ? 2 : local.CharLength(s, j);
        return std::min(s.size(), j + 1);
    }
    if (IsSpecial(s[i])) return i + 1;
    std::size_t j = i;
    while (j < s.size() && !IsSpecial(s[j])) j += (s[j] == '\\') ? 2 : local.CharLength(s, j);
    return std::min(s.size(), j);
}

// The text of a quoted string without its quotes and backslashes.
std::string QuotedContent(std::string_view quoted, const CodePage& local) {
    std::string out;
    std::size_t i = 1;
    const std::size_t end = quoted.size() > 1 && quoted.back() == '"' ? quoted.size() - 1 : quoted.size();
    while (i < end) {
        if (quoted[i] == '\\' && i + 1 < end) ++i;
        const std::size_t n = std::min(local.CharLength(quoted, i), end - i);
        out.append(quoted.substr(i, n));
        i += n;
    }
    return out;
}

// A word and the spaces after it.
std::size_t WordRunEnd(std::string_view s, std::size_t i, const CodePage& local) {
    std::size_t j = i;
    while (j < s.size() && s[j] != ' ') j += local.CharLength(s, j);
    while (j < s.size() && s[j] == ' ') ++j;
    return std::min(s.size(), j);
}

bool HasEightBit(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return true;
    return false;
}

// Text that must go into an encoded word: 8-bit, or readable as one itself.
bool NeedsWord(std::string_view s) { return HasEightBit(s) || s.find("=?") != std::string_view::npos; }

void AppendRun(std::vector<HeaderChunk>& runs, std::string_view text, bool eightBit) {
    if (text.empty()) return;
    if (!runs.empty() && runs.back().EightBit == eightBit) runs.back().Text += text;
    else runs.push_back({std::string(text), eightBit});
}

// The runs of a value, neighbours of the same kind merged. An encoded word
// may not stand inside a quoted string: an 8-bit quoted display name is
// carried as its text without the quotes.
std::vector<HeaderChunk> RunsMake(std::string_view text, bool addressMode, const CodePage& local) {
    std::vector<HeaderChunk> runs;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t end = addressMode ? AddressRunEnd(text, i, local) : WordRunEnd(text, i, local);
        const std::string_view run = text.substr(i, end - i);
        const bool eight = NeedsWord(run);
        if (eight && addressMode && run.front() == '"') AppendRun(runs, QuotedContent(run, local), true);
        else AppendRun(runs, run, eight);
        i = end;
    }
    return runs;
}

void AppendCut(HeaderChunk run, const CodePage& local, std::vector<HeaderChunk>& out) {
    std::string_view rest = run.Text;
    while (true) {
        std::size_t cut = rest.size();
        if (run.EightBit) {
            std::size_t j = 0;
            while (j < rest.size() && j < kEightBitCut) j += local.CharLength(rest, j);
            // Spaces alone are not left over for a word of their own.
            if (rest.find_first_not_of(' ', j) == std::string_view::npos) j = rest.size();
            cut = std::min(j, rest.size());
        } else if (rest.size() > kSevenBitCut) {
            // Cut after a space, so that the fold can stand for it.
            const std::size_t space = rest.rfind(' ', kSevenBitCut - 1);
            cut = space == std::string_view::npos || space == 0 ? kSevenBitCut : space + 1;
        }
        out.push_back({std::string(rest.substr(0, cut)), run.EightBit});
        if (cut >= rest.size()) return;
        rest.remove_prefix(cut);
    }
}

// Q encoding of an encoded word. In address headers only the characters a
// phrase may hold stay as they are (RFC 2047, 5 (3)).
std::string QWordEncode(std::string_view bytes, bool addressMode) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (unsigned char c : bytes) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool plain = addressMode ? (alnum || c == '!' || c == '*' || c == '+' || c == '-' || c == '/')
                                       : (c >= 0x21 && c < 0x7F && c != '=' && c != '?' && c != '_');
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '=';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// How the 8-bit chunks of one value are written.
struct WordWriter {
    std::string Charset;
    int Encoding = ENCODING_QP;
    bool AddressMode = false;

    bool Words() const { return Encoding != ENCODING_NONE && Encoding != ENCODING_8BIT; }
    std::string Bytes(std::string_view local) const {
        if (auto bytes = CharsetEncode(local, Charset)) return std::move(*bytes);
        return CharsetEncodeOrUtf8(local, "UTF-8").Bytes;
    }
    std::string Write(std::string_view local) const {
        const std::string bytes = Bytes(local);
        if (!Words()) return bytes;
        if (Encoding == ENCODING_QP) return "=?" + Charset + "?Q?" + QWordEncode(bytes, AddressMode) + "?=";
        return "=?" + Charset + "?B?" + Base64Encode(bytes) + "?=";
    }
};

// One charset for the whole value: the configured one when it holds every
// 8-bit run, else UTF-8.
std::string ValueCharset(const std::vector<HeaderChunk>& runs, std::string_view configured) {
    for (const HeaderChunk& run : runs)
        if (run.EightBit && !CharsetEncode(run.Text, configured)) return "UTF-8";
    return std::string(configured);
}

// A display name's 8-bit run split into the words that need encoding and the
// plain words between them, which stay readable as they are. A name that
// holds a special (a comma, a quote) is encoded whole, so that a reader can
// quote it whole again.
void PhraseSplit(HeaderChunk run, const CodePage& local, std::vector<HeaderChunk>& out) {
    for (char c : run.Text) {
        if (IsPhraseSpecial(c)) {
            out.push_back(std::move(run));
            return;
        }
    }
    for (std::size_t i = 0; i < run.Text.size();) {
        const std::size_t end = WordRunEnd(run.Text, i, local);
        const std::string_view word = std::string_view(run.Text).substr(i, end - i);
        AppendRun(out, word, NeedsWord(word));
        i = end;
    }
}

// Cuts an 8-bit piece of a display name into encoded words as long as RFC 2047
// allows, after a space where one is near: readers that take each encoded
// word of a name as a word of its own then still read the name as typed.
void AppendWordsCut(std::string_view rest, const WordWriter& writer, const CodePage& local,
                    std::vector<HeaderChunk>& out) {
    while (!rest.empty()) {
        std::size_t cut = 0, afterSpace = 0;
        while (cut < rest.size()) {
            const std::size_t next = std::min(rest.size(), cut + local.CharLength(rest, cut));
            if (cut > 0 && writer.Write(rest.substr(0, next)).size() > kEncodedWordMax) break;
            cut = next;
            if (rest[cut - 1] == ' ') afterSpace = cut;
        }
        if (cut < rest.size() && afterSpace > 0) cut = afterSpace;
        out.push_back({std::string(rest.substr(0, cut)), true});
        rest.remove_prefix(cut);
    }
}

// Where the chunks are joined by a fold (CR LF SP), and which spaces the fold
// stands for. Readers remove the fold's blank only between two encoded words;
// anywhere else it reads as a space, so a fold is placed only where the text
// has a space to give up for it (taken off the chunk before or after), or, in
// an address, next to a special where white space means nothing. Elsewhere
// the chunks are joined as they are.
std::vector<bool> FoldsPlace(std::vector<HeaderChunk>& chunks, bool words, bool addressMode) {
    std::vector<bool> folds(chunks.size(), false);
    for (std::size_t i = 0; i + 1 < chunks.size(); ++i) {
        std::string& left = chunks[i].Text;
        std::string& right = chunks[i + 1].Text;
        if (words && chunks[i].EightBit && chunks[i + 1].EightBit) {
            folds[i] = true;
        } else if (!left.empty() && left.back() == ' ') {
            left.pop_back();
            folds[i] = !left.empty() || i > 0;
        } else if (!right.empty() && right.front() == ' ') {
            right.erase(0, 1);
            folds[i] = true;
        } else {
            folds[i] = addressMode && !left.empty() && !right.empty() &&
                       (IsAddressDelimiter(left.back()) || IsAddressDelimiter(right.front()));
        }
    }
    return folds;
}

}  // namespace

std::vector<HeaderChunk> HeaderChunksMake(std::string_view text, bool addressMode) {
    const CodePage& local = CodePage::Local();
    std::vector<HeaderChunk> chunks;
    for (HeaderChunk& run : RunsMake(text, addressMode, local)) AppendCut(std::move(run), local, chunks);
    return chunks;
}

std::u16string HeaderEncode(std::u16string_view value, bool addressMode, const MimeOptions& options) {
    const CodePage& local = CodePage::Local();
    const std::string text = StrToNarrow(value);
    std::vector<HeaderChunk> runs = RunsMake(text, addressMode, local);
    WordWriter writer;
    writer.Charset = ValueCharset(runs, CharsetToken(StrToNarrow(options.HeadCharset)));
    writer.Encoding = options.HeadEncoding;
    writer.AddressMode = addressMode;

    std::vector<HeaderChunk> chunks;
    for (HeaderChunk& run : runs) {
        if (!(addressMode && run.EightBit && writer.Words())) {
            AppendCut(std::move(run), local, chunks);
            continue;
        }
        std::vector<HeaderChunk> phrase;
        PhraseSplit(std::move(run), local, phrase);
        for (HeaderChunk& piece : phrase) {
            if (piece.EightBit) AppendWordsCut(piece.Text, writer, local, chunks);
            else AppendCut(std::move(piece), local, chunks);
        }
    }
    const std::vector<bool> folds = FoldsPlace(chunks, writer.Words(), addressMode);
    std::string out;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (i > 0 && folds[i - 1]) out += "\r\n ";
        out += chunks[i].EightBit ? writer.Write(chunks[i].Text) : chunks[i].Text;
    }
    return StrToWide(out);
}

}  // namespace rorur
