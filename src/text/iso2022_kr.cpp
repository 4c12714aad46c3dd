// ISO-2022-KR <-> EUC-KR: KS C 5601 bytes with the high bit cleared between
// SO and SI, announced once by the designator ESC $ ) C.
#include <algorithm>

#include "text/iso2022.h"

namespace rorur {
namespace {

constexpr char kSo = 0x0E;
constexpr char kSi = 0x0F;
constexpr std::string_view kDesignator = "\x1B$)C";

bool IsKsByte(char c) {
    const auto b = static_cast<uint8_t>(c);
    return b >= 0xA1 && b <= 0xFE;
}

bool IsDesignatorAt(std::string_view s, std::size_t pos) {
    if (s.size() - pos < kDesignator.size()) return false;
    return s.compare(pos, 3, kDesignator.substr(0, 3)) == 0 && (s[pos + 3] == 'C' || s[pos + 3] == 'c');
}

// One line (without its LF): shifted runs of KS C 5601 bytes, unshifted at the end.
void EncodeLine(std::string_view line, std::string& out) {
    bool shifted = false;
    for (const char c : line) {
        if (IsKsByte(c)) {
            if (!shifted) out.push_back(kSo);
            shifted = true;
            out.push_back(static_cast<char>(c & 0x7F));
        } else {
            if (shifted) out.push_back(kSi);
            shifted = false;
            out.push_back(c);
        }
    }
    if (shifted) out.push_back(kSi);
}

}  // namespace

std::string EucKrToIso2022Kr(std::string_view euc) {
    std::string out;
    out.reserve(euc.size() + euc.size() / 4 + kDesignator.size());
    bool designated = false;
    std::size_t pos = 0;
    while (pos < euc.size()) {
        const std::size_t lf = std::min(euc.find('\n', pos), euc.size());
        const std::string_view line = euc.substr(pos, lf - pos);
        if (!designated && std::any_of(line.begin(), line.end(), IsKsByte)) {
            out += kDesignator;
            designated = true;
        }
        EncodeLine(line, out);
        if (lf < euc.size()) out.push_back('\n');
        pos = lf + 1;
    }
    return out;
}

std::string Iso2022KrToEucKr(std::string_view iso) {
    std::string out;
    out.reserve(iso.size());
    bool shifted = false;
    for (std::size_t pos = 0; pos < iso.size(); ++pos) {
        if (IsDesignatorAt(iso, pos)) {
            pos += kDesignator.size() - 1;
            continue;
        }
        const char c = iso[pos];
        if (c == kSo || c == kSi) {
            shifted = c == kSo;
        } else if (c == '\r' || c == '\n') {
            shifted = false;  // every line starts unshifted, even without SI
            out.push_back(c);
        } else {
            out.push_back(shifted && c != ' ' && c != '\t' ? static_cast<char>(c | 0x80) : c);
        }
    }
    return out;
}

}  // namespace rorur
