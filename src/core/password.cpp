/*
 * Turns secrets and multi-line texts into one-line profile values and back. Encoding narrows the
 * text, XORs it with a digest of the key and writes it as marked Base64. Both decoders share
 * Decode, which picks the stored form by its first character and differs between them just in the
 * length limit. The caller must pass the same key both ways. The escape pair at the end uses no
 * key.
 */
#include "core/password.h"

#include "text/base64.h"
#include "text/codepage.h"
#include "text/md5.h"

#include "core/child_environment.h"

namespace rorur {
namespace {

// Built-in default of the profile key; kept so that profiles written
// before the key became a setting still read back.
constexpr char16_t kDefaultProfileKey[] = u"Zv4k";

std::string Mask(std::u16string_view key) {
    const auto digest = Md5(StrToNarrow(key));
    return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

// XOR undoes itself, so this one function both scrambles and restores. The mask repeats over
// longer input: with a 16-byte digest, byte 16 meets mask[0] again.
void XorWithMask(std::string& bytes, const std::string& mask) {
    for (std::size_t j = 0; j < bytes.size(); ++j) bytes[j] ^= mask[j % mask.size()];
}

std::string UpToZero(std::string bytes) {
    std::size_t zero = bytes.find('\0');
    if (zero != std::string::npos) bytes.resize(zero);
    return bytes;
}

// The text of the bytes up to a zero byte, cut to `max` characters (never
// between the two halves of a surrogate pair).
std::u16string Plain(const std::string& bytes, std::size_t max) {
    std::u16string text = StrToWide(UpToZero(bytes));
    if (text.size() > max) {
        // Reached only when the text is longer than `max`, which must be at least 1 because text[n
        // - 1] is read next. SecretDecode passes npos, so its text is not cut.
        std::size_t n = max;
        if (text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
        text.resize(n);
    }
    return text;
}

std::u16string Decode(std::u16string_view key, std::u16string_view stored, std::size_t max) {
    if (stored.empty()) return {};
    // Base64 uses '=' only as padding at the end, so a non-empty value of the older form does not
    // begin with it.
    if (stored.front() == u'=') {
        std::string bytes = Base64Decode(StrToNarrow(stored.substr(1)));
        XorWithMask(bytes, Mask(key));
        return Plain(bytes, max);
    }
    // The zero cut comes before the complement here, since complementing would turn a stored zero
    // into 0xFF and hide it.
    std::string bytes = UpToZero(Base64Decode(StrToNarrow(stored)));
    for (char& c : bytes) c = static_cast<char>(~c);
    return Plain(bytes, max);
}

}  // namespace

std::u16string PasswordProfileKey() {
    if (const auto key = SecretVariable(kPasswordKeyVariable)) return StrToWide(*key);
    return kDefaultProfileKey;
}

std::u16string PasswordEncode(std::u16string_view key, std::u16string_view plain) {
    if (plain.empty()) return {};
    std::string bytes = StrToNarrow(plain);
    XorWithMask(bytes, Mask(key));
    std::string encoded = Base64Encode(bytes);
    std::u16string stored = u"=";
    stored.append(encoded.begin(), encoded.end());
    return stored;
}

std::u16string PasswordDecode(std::u16string_view key, std::u16string_view stored) {
    return Decode(key, stored, kPasswordMax);
}

std::u16string SecretDecode(std::u16string_view key, std::u16string_view stored) {
    return Decode(key, stored, std::u16string_view::npos);
}

std::u16string EscapeSettingText(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        switch (c) {
        case u'\\':
            out += u"\\\\";
            break;
        case u'\n':
            out += u"\\n";
            break;
        case u'\t':
            out += u"\\t";
            break;
        // UnescapeSettingText puts the CR back before each LF, so CR LF survives a round trip,
        // while a lone LF returns as CR LF.
        case u'\r':
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::u16string UnescapeSettingText(std::u16string_view stored) {
    std::u16string out;
    out.reserve(stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (stored[i] != u'\\') {
            out += stored[i];
            continue;
        }
        if (++i == stored.size()) break;
        switch (stored[i]) {
        case u'\\':
            out += u'\\';
            break;
        case u'n':
            out += u"\r\n";
            break;
        case u't':
            out += u'\t';
            break;
        default:
            break;  // an unknown escape drops both characters
        }
    }
    return out;
}

}  // namespace rorur
