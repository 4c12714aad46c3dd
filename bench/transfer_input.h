// Inputs of the transfer-encoding benchmarks, generated in memory. The mail
// text generator is mirrored by qp_python_reference.py, so that the Python
// reference times the same quoted-printable bytes (both print its MD5).
#pragma once

#include <cstdint>
#include <string>

namespace rorur::bench {

// A 64-bit LCG; the top bits of the state are the output.
class Lcg {
public:
    uint32_t Next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(state_ >> 33);
    }

private:
    uint64_t state_ = 0x2545F4914F6CDD1DULL;
};

// Lines of 40 to 72 characters with CR LF: words, spaces, some '=' and some
// bytes from 0xC0 up (Latin-1 letters). One block of about 1 MiB, repeated
// `repeats` times.
std::string MailText(int repeats);
// `size` pseudo-random bytes.
std::string RandomBinary(std::size_t size);
// Lines of at most 76 characters, each followed by CR LF.
std::string CutLines(const std::string& text, std::size_t width);
// The MD5 of `data` as hex, for comparing inputs across programs.
std::string InputId(const std::string& data);

}  // namespace rorur::bench
