/*
 * Walks JSON text once from front to back and collects the top-level members into a string map.
 * JsonFlatParse drives a Reader whose single position moves forward only, choosing by the next
 * character whether to read a string, skip a nested value or take a literal. The map's getters
 * then work on the stored text, and numbers are converted only when asked for. JsonQuote goes the
 * other way and shares nothing with the reader.
 */
#include "net/json_flat.h"

#include <cstdlib>

namespace rorur {
namespace {

// Holds a view, so the text must outlive the reader. A failed Take consumes at most the blanks
// before the character, which lets the parser try one alternative after another; a failed String
// may have moved on and left part of its text in `out`.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    void Blank() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' || text_[pos_] == '\n'))
            ++pos_;
    }
    bool Take(char c) {
        Blank();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool Peek(char c) {
        Blank();
        return pos_ < text_.size() && text_[pos_] == c;
    }
    bool AtEnd() {
        Blank();
        return pos_ >= text_.size();
    }

    bool String(std::string& out) {
        if (!Take('"')) return false;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last byte has nothing to escape, and reading on would pass the
            // end.
            if (pos_ >= text_.size()) return false;
            const char e = text_[pos_++];
            switch (e) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'u':
                if (!Unicode(out)) return false;
                break;
            default:
                // Covers the quote, the backslash and the slash, which stand for themselves; any
                // other letter is also kept without its backslash.
                out += e;
                break;
            }
        }
        return false;
    }

    // A number, true, false or null, as written.
    bool Literal(std::string& out) {
        // Only the end of the literal is looked for; its spelling is not checked. In {"a":,}
        // nothing stands before the comma, so the result is empty and the parse fails.
        Blank();
        const std::size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != '}' && text_[pos_] != ']' &&
               text_[pos_] != ' ' && text_[pos_] != '\r' && text_[pos_] != '\n' && text_[pos_] != '\t')
            ++pos_;
        out.assign(text_.substr(start, pos_ - start));
        return !out.empty();
    }

    // Skips an object or array, strings inside included.
    bool Nested() {
        // Must start at the opening bracket, or the depth would not come back to 0 at the right
        // place. For [{"a":"]"}] it goes 1, 2, then 1 and 0, as the bracket within the string is
        // not counted.
        int depth = 0;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            // Tested before the position moves on, because String expects to take the opening
            // quote itself.
            if (c == '"') {
                std::string ignored;
                if (!String(ignored)) return false;
                continue;
            }
            ++pos_;
            if (c == '{' || c == '[') ++depth;
            if (c == '}' || c == ']') {
                if (--depth == 0) return true;
            }
        }
        return false;
    }

private:
    bool Hex4(unsigned& value) {
        // Checked once up front, so the four reads below cannot pass the end.
        if (pos_ + 4 > text_.size()) return false;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            value <<= 4;
            if (c >= '0' && c <= '9') value |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') value |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') value |= static_cast<unsigned>(c - 'A' + 10);
            else return false;
        }
        return true;
    }
    bool Unicode(std::string& out) {
        unsigned cp;
        if (!Hex4(cp)) return false;
        if (cp >= 0xD800 && cp < 0xDC00 && pos_ + 6 <= text_.size() && text_[pos_] == '\\' && text_[pos_ + 1] == 'u') {
            pos_ += 2;
            unsigned low;
            if (!Hex4(low)) return false;
            if (low >= 0xDC00 && low < 0xE000) cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        // The value decides the number of UTF-8 bytes, with six bits in each byte after the first.
        // U+00E9 takes two: 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

std::optional<std::string> JsonFlat::Get(std::string_view key) const {
    const auto it = values.find(std::string(key));
    if (it == values.end()) return std::nullopt;
    return it->second;
}

std::optional<long long> JsonFlat::GetInt(std::string_view key) const {
    const auto value = Get(key);
    if (!value || value->empty()) return std::nullopt;
    char* end = nullptr;
    const long long n = std::strtoll(value->c_str(), &end, 10);
    // strtoll leaves `end` at the start when it finds no number, as with "true" or "null".
    if (end == value->c_str()) return std::nullopt;
    return n;
}

// `out` is not cleared first, and members read before an error stay in it, so its contents count
// only when the result is true. A key that occurs twice keeps its later value.
bool JsonFlatParse(std::string_view text, JsonFlat& out) {
    Reader r(text);
    if (!r.Take('{')) return false;
    if (r.Take('}')) return r.AtEnd();
    do {
        std::string key, value;
        if (!r.String(key) || !r.Take(':')) return false;
        if (r.Peek('"')) {
            if (!r.String(value)) return false;
            out.values[key] = value;
        } else if (r.Peek('{') || r.Peek('[')) {
            // The key of a skipped value is not stored, so Get answers as if it were absent.
            if (!r.Nested()) return false;
        } else {
            if (!r.Literal(value)) return false;
            out.values[key] = value;
        }
    } while (r.Take(','));
    // Anything but blanks after the closing brace fails. A comma before the brace has failed
    // already, since the loop then asks for another key.
    return r.Take('}') && r.AtEnd();
}

std::string JsonQuote(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace rorur
