// ISO-2022-JP <-> Shift_JIS by the JIS X 0208 row/cell arithmetic.
#include <algorithm>
#include <bitset>
#include <memory>

#include "text/codepage.h"
#include "text/iso2022.h"
#include "text/strings.h"

namespace rorur {
namespace {

constexpr char kEsc = 0x1B;
constexpr char kSo = 0x0E;
constexpr char kSi = 0x0F;
constexpr std::string_view kToJis0208 = "\x1B$B";
constexpr std::string_view kToAscii = "\x1B(B";
constexpr std::string_view kEscOrSo = "\x1B\x0E";

uint8_t At(std::string_view s, std::size_t i) { return static_cast<uint8_t>(s[i]); }

bool IsSjisLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsSjisTrail(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }
bool IsHalfWidthKana(uint8_t b) { return b >= 0xA0 && b <= 0xDF; }
bool IsJisByte(uint8_t b) { return b >= 0x21 && b <= 0x7E; }
// Leads from 0xF0 (user-defined area, IBM extensions) fall outside the 94 rows.
bool HasJisRow(uint8_t lead) { return lead <= 0xEF; }

// JIS X 0208 code of a Shift_JIS pair (lead 0x81-0xEF, valid trail).
uint16_t SjisPairToJis(uint8_t lead, uint8_t trail) {
    const unsigned rowPair = (lead - (lead < 0xA0 ? 0x70u : 0xB0u)) * 2;
    if (trail < 0x9F) {
        const unsigned cell = trail - (trail > 0x7F ? 0x20u : 0x1Fu);
        return static_cast<uint16_t>(((rowPair - 1) << 8) | cell);
    }
    return static_cast<uint16_t>((rowPair << 8) | (trail - 0x7Eu));
}

// Writes the Shift_JIS pair of a JIS X 0208 code to dst[0], dst[1].
void JisToSjisPair(uint8_t row, uint8_t cell, char* dst) {
    unsigned lead, trail;
    if (row & 1) {
        lead = (row >> 1) + 0x71u;
        trail = cell + 0x1Fu;
        if (trail >= 0x7F) ++trail;
    } else {
        lead = (row >> 1) + 0x70u;
        trail = cell + 0x7Eu;
    }
    if (lead > 0x9F) lead += 0x40;
    dst[0] = static_cast<char>(lead);
    dst[1] = static_cast<char>(trail);
}

// JIS X 0208 counterparts of the JIS X 0201 katakana 0xA0-0xDF (0xA0, which
// X 0201 leaves empty, becomes the ideographic space).
constexpr uint16_t kKanaToJis[64] = {
    0x2121, 0x2123, 0x2156, 0x2157, 0x2122, 0x2126, 0x2572, 0x2521,  // A0  。「」、・ヲァ
    0x2523, 0x2525, 0x2527, 0x2529, 0x2563, 0x2565, 0x2567, 0x2543,  // A8 ィゥェォャュョッ
    0x213C, 0x2522, 0x2524, 0x2526, 0x2528, 0x252A, 0x252B, 0x252D,  // B0 ーアイウエオカキ
    0x252F, 0x2531, 0x2533, 0x2535, 0x2537, 0x2539, 0x253B, 0x253D,  // B8 クケコサシスセソ
    0x253F, 0x2541, 0x2544, 0x2546, 0x2548, 0x254A, 0x254B, 0x254C,  // C0 タチツテトナニヌ
    0x254D, 0x254E, 0x254F, 0x2552, 0x2555, 0x2558, 0x255B, 0x255E,  // C8 ネノハヒフヘホマ
    0x255F, 0x2560, 0x2561, 0x2562, 0x2564, 0x2566, 0x2568, 0x2569,  // D0 ミムメモヤユヨラ
    0x256A, 0x256B, 0x256C, 0x256D, 0x256F, 0x2573, 0x212B, 0x212C,  // D8 リルレロワン゛゜
};
constexpr uint8_t kVoicedMark = 0xDE;
constexpr uint8_t kSemiVoicedMark = 0xDF;

// Voiced form of a kana with a voiced mark after it, or 0.
uint16_t VoicedKana(uint8_t kana, uint8_t mark) {
    const bool kaToTo = kana >= 0xB6 && kana <= 0xC4;
    const bool haToHo = kana >= 0xCA && kana <= 0xCE;
    if (mark == kVoicedMark) {
        if (kana == 0xB3) return 0x2574;  // ヴ
        if (kaToTo || haToHo) return kKanaToJis[kana - 0xA0] + 1;
    }
    if (mark == kSemiVoicedMark && haToHo) return kKanaToJis[kana - 0xA0] + 2;
    return 0;
}

// The ISO-2022-JP reader: modes and the position in the input. Every step
// writes at most the bytes it reads, so the output fits in the input's size.
class JisReader {
public:
    explicit JisReader(std::string_view in) : in_(in), out_(in.size(), '\0') {}

