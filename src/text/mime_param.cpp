/*
 * Finds parameters in MIME header values and reads and writes file names in the extended RFC 2231
 * form. ParamFind walks from one parameter to the next with NextParam and leaves the value to
 * ParamValueAt, for narrow and wide text alike. Rfc2231ParamDecode makes the same walk but
 * collects numbered sections in a map, joins their bytes and converts the charset once at the end.
 * FilenameParamEncode goes the other way, writing a plain quoted name when it can and numbered
 * sections otherwise.
 */
#include "text/mime_param.h"

#include <map>

#include "text/charset.h"
#include "text/codepage.h"
#include "text/quoted_printable.h"
#include "text/url_escape.h"

namespace rorur {
namespace {

template <class Char>
Char LowerAscii(Char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<Char>(c + 32) : c;
}

template <class Char>
bool StartsNoCase(std::basic_string_view<Char> text, std::basic_string_view<Char> prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (LowerAscii(text[i]) != LowerAscii(prefix[i])) return false;
    return true;
}

// CR and LF count as blanks, so a header value that is still folded over several lines can be
// searched.
template <class Char>
std::size_t SkipBlanks(std::basic_string_view<Char> s, std::size_t i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
    return i;
}

// Index after the ';' that ends the parameter at `i` (quoted strings skipped),
// or the end.
template <class Char>
std::size_t NextParam(std::basic_string_view<Char> s, std::size_t i) {
    // For a="x;y"; b=1 the first ';' is inside quotes, so the result is the index after the second
    // one. A quote that is never closed makes the parameter run to the end.
    bool quoted = false;
    for (; i < s.size(); ++i) {
        if (quoted && s[i] == '\\') {
            // Steps over the escaped character, so that \" does not close the string. This may
            // carry i past the end, which is why the function returns s.size() and not i.
            ++i;
        } else if (s[i] == '"') {
            quoted = !quoted;
        } else if (s[i] == ';' && !quoted) {
            return i + 1;
        }
    }
    return s.size();
}

template <class Char>
std::basic_string<Char> ParamValueAt(std::basic_string_view<Char> s, std::size_t i) {
    i = SkipBlanks(s, i);
    if (i < s.size() && s[i] == '=') ++i;
    i = SkipBlanks(s, i);
    std::basic_string<Char> value;
    if (i < s.size() && s[i] == '"') {
        for (++i; i < s.size() && s[i] != '"'; ++i) {
            // A backslash is dropped and the next character taken literally, so "a\"b" gives a"b.
            // A backslash that is the last character of the text is kept.
            if (s[i] == '\\' && i + 1 < s.size()) ++i;
            value += s[i];
        }
        return value;
    }
    std::size_t end = i;
    while (end < s.size() && s[end] != ';' && s[end] != '"') ++end;
    std::size_t last = end;
    while (last > i && (s[last - 1] == ' ' || s[last - 1] == '\t')) --last;
    return std::basic_string<Char>(s.substr(i, last - i));
}

template <class Char>
std::optional<std::basic_string<Char>> ParamFind(std::basic_string_view<Char> s, std::basic_string_view<Char> name) {
    std::size_t i = SkipBlanks(s, 0);
    while (i < s.size()) {
        // Names are compared only where a parameter starts, so a search for "name" does not hit
        // the tail of "filename=".
        if (StartsNoCase(s.substr(i), name)) {
            // The whole name: "name" does not take the value of "names" or "name*".
            const std::size_t after = SkipBlanks(s, i + name.size());
            if (after < s.size() && s[after] == '=') return ParamValueAt(s, after);
        }
        // NextParam returns a later index or the end, so the loop always finishes.
        i = SkipBlanks(s, NextParam(s, i));
    }
    return std::nullopt;
}

// %XX decoding of an RFC 2231 value; '%' without two hex digits and '+' stand
// for themselves.
std::string PercentDecode(std::string_view s) {
    auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); };
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Both digits must lie inside the text: "%41" gives "A", while "100%" and a final "%4" are
        // copied unchanged.
        if (s[i] == '%' && i + 2 < s.size() + 0 && hex(s[i + 1]) && hex(s[i + 2])) {
            out += static_cast<char>(HexDigitValue(static_cast<unsigned char>(s[i + 1])) * 16 +
                                     HexDigitValue(static_cast<unsigned char>(s[i + 2])));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::u16string DecodedToWide(std::string_view bytes, std::string_view charset) {
    // When CharsetDecode gives nothing, the bytes are widened as they are, so a name is still
    // returned.
    if (auto local = CharsetDecode(bytes, charset)) return StrToWide(*local);
    return StrToWide(bytes);
}

// One piece of a split value, still %XX-encoded if Extended is set; decoding waits until the
// pieces are joined.
struct Section {
    std::string Value;
    bool Extended = false;
};

// Checked after each digit, which also keeps the running number from overflowing on a long row of
// digits.
constexpr unsigned kMaxSection = 999;

// Reads one "name*..." parameter at `p` (just after "name*") into `sections`.
void SectionRead(std::string_view p, std::map<unsigned, Section>& sections) {
    std::size_t i = 0;
    unsigned number = 0;
    while (i < p.size() && p[i] >= '0' && p[i] <= '9') {
        number = number * 10 + static_cast<unsigned>(p[i] - '0');
        if (number > kMaxSection) return;
        ++i;
    }
    const bool numbered = i > 0;
    // After "name*", the rest "0*=utf-8''a" is section 0 and extended, "1=b" is section 1 and
    // literal, and "=utf-8''a" has no number and is taken as an extended section 0.
    bool extended = !numbered;
    if (numbered && i < p.size() && p[i] == '*') extended = true;
    while (i < p.size() && (p[i] == '"' || p[i] == '*' || p[i] == '=')) ++i;
    std::size_t end = i;
    while (end < p.size() && p[end] != '"' && p[end] != ';') ++end;
    std::size_t last = end;
    // Trailing blanks are cut only from an unquoted value; before a closing quote they belong to
    // the value.
    if (end == p.size() || p[end] == ';')
        while (last > i && (p[last - 1] == ' ' || p[last - 1] == '\t')) --last;
    // A repeated number replaces the earlier section, and "name*=" shares key 0 with "name*0=".
    sections[number] = {std::string(p.substr(i, last - i)), extended};
}

}  // namespace

std::optional<std::string> ParamGet(std::string_view value, std::string_view name) { return ParamFind(value, name); }

std::optional<std::u16string> ParamGet(std::u16string_view value, std::u16string_view name) {
    return ParamFind(value, name);
}

std::optional<std::u16string> ParamGetDecoded(std::u16string_view value, std::u16string_view name) {
    auto raw = ParamFind(value, name);
    if (!raw) return std::nullopt;
    // Decodes encoded words inside the parameter value, a form many senders use for file names.
    return HeaderDecodeWide(StrToNarrow(*raw));
}

std::optional<std::u16string> Rfc2231ParamDecode(std::u16string_view value, std::string_view name) {
    const std::string s = StrToNarrow(value);
    const std::string marker = std::string(name) + "*";
    // The map sorts by section number, so filename*1=b; filename*0=a still gives "ab".
    std::map<unsigned, Section> sections;
    std::string_view sv = s;
    for (std::size_t i = SkipBlanks(sv, 0); i < sv.size(); i = SkipBlanks(sv, NextParam(sv, i)))
        if (StartsNoCase(sv.substr(i), std::string_view(marker))) SectionRead(sv.substr(i + marker.size()), sections);
    if (sections.empty()) return std::nullopt;
    std::string charset, bytes;
    for (auto& [number, section] : sections) {
        std::string_view data = section.Value;
        // Only the first section carries the charset'language' prefix. In utf-8'en'a%20b the
        // quotes are at 5 and 8: the charset is the first 5 characters and the data starts at 9.
        // Without two quotes the data stays whole and the charset empty.
        if (number == 0 && section.Extended) {
            const std::size_t q1 = data.find('\'');
            const std::size_t q2 = q1 == std::string_view::npos ? q1 : data.find('\'', q1 + 1);
            if (q2 != std::string_view::npos) {
                charset = data.substr(0, q1);
                data.remove_prefix(q2 + 1);
            }
        }
        bytes += section.Extended ? PercentDecode(data) : std::string(data);
    }
    // Converted only after joining, because a multi-byte character may be split between two
    // sections.
    return DecodedToWide(bytes, charset);
}

std::optional<std::u16string> FilenameParamDecode(std::u16string_view disposition) {
    return Rfc2231ParamDecode(disposition, "filename");
}

std::u16string FilenameParamEncode(std::u16string_view fileName, const MimeOptions& options) {
    const std::string name = StrToNarrow(fileName);
    // Plain: ASCII that a quoted string can hold as it is. The folds of a
    // name already made of encoded words (FILENAME_ENCODED_WORD) may stay.
    bool plain = true;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // Skips a whole CR LF SP fold; the loop's own increment supplies the third step. A CR or
        // LF outside such a fold is a control character and rules out the plain form.
        if (name.compare(i, 3, "\r\n ") == 0) i += 2;
        else if (c >= 0x80 || c < 0x20 || c == '"' || c == '\\' || c == 0x7F) plain = false;
    }
    if (plain) return StrToWide("\r\n filename=\"" + name + "\"");

