#include "text/quoted_printable.h"

#include <array>
#include <bit>
#include <limits>
#include <cstdint>
#include <cstring>

namespace rorur {
namespace {

constexpr char kHexUpper[] = "0123456789ABCDEF";

struct HexTable {
    std::array<uint8_t, 256> value{};
    constexpr HexTable() {
        for (int c = '0'; c <= '9'; ++c) value[static_cast<std::size_t>(c)] = static_cast<uint8_t>(c - '0');
        for (int c = 'A'; c <= 'Z'; ++c) value[static_cast<std::size_t>(c)] = static_cast<uint8_t>(c - 'A' + 10);
        for (int c = 'a'; c <= 'z'; ++c) value[static_cast<std::size_t>(c)] = static_cast<uint8_t>(c - 'a' + 10);
    }
};
constexpr HexTable kHex;

// Bytes the encoder copies as they are.
struct PlainTable {
    std::array<bool, 256> plain{};
    constexpr PlainTable() {
        for (int c = 0x21; c <= 0x7F; ++c) plain[static_cast<std::size_t>(c)] = true;
        plain['='] = plain['?'] = plain['_'] = false;
        plain['\t'] = plain['\r'] = plain['\n'] = true;
    }
};
constexpr PlainTable kPlain;

// The encoded form of every byte: up to three characters in the low bytes
// (in memory order) and their count in the top byte.
struct FormTable {
    std::array<uint32_t, 256> form{};
    constexpr FormTable() {
        for (int c = 0; c < 256; ++c) {
            const auto uc = static_cast<std::size_t>(c);
            const char chars[3] = {kPlain.plain[uc] ? static_cast<char>(c) : '=', kHexUpper[c >> 4], kHexUpper[c & 15]};
            const uint32_t length = kPlain.plain[uc] ? 1 : 3;
            uint32_t packed = 0;
            for (uint32_t i = 0; i < 3; ++i) {
                const uint32_t byte = static_cast<unsigned char>(chars[i]);
                packed |= std::endian::native == std::endian::little ? byte << (8 * i) : byte << (24 - 8 * i);
            }
            form[uc] = std::endian::native == std::endian::little ? packed | (length << 24) : packed | length;
        }
    }
};
constexpr FormTable kForms;

}  // namespace

int HexDigitValue(unsigned char c) { return kHex.value[c]; }

std::string QpEncode(std::string_view src, int limit) {
    const std::size_t n = src.size();
    const int breakAt = limit > 0 ? limit : std::numeric_limits<int>::max();
    std::string out;
    // Three characters a byte, at most one "=\r\n" per ceil(limit / 3) bytes, and
    // one byte of room for the four-byte store of the last escape.
    out.resize(3 * n + (limit > 0 ? 3 * (n / static_cast<std::size_t>((limit + 2) / 3) + 1) : 0) + 1);
    char* const begin = out.data();
    char* o = begin;
    int column = 0;
    for (const char ch : src) {
        const auto c = static_cast<unsigned char>(ch);
        const uint32_t form = kForms.form[c];
        std::memcpy(o, &form, sizeof form);
        const int length = static_cast<int>(form >> 24);
        o += length;
        column += length;
        if (c != '\r' && c != '\n' && column < breakAt) [[likely]]
            continue;
        if (c == '\r') continue;
        if (c == '\n') {
            column = 0;
        } else {
            std::memcpy(o, "=\r\n", 3);
            o += 3;
            column = 0;
        }
    }
    out.resize(static_cast<std::size_t>(o - begin));
    return out;
}

namespace {

// Decodes the escape at p[0] == '=' with two characters after it.
inline void DecodeEscape(const char*& p, char*& o) {
    const unsigned char c1 = static_cast<unsigned char>(p[1]);
    const unsigned char c2 = static_cast<unsigned char>(p[2]);
    if (c1 == '\n') {
        p += 2;
    } else if (c1 == '\r' && c2 == '\n') {
        p += 3;
    } else {
        *o++ = static_cast<char>((kHex.value[c1] * 16 + kHex.value[c2]) & 0xFF);
        p += 3;
    }
}

// The index of the first '=' among eight bytes, or 8 when there is none.
inline unsigned FirstEquals(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    const uint64_t x = w ^ 0x3D3D3D3D3D3D3D3DULL;
    // The lowest flagged byte is exactly the lowest zero byte of x.
    const uint64_t m = (x - 0x0101010101010101ULL) & ~x & 0x8080808080808080ULL;
    if (m == 0) return 8;
    if constexpr (std::endian::native == std::endian::little) return static_cast<unsigned>(__builtin_ctzll(m)) >> 3;
    else return static_cast<unsigned>(__builtin_clzll(m)) >> 3;
}

}  // namespace

void QpDecodeAppend(std::string_view src, std::string& out) {
    const std::size_t start = out.size();
    out.resize(start + src.size());
    char* const begin = out.data() + start;
    char* o = begin;
    const char* p = src.data();
    const char* const end = p + src.size();
    // Eight bytes at a time are copied ahead; the output never runs ahead of the
    // input, so the store stays inside the buffer. Ten bytes left keep an escape
    // found among the eight whole.
    while (end - p >= 10) {
        std::memcpy(o, p, 8);
        const unsigned k = FirstEquals(p);
        p += k;
        o += k;
        if (k < 8) DecodeEscape(p, o);
    }
    while (p != end) {
        if (*p != '=') {
            *o++ = *p++;
        } else if (end - p >= 3 || (end - p == 2 && p[1] == '\n')) {
            DecodeEscape(p, o);
        } else {
            break;  // an escape cut by the end of the text
        }
    }
    out.resize(start + static_cast<std::size_t>(o - begin));
}

std::string QpDecode(std::string_view src) {
    std::string out;
    QpDecodeAppend(src, out);
    return out;
}

}  // namespace rorur