    std::string Run() {
        while (pos_ < in_.size()) {
            if (mode_ == Mode::Ascii) {
                // Only ESC and SO mean anything here: copy up to the next one.
                const std::size_t run = std::min(in_.find_first_of(kEscOrSo, pos_), in_.size()) - pos_;
                Copy(run);
                if (pos_ == in_.size()) break;
            }
            const bool goOn = in_[pos_] == kEsc ? Escape() : Ordinary();
            if (!goOn) break;
        }
        out_.resize(len_);
        return std::move(out_);
    }

private:
    enum class Mode { Ascii, Jis0208, Kana0201 };

    bool Has(std::size_t n) const { return pos_ + n < in_.size(); }
    void Put(char c) { out_[len_++] = c; }
    void Copy(std::size_t n) {
        in_.copy(&out_[len_], n, pos_);
        len_ += n;
        pos_ += n;
    }

    // An escape sequence at pos_; false when the text ends inside it.
    bool Escape() {
        if (!Has(1)) return false;
        const char c1 = in_[pos_ + 1];
        switch (c1) {
        case '$':
        case '(':
        case '*':
            if (!Has(2)) return false;
            ThreeByteEscape(c1, in_[pos_ + 2]);
            return true;
        case 'N':  // single shift to G2: one katakana, never a control
            if (g2Kana_) {
                if (!Has(2)) return false;
                const uint8_t x = At(in_, pos_ + 2);
                if (x >= 0x21 && x <= 0x5F) {
                    Put(static_cast<char>(x + 0x80));
                    pos_ += 3;
                    return true;
                }
            }
            Copy(2);
            return true;
        case 'K':
            mode_ = Mode::Jis0208;
            pos_ += 2;
            return true;
        case 'H':
            mode_ = Mode::Ascii;
            pos_ += 2;
            return true;
        default:
            Copy(2);
            return true;
        }
    }

    void ThreeByteEscape(char c1, char c2) {
        if (c1 == '$') {
            if (c2 == '@' || c2 == 'B') {
                mode_ = Mode::Jis0208;
                pos_ += 3;
            } else {
                Copy(3);
            }
        } else if (c1 == '(') {
            mode_ = c2 == 'I' ? Mode::Kana0201 : Mode::Ascii;
            if (c2 == 'B' || c2 == 'J' || c2 == 'H' || c2 == 'I') pos_ += 3;
            else Copy(3);
        } else {  // '*': G2 designation; only the katakana set is known
            if (c2 == 'I') g2Kana_ = true;
            if (c2 == 'B') g2Kana_ = false;
            pos_ += 3;
        }
    }

    // One byte outside an escape; false when the text ends inside a pair.
    bool Ordinary() {
        const uint8_t b = At(in_, pos_);
        if (b == kSo) {
            ShiftedKana();
            return true;
        }
        if (b == '\r' || b == '\n') mode_ = Mode::Ascii;  // a line end closes either mode
        if (mode_ == Mode::Jis0208 && IsJisByte(b)) {
            if (!Has(1)) return false;
            const uint8_t cell = At(in_, pos_ + 1);
            if (IsJisByte(cell)) {
                JisToSjisPair(b, cell, &out_[len_]);
                len_ += 2;
                pos_ += 2;
                return true;
            }
            // A lone byte before a control or an 8-bit byte: keep it, and let
            // the next byte (perhaps ESC or a line end) act on its own.
        } else if (mode_ == Mode::Kana0201 && b >= 0x21 && b <= 0x5F) {
            Put(static_cast<char>(b + 0x80));
            ++pos_;
            return true;
        }
        Copy(1);
        return true;
    }

    // SO: half-width katakana up to SI (consumed) or CR, LF, ESC, the end.
    void ShiftedKana() {
        ++pos_;
        while (pos_ < in_.size()) {
            const char c = in_[pos_];
            if (c == kSi) {
                ++pos_;
                return;
            }
            if (c == '\r' || c == '\n' || c == kEsc) return;
            Put(static_cast<char>(static_cast<uint8_t>(c) + 0x80));
            ++pos_;
        }
    }