    std::vector<HeaderChunk> chunks = HeaderChunksMake(name, false);
    const std::string configured(CharsetToken(StrToNarrow(options.HeadCharset)));
    std::string charset = configured;
    std::vector<std::string> encoded;
    for (const HeaderChunk& chunk : chunks) {
        auto bytes = CharsetEncode(chunk.Text, configured);
        if (!bytes) {
            // One chunk that does not fit moves the whole name to UTF-8, since the charset is
            // named once, in section 0, and holds for all sections.
            charset = "UTF-8";
            break;
        }
        encoded.push_back(std::move(*bytes));
    }
    if (charset != configured) {
        // Chunks already converted to the configured charset are discarded and redone, so that two
        // charsets are never mixed in one name.
        encoded.clear();
        for (const HeaderChunk& chunk : chunks) encoded.push_back(CharsetEncodeOrUtf8(chunk.Text, "UTF-8").Bytes);
    }
    std::string out;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        out += "\r\n filename*" + std::to_string(i) + "*=";
        if (i == 0) out += charset + "''";
        out += UrlEncode(encoded[i]);
        // Sections are separated by ';' with none after the last: filename*0*=UTF-8''...; and then
        // filename*1*=... on the next line.
        if (i + 1 < encoded.size()) out += ';';
    }
    return StrToWide(out);
}

}  // namespace rorur
