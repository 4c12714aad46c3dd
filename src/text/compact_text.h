// Long wide text held in little memory: as UTF-8, one byte for each ASCII
// character (bodies are mostly ASCII), or as UTF-16 when that takes less
// room (Japanese, Chinese or Korean text). Every UTF-16 string comes back
// unchanged, lone surrogates included: the escaped bytes U+DC80..U+DCFF of
// the lossless code page conversion (and any other unpaired surrogate) are
// kept in their own three-byte form, as WTF-8 does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rorur {

class CompactText {
public:
    CompactText() = default;
    CompactText(std::u16string_view wide);
    CompactText(const std::u16string& wide) : CompactText(std::u16string_view(wide)) {}
    CompactText(const char16_t* wide) : CompactText(std::u16string_view(wide)) {}
    // The text of UTF-8 bytes as the lossless conversion reads them: the same
    // as CompactText(Utf8ToUtf16(utf8)), without the detour when they are valid.
    static CompactText FromUtf8(std::string_view utf8);

    std::u16string Wide() const;
    void AppendWide(std::u16string& out) const;
    bool empty() const { return bytes_.empty(); }
    // The bytes when the text is held as valid UTF-8 (no lone surrogate), so
    // that it can be written or searched without widening; else nothing.
    std::optional<std::string_view> Utf8() const;
    // Bytes held (for the memory figures).
    std::size_t HeldBytes() const { return bytes_.capacity(); }

    // Equal texts are held alike, so comparing the held form compares texts.
    friend bool operator==(const CompactText& a, const CompactText& b) {
        return a.form_ == b.form_ && a.bytes_ == b.bytes_;
    }
    friend bool operator==(const CompactText& a, std::u16string_view b);
    friend bool operator==(const CompactText& a, const std::u16string& b) { return a == std::u16string_view(b); }
    friend bool operator==(const CompactText& a, const char16_t* b) { return a == std::u16string_view(b); }

private:
    enum class Form : std::uint8_t {
        kUtf8,   // valid UTF-8
        kWtf8,   // UTF-8 with lone surrogates in their three-byte form
        kUtf16,  // the UTF-16 units, two bytes each in host order
    };
    void HoldWide(std::u16string_view wide);

    std::string bytes_;
    Form form_ = Form::kUtf8;
};

// The wide text of an optional compact text; absent stays absent.
std::optional<std::u16string> WideOf(const std::optional<CompactText>& text);
// Bytes in the local code page to text and back, as StrToWide and
// StrToNarrow do (straight from and to UTF-8 when that is the code page).
CompactText CompactFromLocal(std::string_view narrow);
std::string CompactToLocal(const CompactText& text);

}  // namespace rorur
