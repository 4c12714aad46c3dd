/*
 * Computes MD5 digests piece by piece and builds the keyed digest and the mail login strings on
 * top of them. Md5Init, then Md5Update as often as needed, then Md5Final work on one shared
 * context: Md5Update hands full 64-byte blocks to Transform and buffers the rest, and Md5Final
 * sends its padding through Md5Update as well. Md5 wraps that sequence for a single text, and
 * HmacMd5 runs it twice over a padded key. ApopCommand and CramMd5Response digest what the server
 * sent together with the password and spell the result with DigestHex.
 */
#include "text/md5.h"

#include <cstring>

#include "text/base64.h"

namespace rorur {
namespace {

// The count must stay within 1 to 31, since a shift by 32 is undefined for a 32-bit value; the
// steps below use 4 to 23.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Building the word from single bytes gives the same result on any host byte order and needs no
// alignment: 01 02 03 04 becomes 0x04030201.
inline uint32_t LoadLe32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// The four round functions of RFC 1321 (F and G in the forms with one
// operation fewer).
struct RoundF {
    // Selects bit by bit: where b is 1 the result is c, because d ^ (c ^ d) = c, and where b is 0
    // it is d.
    static uint32_t Mix(uint32_t b, uint32_t c, uint32_t d) { return d ^ (b & (c ^ d)); }
};
struct RoundG {
    // The same selection with d as the selector: b where d is 1, c where d is 0.
    static uint32_t Mix(uint32_t b, uint32_t c, uint32_t d) { return c ^ (d & (b ^ c)); }
};
struct RoundH {
    static uint32_t Mix(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
};
struct RoundI {
    static uint32_t Mix(uint32_t b, uint32_t c, uint32_t d) { return c ^ (b | ~d); }
};

// Only `a` changes, and the sums wrap modulo 2^32 as MD5 requires. The round is a template
// argument, so its Mix is chosen at compile time.
template <class Round>
inline void Step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t, int s) {
    a = b + Rotl(a + Round::Mix(b, c, d) + x + t, s);
}

// One 64-byte block, the 64 steps written out.
void Transform(uint32_t state[4], const uint8_t* block) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLe32(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    // The arguments rotate from call to call instead of the values being moved: a, d, c and b are
    // rewritten in turn, so each step uses the result of the one before. The order of the lines is
    // part of the algorithm.
    Step<RoundF>(a, b, c, d, x[0], 0xd76aa478, 7);
    Step<RoundF>(d, a, b, c, x[1], 0xe8c7b756, 12);
    Step<RoundF>(c, d, a, b, x[2], 0x242070db, 17);
    Step<RoundF>(b, c, d, a, x[3], 0xc1bdceee, 22);
    Step<RoundF>(a, b, c, d, x[4], 0xf57c0faf, 7);
    Step<RoundF>(d, a, b, c, x[5], 0x4787c62a, 12);
    Step<RoundF>(c, d, a, b, x[6], 0xa8304613, 17);
    Step<RoundF>(b, c, d, a, x[7], 0xfd469501, 22);
    Step<RoundF>(a, b, c, d, x[8], 0x698098d8, 7);
    Step<RoundF>(d, a, b, c, x[9], 0x8b44f7af, 12);
    Step<RoundF>(c, d, a, b, x[10], 0xffff5bb1, 17);
    Step<RoundF>(b, c, d, a, x[11], 0x895cd7be, 22);
    Step<RoundF>(a, b, c, d, x[12], 0x6b901122, 7);
    Step<RoundF>(d, a, b, c, x[13], 0xfd987193, 12);
    Step<RoundF>(c, d, a, b, x[14], 0xa679438e, 17);
    Step<RoundF>(b, c, d, a, x[15], 0x49b40821, 22);

    // From here the word index advances by 5 modulo 16, starting at 1: 1, 6, 11, 0 and so on.
    Step<RoundG>(a, b, c, d, x[1], 0xf61e2562, 5);
    Step<RoundG>(d, a, b, c, x[6], 0xc040b340, 9);
    Step<RoundG>(c, d, a, b, x[11], 0x265e5a51, 14);
    Step<RoundG>(b, c, d, a, x[0], 0xe9b6c7aa, 20);
    Step<RoundG>(a, b, c, d, x[5], 0xd62f105d, 5);
    Step<RoundG>(d, a, b, c, x[10], 0x02441453, 9);
    Step<RoundG>(c, d, a, b, x[15], 0xd8a1e681, 14);
    Step<RoundG>(b, c, d, a, x[4], 0xe7d3fbc8, 20);
    Step<RoundG>(a, b, c, d, x[9], 0x21e1cde6, 5);
    Step<RoundG>(d, a, b, c, x[14], 0xc33707d6, 9);
    Step<RoundG>(c, d, a, b, x[3], 0xf4d50d87, 14);
    Step<RoundG>(b, c, d, a, x[8], 0x455a14ed, 20);
    Step<RoundG>(a, b, c, d, x[13], 0xa9e3e905, 5);
    Step<RoundG>(d, a, b, c, x[2], 0xfcefa3f8, 9);
    Step<RoundG>(c, d, a, b, x[7], 0x676f02d9, 14);
    Step<RoundG>(b, c, d, a, x[12], 0x8d2a4c8a, 20);

    // The word index advances by 3 modulo 16, starting at 5: 5, 8, 11, 14, 1.
    Step<RoundH>(a, b, c, d, x[5], 0xfffa3942, 4);
    Step<RoundH>(d, a, b, c, x[8], 0x8771f681, 11);
    Step<RoundH>(c, d, a, b, x[11], 0x6d9d6122, 16);
    Step<RoundH>(b, c, d, a, x[14], 0xfde5380c, 23);
    Step<RoundH>(a, b, c, d, x[1], 0xa4beea44, 4);
    Step<RoundH>(d, a, b, c, x[4], 0x4bdecfa9, 11);
    Step<RoundH>(c, d, a, b, x[7], 0xf6bb4b60, 16);
    Step<RoundH>(b, c, d, a, x[10], 0xbebfbc70, 23);
    Step<RoundH>(a, b, c, d, x[13], 0x289b7ec6, 4);
    Step<RoundH>(d, a, b, c, x[0], 0xeaa127fa, 11);
    Step<RoundH>(c, d, a, b, x[3], 0xd4ef3085, 16);
    Step<RoundH>(b, c, d, a, x[6], 0x04881d05, 23);
    Step<RoundH>(a, b, c, d, x[9], 0xd9d4d039, 4);
    Step<RoundH>(d, a, b, c, x[12], 0xe6db99e5, 11);
    Step<RoundH>(c, d, a, b, x[15], 0x1fa27cf8, 16);
    Step<RoundH>(b, c, d, a, x[2], 0xc4ac5665, 23);

    // The word index advances by 7 modulo 16, starting at 0: 0, 7, 14, 5.
    Step<RoundI>(a, b, c, d, x[0], 0xf4292244, 6);
    Step<RoundI>(d, a, b, c, x[7], 0x432aff97, 10);
    Step<RoundI>(c, d, a, b, x[14], 0xab9423a7, 15);
    Step<RoundI>(b, c, d, a, x[5], 0xfc93a039, 21);
    Step<RoundI>(a, b, c, d, x[12], 0x655b59c3, 6);
    Step<RoundI>(d, a, b, c, x[3], 0x8f0ccc92, 10);
    Step<RoundI>(c, d, a, b, x[10], 0xffeff47d, 15);
    Step<RoundI>(b, c, d, a, x[1], 0x85845dd1, 21);
    Step<RoundI>(a, b, c, d, x[8], 0x6fa87e4f, 6);
    Step<RoundI>(d, a, b, c, x[15], 0xfe2ce6e0, 10);
    Step<RoundI>(c, d, a, b, x[6], 0xa3014314, 15);
    Step<RoundI>(b, c, d, a, x[13], 0x4e0811a1, 21);
    Step<RoundI>(a, b, c, d, x[4], 0xf7537e82, 6);
    Step<RoundI>(d, a, b, c, x[11], 0xbd3af235, 10);
    Step<RoundI>(c, d, a, b, x[2], 0x2ad7d2bb, 15);
    Step<RoundI>(b, c, d, a, x[9], 0xeb86d391, 21);

    // The block's result is added to the state it began with, which chains each block to all those
    // before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

// Needed before the first Md5Update and again after Md5Final, which leaves zeros rather than these
// starting values.
void Md5Init(Md5Context& ctx) {
    ctx.state[0] = 0x67452301;
    ctx.state[1] = 0xefcdab89;
    ctx.state[2] = 0x98badcfe;
    ctx.state[3] = 0x10325476;
    ctx.bits = 0;
    std::memset(ctx.buffer, 0, sizeof ctx.buffer);
}

void Md5Update(Md5Context& ctx, const void* data, std::size_t len) {
    const auto* p = static_cast<const uint8_t*>(data);
    // The fill level of the buffer is not stored but derived from the bit count: after 70 bytes,
    // bits is 560, 560 >> 3 is 70, and 70 & 63 leaves 6 buffered bytes. It must be read before the
    // next line adds the new length.
    std::size_t used = static_cast<std::size_t>((ctx.bits >> 3) & 63);
    ctx.bits += static_cast<uint64_t>(len) << 3;
    if (used) {
        // Tops up a partly filled block first. With 10 bytes buffered and 100 arriving, 54
        // complete the block and 46 are left for the code below.
        const std::size_t take = len < 64 - used ? len : 64 - used;
        std::memcpy(ctx.buffer + used, p, take);
        p += take;
        len -= take;
        used += take;
        if (used < 64) return;
        Transform(ctx.state, ctx.buffer);
    }
    // Whole blocks are hashed straight from the caller's memory, without passing through the
    // buffer.
    for (; len >= 64; p += 64, len -= 64) Transform(ctx.state, p);
    // The buffer holds nothing pending here, so the remainder, at most 63 bytes, starts at offset
    // 0.
    if (len) std::memcpy(ctx.buffer, p, len);
}

void Md5Final(uint8_t digest[16], Md5Context& ctx) {
    uint8_t length[8];
    // The length is saved, low byte first, before any padding, because the Md5Update calls below
    // also add to ctx.bits.
    for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(ctx.bits >> (8 * i));
    const std::size_t used = static_cast<std::size_t>((ctx.bits >> 3) & 63);
    static const uint8_t kPadding[64] = {0x80};
    // Pads with 0x80 and zeros until 8 bytes are left in a block. With 3 bytes used that takes 53;
    // with 60 used the length no longer fits, so 60 bytes run on into a further block. The count
    // lies between 1 and 64, which kPadding can supply.
    Md5Update(ctx, kPadding, used < 56 ? 56 - used : 120 - used);
    // These 8 bytes complete the block, so the last Transform happens inside this call and the
    // state is final afterwards.
    Md5Update(ctx, length, 8);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(ctx.state[i] >> (8 * j));
    std::memset(&ctx, 0, sizeof ctx);
}

Md5Digest Md5(std::string_view data) {
    Md5Context ctx;
    Md5Init(ctx);
    Md5Update(ctx, data.data(), data.size());
    Md5Digest d;
    Md5Final(d.data(), ctx);
    return d;
}

// Computes MD5(key ^ 0x5c.. + MD5(key ^ 0x36.. + text)), with the key first brought to exactly 64
// bytes. A 64-byte key is used as it is; one of 65 bytes becomes its 16-byte digest followed by 48
// zeros.
Md5Digest HmacMd5(std::string_view text, std::string_view key) {
    uint8_t block[64] = {};
    if (key.size() > 64) {
        const Md5Digest k = Md5(key);
        std::memcpy(block, k.data(), k.size());
    } else {
        std::memcpy(block, key.data(), key.size());
    }
    uint8_t pad[64];
    for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x36;
    Md5Context ctx;
    Md5Init(ctx);
    Md5Update(ctx, pad, 64);
    Md5Update(ctx, text.data(), text.size());
    Md5Digest inner;
    Md5Final(inner.data(), ctx);
    // The inner digest has already taken in the first pad, so the array can be refilled from
    // `block`, which still holds the unmasked key.
    for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x5c;
    // Md5Final cleared the context, so it has to be initialised again before the outer pass.
    Md5Init(ctx);
    Md5Update(ctx, pad, 64);
    Md5Update(ctx, inner.data(), inner.size());
    Md5Digest outer;
    Md5Final(outer.data(), ctx);
    // The key material does not stay behind on the stack.
    volatile uint8_t* wipe = block;
    // Writing through a volatile pointer keeps the compiler from dropping stores to an array that
    // is not read again.
    for (int i = 0; i < 64; ++i) wipe[i] = 0;
    wipe = pad;
    for (int i = 0; i < 64; ++i) wipe[i] = 0;
    return outer;
}

std::string DigestHex(const Md5Digest& d) {
    static constexpr char kHexLower[] = "0123456789abcdef";
    std::string out(32, '0');
    for (std::size_t i = 0; i < d.size(); ++i) {
        // The high half of the byte comes first: 0xAF gives 'a' and then 'f'.
        out[2 * i] = kHexLower[d[i] >> 4];
        out[2 * i + 1] = kHexLower[d[i] & 15];
    }
    return out;
}

std::string ApopTimestamp(std::string_view greeting) {
    // Searching from the end passes over earlier brackets: "+OK <a> ready <1.2@h>" yields
    // "<1.2@h>". A last '>' that stands before the last '<' counts as no timestamp.
    const std::size_t open = greeting.rfind('<');
    if (open == greeting.npos) return {};
    const std::size_t close = greeting.rfind('>');
    if (close == greeting.npos || close < open) return {};
    return std::string(greeting.substr(open, close - open + 1));
}

std::string ApopCommand(std::string_view user, std::string_view greeting, std::string_view passwordNarrow) {
    // The explicit length 3 is needed because a view made from the bare literal would stop at the
    // NUL and leave it out of the set.
    if (user.find_first_of(std::string_view("\r\n\0", 3)) != user.npos) return {};
    const std::string timestamp = ApopTimestamp(greeting);
    if (timestamp.empty()) return {};
    std::string input;
    // Reserving the full size first means the appends do not reallocate, which would leave a copy
    // of the text in freed memory beyond the reach of the wipe below.
    input.reserve(timestamp.size() + passwordNarrow.size());
    input.append(timestamp).append(passwordNarrow);
    std::string command = "APOP ";
    command += user;
    command += ' ';
    command += DigestHex(Md5(input));
    command += "\r\n";
    // The digest input held the password.
    volatile char* wipe = input.data();
    for (std::size_t i = 0; i < input.size(); ++i) wipe[i] = 0;
    return command;
}

std::string CramMd5Response(std::string_view challengeLine, std::string_view user, std::string_view passwordNarrow) {
    // Moves past the reply code and the blanks: for "334 PDE+" i ends at 4. A line without a blank
    // leaves i at its size, so the challenge is decoded from empty text and a response is still
    // built.
    std::size_t i = 0;
    while (i < challengeLine.size() && challengeLine[i] != ' ' && challengeLine[i] != '\t') ++i;
    while (i < challengeLine.size() && (challengeLine[i] == ' ' || challengeLine[i] == '\t')) ++i;
    const std::string challenge = Base64Decode(challengeLine.substr(i));
    std::string response(user);
    response += ' ';
    // The argument order matters: the decoded challenge is the text and the password is the key.
    response += DigestHex(HmacMd5(challenge, passwordNarrow));
    return response;
}

}  // namespace rorur
