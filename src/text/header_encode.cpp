// Outgoing header values: runs, chunks and encoded words.
#include <array>

#include "text/base64.h"
#include "text/charset.h"
#include "text/codepage.h"
#include "text/encoded_word.h"

namespace rorur {
namespace {

constexpr std::size_t kEightBitCut = 15;
constexpr std::size_t kSevenBitCut = 800;

bool IsSpecial(char c) { return c == '"' || c == '(' || c == ')' || c == '<' || c == '>' || c == ','; }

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

void AppendCut(HeaderChunk run, const CodePage& local, std::vector<HeaderChunk>& out) {
    std::string_view rest = run.Text;
    while (true) {
        std::size_t cut = rest.size();
        if (run.EightBit) {
            std::size_t j = 0;
            while (j < rest.size() && j < kEightBitCut) j += local.CharLength(rest, j);
            cut = std::min(j, rest.size());
        } else if (rest.size() > kSevenBitCut) {
            cut = kSevenBitCut;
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

}  // namespace

std::vector<HeaderChunk> HeaderChunksMake(std::string_view text, bool addressMode) {
    const CodePage& local = CodePage::Local();
    std::vector<HeaderChunk> runs;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t end = addressMode ? AddressRunEnd(text, i, local) : WordRunEnd(text, i, local);
        const std::string_view run = text.substr(i, end - i);
        // Text that would read as an encoded word is encoded itself.
        const bool eight = HasEightBit(run) || run.find("=?") != std::string_view::npos;
        if (!runs.empty() && runs.back().EightBit == eight)
            runs.back().Text += run;
        else
            runs.push_back({std::string(run), eight});
        i = end;
    }
    std::vector<HeaderChunk> chunks;
    for (HeaderChunk& run : runs) AppendCut(std::move(run), local, chunks);
    return chunks;
}

std::u16string HeaderEncode(std::u16string_view value, bool addressMode, const MimeOptions& options) {
    const std::string text = StrToNarrow(value);
    const std::string configured = StrToNarrow(options.HeadCharset);
    std::vector<HeaderChunk> chunks = HeaderChunksMake(text, addressMode);

    // One charset for the whole value: the configured one when it holds every
    // 8-bit chunk, else UTF-8.
    std::string charset(CharsetToken(configured));
    std::vector<std::string> encoded(chunks.size());
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (!chunks[i].EightBit) continue;
        auto bytes = CharsetEncode(chunks[i].Text, charset);
        if (!bytes) {
            charset = "UTF-8";
            break;
        }
        encoded[i] = std::move(*bytes);
    }
    std::string out;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (i > 0) out += "\r\n ";
        if (!chunks[i].EightBit) {
            out += chunks[i].Text;
            continue;
        }
        std::string bytes = charset == "UTF-8" ? CharsetEncodeOrUtf8(chunks[i].Text, "UTF-8").Bytes
                                               : std::move(encoded[i]);
        if (options.HeadEncoding == ENCODING_NONE || options.HeadEncoding == ENCODING_8BIT) {
            out += bytes;
        } else if (options.HeadEncoding == ENCODING_QP) {
            out += "=?" + charset + "?Q?" + QWordEncode(bytes, addressMode) + "?=";
        } else {
            out += "=?" + charset + "?B?" + Base64Encode(bytes) + "?=";
        }
    }
    return StrToWide(out);
}

}  // namespace rorur
