/*
 * Converts between UTF-8 and UTF-16 by appending to the caller's string, and tests UTF-8 for
 * validity. Utf8SequenceLength holds the full rules for what counts as a sequence; IsValidUtf8
 * steps through a text with it, and Utf8ToUtf16Append falls back on it after its own quick checks.
 * Both Append functions grow the output to the worst case, write through a raw pointer and then
 * cut the string to what was written. Bad input does not make them fail: it is escaped or
 * replaced.
 */
#include "text/utf8.h"

#include <cstdint>
#include <cstring>

namespace rorur {
namespace {

// True when the 8 bytes at p are all ASCII.
inline bool Ascii8(const unsigned char* p) {
    // Copying with memcpy lets p have any alignment. The mask tests the top bit of each byte, so
    // the byte order of the machine does not matter.
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return (v & 0x8080808080808080ULL) == 0;
}

}  // namespace

// pos must be below s.size(), since the first byte is read without a check. C0 and C1 could only
// start overlong forms and F5 and up would pass U+10FFFF, so they give 0 like a stray continuation
// byte.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t pos) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
    const std::size_t left = s.size() - pos;
    const unsigned c = p[0];
    if (c < 0x80) return 1;
    auto cont = [&](std::size_t i) { return i < left && (p[i] & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 2) return 0;
        const unsigned c1 = p[1];
        // No overlong forms, no encoded surrogates (those stay escaped bytes).
        if (c == 0xE0 && c1 < 0xA0) return 0;
        // ED 9F BF is U+D7FF, the last character before the surrogates, while ED A0 80 would be
        // U+D800.
        if (c == 0xED && c1 > 0x9F) return 0;
        return cont(1) && cont(2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 2) return 0;
        const unsigned c1 = p[1];
        if (c == 0xF0 && c1 < 0x90) return 0;
        if (c == 0xF4 && c1 > 0x8F) return 0;
        return cont(1) && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
}

bool IsValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = Utf8SequenceLength(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

void Utf8ToUtf16Append(std::string_view in, std::u16string& out) {
    const std::size_t base = out.size();
    out.resize(base + in.size());  // never more units than bytes
    char16_t* o = out.data() + base;
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    std::size_t i = 0;
    while (i < n) {
        while (i + 8 <= n && Ascii8(p + i)) {
            for (int k = 0; k < 8; ++k) *o++ = p[i + k];
            i += 8;
        }
        if (i >= n) break;
        const unsigned c = p[i];
        if (c < 0x80) {
            *o++ = static_cast<char16_t>(c);
            ++i;
            continue;
        }
        // The common two- and three-byte forms are checked here; the rest goes
        // through the full validity test.
        if (c >= 0xC2 && c <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
            *o++ = static_cast<char16_t>(((c & 0x1F) << 6) | (p[i + 1] & 0x3F));
            i += 2;
            continue;
        }
        // E0 and ED are left out because their second byte has a narrower range, which
        // Utf8SequenceLength tests.
        if (c >= 0xE1 && c <= 0xEC && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
            *o++ = static_cast<char16_t>(((c & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F));
            i += 3;
            continue;
        }
        const std::size_t len = Utf8SequenceLength(in, i);
        switch (len) {
        case 2:
            *o++ = static_cast<char16_t>(((c & 0x1F) << 6) | (p[i + 1] & 0x3F));
            break;
        case 3:
            *o++ = static_cast<char16_t>(((c & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F));
            break;
        case 4: {
            // F0 9F 98 80 gives cp 1F600; less 10000 that is F600, whose upper ten bits make D83D
            // and lower ten DE00.
            const std::uint32_t cp =
                ((c & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
            *o++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
            break;
        }
        default:
            // Not valid UTF-8: keep the byte as a lone low surrogate.
            *o++ = static_cast<char16_t>(0xDC00 + c);
            // Only one byte is consumed, so the next one gets its own chance to start a sequence:
            // ED A0 80 becomes the three units DCED DCA0 DC80.
            i += 1;
            continue;
        }
        i += len;
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
}

void Utf16ToUtf8Append(std::u16string_view in, std::string& out) {
    const std::size_t base = out.size();
    // Three bytes a unit is the most needed: a surrogate pair takes four bytes for its two units.
    out.resize(base + in.size() * 3);
    char* o = out.data() + base;
    const std::size_t n = in.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t u = in[i];
        if (u < 0x80) {
            *o++ = static_cast<char>(u);
        } else if (u < 0x800) {
            *o++ = static_cast<char>(0xC0 | (u >> 6));
            *o++ = static_cast<char>(0x80 | (u & 0x3F));
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            const std::uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            *o++ = static_cast<char>(0xF0 | (cp >> 18));
            *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (cp & 0x3F));
            ++i;
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
            *o++ = static_cast<char>(u - 0xDC00);  // an escaped byte goes back as itself
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            *o++ = '?';  // an unpaired surrogate has no UTF-8 form
        } else {
            *o++ = static_cast<char>(0xE0 | (u >> 12));
            *o++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
}

std::u16string Utf8ToUtf16(std::string_view in) {
    std::u16string out;
    Utf8ToUtf16Append(in, out);
    return out;
}

std::string Utf16ToUtf8(std::u16string_view in) {
    std::string out;
    Utf16ToUtf8Append(in, out);
    return out;
}

}  // namespace rorur