    std::string_view in_;
    std::size_t pos_ = 0;
    std::string out_;
    std::size_t len_ = 0;
    Mode mode_ = Mode::Ascii;
    bool g2Kana_ = false;
};

// The CP932 rows that ISO-2022-JP cannot carry: NEC row 13 symbols
// (lead 0x87), NEC-selected IBM extensions (0xED, 0xEE), IBM extensions
// (0xFA-0xFC).
bool IsModelDependentCode(uint8_t lead, uint8_t trail) {
    switch (lead) {
    case 0x87:
        return trail >= 0x40 && trail <= 0x9C;
    case 0xED:
        return trail >= 0x40;
    case 0xEE:
        return trail <= 0xFC;
    case 0xFA:
        return trail >= 0x40;
    case 0xFB:
        return true;
    case 0xFC:
        return trail <= 0x4B;
    default:
        return false;
    }
}

// The characters whose CP932 form is in those rows. CP932 is stateless and
// converts character by character, so looking each character up here gives
// the same answer as converting the text and walking its bytes. Duplicated
// codes (0x8790 "≒" is also 0x81E0) go out in the form iconv prefers, so a
// character counts only when that form lies in the rows.
using ModelDependentSet = std::bitset<0x10000>;

std::unique_ptr<ModelDependentSet> BuildModelDependentSet() {
    auto set = std::make_unique<ModelDependentSet>();
    const auto cp932 = CodePage::Open("CP932");
    if (!cp932) return set;
    for (unsigned lead : {0x87u, 0xEDu, 0xEEu, 0xFAu, 0xFBu, 0xFCu}) {
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            if (!IsSjisTrail(static_cast<uint8_t>(trail)) ||
                !IsModelDependentCode(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)))
                continue;
            const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
            const std::u16string wide = cp932->ToWide(code);
            // One BMP character that is not a kept byte (U+DC80-U+DCFF).
            if (wide.size() != 1 || (wide[0] >= 0xD800 && wide[0] <= 0xDFFF)) continue;
            if (cp932->ToNarrow(wide) == code) set->set(wide[0]);
        }
    }
    return set;
}

const ModelDependentSet& ModelDependentChars() {
    static const std::unique_ptr<ModelDependentSet> set = BuildModelDependentSet();
    return *set;
}

bool IsIso2022Jp(std::u16string_view charset) { return StrEqualNoCase(charset, u"ISO-2022-JP"); }

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

int KanaToJis(std::string_view src, uint16_t& code) {
    code = 0;
    if (src.empty()) return 0;
    const uint8_t kana = At(src, 0);
    if (!IsHalfWidthKana(kana)) return 1;
    if (src.size() > 1) {
        if (const uint16_t voiced = VoicedKana(kana, At(src, 1))) {
            code = voiced;
            return 2;
        }
    }
    code = kKanaToJis[kana - 0xA0];
    return 1;
}

std::string SjisToJis(std::string_view sjis) {
    std::string out;
    out.reserve(sjis.size() + sjis.size() / 2 + 8);
    bool twoByte = false;
    std::size_t i = 0;
    while (i < sjis.size()) {
        const uint8_t b = At(sjis, i);
        const bool pair = IsSjisLead(b) && i + 1 < sjis.size() && IsSjisTrail(At(sjis, i + 1));
        uint16_t code = 0;
        std::size_t used = 0;
        if (IsHalfWidthKana(b)) {
            used = static_cast<std::size_t>(KanaToJis(sjis.substr(i), code));
        } else if (pair && HasJisRow(b)) {
            code = SjisPairToJis(b, At(sjis, i + 1));
            used = 2;
        }
        if (used > 0) {
            if (!twoByte) out += kToJis0208;
            twoByte = true;
            out.push_back(static_cast<char>(code >> 8));
            out.push_back(static_cast<char>(code & 0xFF));
        } else {
            if (twoByte) out += kToAscii;
            twoByte = false;
            used = pair ? 2 : 1;  // a pair without a JIS form stays whole
            out.append(sjis.substr(i, used));
        }
        i += used;
    }
    if (twoByte) out += kToAscii;
    return out;
}

std::string JisToSjis(std::string_view jis) { return JisReader(jis).Run(); }

int ModelDependentCharIndex(std::u16string_view text, std::u16string_view headCharset,
                            std::u16string_view bodyCharset) {
    if (!IsIso2022Jp(headCharset) && !IsIso2022Jp(bodyCharset)) return -1;
    const ModelDependentSet& modelDependent = ModelDependentChars();
    int index = 0;
    for (std::size_t i = 0; i < text.size(); ++index) {
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            i += 2;  // beyond the BMP: CP932 has no form for it
            continue;
        }
        if (modelDependent.test(text[i])) return index;
        ++i;
    }
    return -1;
}

}  // namespace rorur
