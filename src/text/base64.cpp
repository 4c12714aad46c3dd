#include "text/base64.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "text/codepage.h"

namespace rorur {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters for every 12-bit value, first character in the low byte.
struct PairTable {
    std::array<uint16_t, 4096> pairs{};
    constexpr PairTable() {
        for (int v = 0; v < 4096; ++v) {
            const auto hi = static_cast<unsigned char>(kAlphabet[v >> 6]);
            const auto lo = static_cast<unsigned char>(kAlphabet[v & 63]);
            pairs[static_cast<std::size_t>(v)] = static_cast<uint16_t>(hi | (lo << 8));
        }
    }
};
constexpr PairTable kPairs;

inline void PutPair(char* o, uint32_t v) {
    const uint16_t p = kPairs.pairs[v];
    o[0] = static_cast<char>(p & 0xFF);
    o[1] = static_cast<char>(p >> 8);
}

// Decoder tables: the value of a character already shifted to its place in a
// group of four, so a group is four lookups and three ORs. Whitespace and '='
// carry kSpecial, which sends the group to the careful path. Characters outside
// the alphabet have the value 0, as 'A' has.
constexpr uint32_t kSpecial = 1u << 31;

constexpr bool IsSkipped(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

struct DecodeTables {
    std::array<uint8_t, 256> value{};
    std::array<std::array<uint32_t, 256>, 4> shifted{};
    constexpr DecodeTables() {
        for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<uint8_t>(i);
        for (int pos = 0; pos < 4; ++pos) {
            for (int c = 0; c < 256; ++c) {
                const auto uc = static_cast<unsigned char>(c);
                uint32_t v = static_cast<uint32_t>(value[uc]) << (18 - 6 * pos);
                if (IsSkipped(uc) || uc == '=') v |= kSpecial;
                shifted[static_cast<std::size_t>(pos)][uc] = v;
            }
        }
    }
};
constexpr DecodeTables kDecode;

inline void PutTriple(char* o, uint32_t group) {
    o[0] = static_cast<char>((group >> 16) & 0xFF);
    o[1] = static_cast<char>((group >> 8) & 0xFF);
    o[2] = static_cast<char>(group & 0xFF);
}

// The output grows a slice at a time, so that the zeros of each resize are
// still in the cache when the encoded or decoded bytes overwrite them.
constexpr std::size_t kSlice = 48 * 1024;  // a multiple of 3, 4 and 6

}  // namespace

void Base64EncodeAppend(std::string_view src, std::string& out) {
    const std::size_t n = src.size();
    out.reserve(out.size() + (n + 2) / 3 * 4);
    const auto* p = reinterpret_cast<const unsigned char*>(src.data());
    const unsigned char* const full = p + n / 3 * 3;
    while (p != full) {
        const std::size_t slice = std::min<std::size_t>(static_cast<std::size_t>(full - p), kSlice);
        const std::size_t at = out.size();
        out.resize(at + slice / 3 * 4);
        char* o = out.data() + at;
        const unsigned char* const sliceEnd = p + slice;
        if constexpr (std::endian::native == std::endian::little) {
            // Six bytes give eight characters, read as one word (the two bytes
            // after the six inside the input too) and stored as one.
            for (; sliceEnd - p >= 6 && full - p >= 8; p += 6, o += 8) {
                uint64_t w;
                std::memcpy(&w, p, sizeof w);
                w = __builtin_bswap64(w);
                const uint64_t chars = uint64_t{kPairs.pairs[(w >> 52) & 0xFFF]} |
                                       (uint64_t{kPairs.pairs[(w >> 40) & 0xFFF]} << 16) |
                                       (uint64_t{kPairs.pairs[(w >> 28) & 0xFFF]} << 32) |
                                       (uint64_t{kPairs.pairs[(w >> 16) & 0xFFF]} << 48);
                std::memcpy(o, &chars, sizeof chars);
            }
        }
        for (; p != sliceEnd; p += 3, o += 4) {
            const uint32_t g = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
            PutPair(o, g >> 12);
            PutPair(o + 2, g & 0xFFF);
        }
    }
    if (n % 3 == 0) return;
    const uint32_t g = (uint32_t{p[0]} << 16) | (n % 3 == 2 ? uint32_t{p[1]} << 8 : 0);
    const std::size_t at = out.size();
    out.resize(at + 4);
    char* o = out.data() + at;
    PutPair(o, g >> 12);
    o[2] = n % 3 == 2 ? kAlphabet[(g >> 6) & 63] : '=';
    o[3] = '=';
}

std::string Base64Encode(std::string_view src) {
    std::string out;
    Base64EncodeAppend(src, out);
    return out;
}

namespace {

// Decodes groups from p, four characters at a time where none is whitespace or
// '=', until p reaches `sliceEnd` (true is returned then only when that is the
// end of the text) or decoding stops at '=' or the end (true).
bool DecodeGroups(const unsigned char*& p, const unsigned char* sliceEnd, const unsigned char* end, char*& o) {
    const auto& t = kDecode.shifted;
    for (;;) {
        while (sliceEnd - p >= 4) {
            const uint32_t g = t[0][p[0]] | t[1][p[1]] | t[2][p[2]] | t[3][p[3]];
            if (g & kSpecial) break;
            PutTriple(o, g);
            o += 3;
            p += 4;
        }
        if (p >= sliceEnd && sliceEnd != end) return false;
        // One group a character at a time: whitespace skipped, '=' or the end stop.
        uint32_t group = 0;
        int have = 0;
        while (have < 4 && p != end && *p != '=') {
            const unsigned char c = *p++;
            if (IsSkipped(c)) continue;
            group = (group << 6) | kDecode.value[c];
            ++have;
        }
        if (have == 4) {
            PutTriple(o, group);
            o += 3;
            continue;
        }
        if (have >= 2) {
            group <<= 6 * (4 - have);
            *o++ = static_cast<char>((group >> 16) & 0xFF);
            if (have == 3) *o++ = static_cast<char>((group >> 8) & 0xFF);
        }
        return true;
    }
}

}  // namespace

void Base64DecodeAppend(std::string_view src, std::string& out) {
    out.reserve(out.size() + src.size() / 4 * 3 + 6);
    const auto* p = reinterpret_cast<const unsigned char*>(src.data());
    const unsigned char* const end = p + src.size();
    std::size_t written = out.size();
    for (bool done = false; !done;) {
        const std::size_t slice = std::min<std::size_t>(static_cast<std::size_t>(end - p), kSlice);
        // The slice's characters give at most slice / 4 * 3 bytes, and the group
        // that crosses its end at most three more.
        out.resize(written + slice / 4 * 3 + 6);
        char* const base = out.data() + written;
        char* o = base;
        done = DecodeGroups(p, p + slice, end, o);
        written += static_cast<std::size_t>(o - base);
    }
    out.resize(written);
}

std::string Base64Decode(std::string_view src) {
    std::string out;
    Base64DecodeAppend(src, out);
    return out;
}

std::u16string Base64EncodeWide(std::u16string_view src) {
    const std::string encoded = Base64Encode(StrToNarrow(src));
    return std::u16string(encoded.begin(), encoded.end());
}

}  // namespace rorur
