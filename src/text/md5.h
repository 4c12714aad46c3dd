// MD5 (RFC 1321), HMAC-MD5 (RFC 2104), and the two login uses of the digest:
// the APOP command of POP3 and the CRAM-MD5 response of SMTP AUTH.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rorur {

struct Md5Context {
    uint32_t state[4];
    uint64_t bits;  // message length so far, in bits
    uint8_t buffer[64];
};

void Md5Init(Md5Context& ctx);
void Md5Update(Md5Context& ctx, const void* data, std::size_t len);
// Writes the digest and clears the context to zeros.
void Md5Final(uint8_t digest[16], Md5Context& ctx);

using Md5Digest = std::array<uint8_t, 16>;
Md5Digest Md5(std::string_view data);
// HMAC with a 64-byte block; a key longer than 64 bytes is replaced by its MD5.
Md5Digest HmacMd5(std::string_view text, std::string_view key);
// 32 lower-case hex digits, two per byte in byte order.
std::string DigestHex(const Md5Digest& d);

// The greeting's timestamp: from its last '<' through the last '>' after it,
// brackets included; "" when there is none.
std::string ApopTimestamp(std::string_view greeting);
// "APOP " user " " hex(MD5(timestamp + password)) CR LF. "" when the greeting
// has no timestamp or the user name holds CR, LF or NUL (it would end the
// command line early and let the rest be read as a second command).
std::string ApopCommand(std::string_view user, std::string_view greeting, std::string_view passwordNarrow);
// The challenge is the Base64 text after the first word of the line and the
// blanks after it; the answer is user " " hex(HMAC-MD5(challenge, password)),
// which the caller Base64-encodes.
std::string CramMd5Response(std::string_view challengeLine, std::string_view user, std::string_view passwordNarrow);

}  // namespace rorur
