#include "text/quoted_printable.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
constexpr int kFormLengthShift = std::endian::native == std::endian::little ? 24 : 0;

}  // namespace

int HexDigitValue(unsigned char c) { return kHex.value[c]; }

std::string QpEncode(std::string_view src, int limit) {
    // The output grows a slice of input at a time: by three characters a byte,
    // at most one "=\r\n" per ceil(limit / 3) bytes, and one byte of room for
    // the four-byte store of the last escape.
    constexpr std::size_t kSlice = 16 * 1024;
    const std::size_t perBreak = limit > 0 ? static_cast<std::size_t>((limit + 2) / 3) : 0;
    const int breakAt = limit > 0 ? limit : std::numeric_limits<int>::max();
    std::string out;
    out.reserve(src.size() + src.size() / 2);
    std::size_t written = 0;
    int column = 0;
    for (std::size_t at = 0; at < src.size(); at += kSlice) {
        const std::string_view slice = src.substr(at, kSlice);
        out.resize(written + 3 * slice.size() + (perBreak ? 3 * (slice.size() / perBreak + 1) : 0) + 1);
        char* const base = out.data() + written;
        char* o = base;
        for (const char ch : slice) {
            const auto c = static_cast<unsigned char>(ch);
            const uint32_t form = kForms.form[c];
            std::memcpy(o, &form, sizeof form);
            const int length = static_cast<int>((form >> kFormLengthShift) & 0xFF);
            o += length;
            column += length;
            if (c != '\r' && c != '\n' && column < breakAt) [[likely]]
                continue;
            if (c == '\r') continue;  // no break between CR and what follows
            if (c != '\n') {
                std::memcpy(o, "=\r\n", 3);
                o += 3;
            }
            column = 0;
        }
        written += static_cast<std::size_t>(o - base);
    }
    out.resize(written);
    return out;
}

namespace {

// Decodes the escape at p[0] == '=': "=" LF, or "=" and two more characters.
inline void DecodeEscape(const char*& p, char*& o) {
    const unsigned char c1 = static_cast<unsigned char>(p[1]);
    if (c1 == '\n') {
        p += 2;
        return;
    }
    const unsigned char c2 = static_cast<unsigned char>(p[2]);
    if (c1 == '\r' && c2 == '\n') {
        p += 3;
    } else {
        *o++ = static_cast<char>((kHex.value[c1] * 16 + kHex.value[c2]) & 0xFF);
        p += 3;
    }
}

// Bit i is set when p[i] is '=', for the sixteen bytes from p.
inline uint32_t EqualsMask16(const char* p) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('='))));
#else
    uint32_t m = 0;
    for (int i = 0; i < 16; ++i) m |= static_cast<uint32_t>(p[i] == '=') << i;
    return m;
#endif
}

// Decodes from p until fewer than 18 bytes are left before `end`, writing at
// o. Sixteen bytes at a time are copied ahead up to the next '='. The output
// never runs ahead of the input, so with 18 bytes left every copy stays inside
// the buffers and an escape found among the sixteen is whole.
inline void DecodeBulk(const char*& p, const char* end, char*& o) {
    while (end - p >= 18) {
        std::memcpy(o, p, 16);
        const uint32_t escapes = EqualsMask16(p);
        if (escapes == 0) {
            p += 16;
            o += 16;
            continue;
        }
        const int k = __builtin_ctz(escapes);
        p += k;
        o += k;
        DecodeEscape(p, o);
    }
}

// The last bytes, where an escape may be cut by the end of the text.
inline void DecodeTail(const char*& p, const char* end, char*& o) {
    while (p != end) {
        if (*p != '=') {
            *o++ = *p++;
        } else if (end - p >= 3 || (end - p == 2 && p[1] == '\n')) {
            DecodeEscape(p, o);
        } else {
            break;  // an escape cut by the end of the text
        }
    }
}

}  // namespace

void QpDecodeAppend(std::string_view src, std::string& out) {
    // The output grows a slice at a time, so that the zeros of each resize are
    // still in the cache when the decoded bytes overwrite them.
    constexpr std::size_t kSlice = 64 * 1024;
    out.reserve(out.size() + src.size());
    const char* p = src.data();
    const char* const end = p + src.size();
    std::size_t written = out.size();
    for (;;) {
        const std::size_t slice = std::min<std::size_t>(static_cast<std::size_t>(end - p), kSlice);
        out.resize(written + slice);
        char* const base = out.data() + written;
        char* o = base;
        const char* const sliceEnd = p + slice;
        DecodeBulk(p, sliceEnd, o);
        const bool last = sliceEnd == end;
        if (last) DecodeTail(p, end, o);
        written += static_cast<std::size_t>(o - base);
        if (last) break;
    }
    out.resize(written);
}

std::string QpDecode(std::string_view src) {
    std::string out;
    QpDecodeAppend(src, out);
    return out;
}

}  // namespace rorur
