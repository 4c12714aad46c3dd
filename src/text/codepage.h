// The local code page: the 8-bit encoding of raw mail text, protocol lines,
// encoded forms and files, and its lossless conversion to and from UTF-16.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace rorur {

class CodePage {
public:
    // A code page by its iconv name ("UTF-8", "CP1252", "CP932", "EUC-KR"...),
    // shared and cached; nullptr when iconv does not know the name.
    static std::shared_ptr<const CodePage> Open(std::string_view name);
    virtual ~CodePage() = default;

    // The process-wide local code page: $RORUR_CODEPAGE, else the locale's
    // codeset (the C/POSIX locale counts as UTF-8).
    static const CodePage& Local();
    // Replaces the local code page (start-up and tests). Returns false and
    // keeps the old one when the name is unknown.
    static bool SetLocal(std::string_view name);

    // Canonical name as iconv knows it ("UTF-8" for UTF-8).
    const std::string& Name() const { return name_; }
    bool IsUtf8() const { return utf8_; }
    // True for the lead byte of a double-byte character (CP932, EUC-KR, GBK...).
    // Always false for UTF-8 and single-byte code pages.
    bool IsLeadByte(unsigned char b) const { return lead_[b]; }
    // Bytes taken by the character that starts at `pos` (at least 1, never past
    // the end). Knows lead bytes and UTF-8 sequences; an invalid byte is 1.
    std::size_t CharLength(std::string_view s, std::size_t pos) const;

    // Lossless: ToNarrow(ToWide(b)) == b for every byte string b. Bytes that do
    // not decode become U+DC80+byte and go back to the same byte. Characters the
    // code page cannot hold become '?'.
    virtual std::u16string ToWide(std::string_view narrow) const = 0;
    virtual std::string ToNarrow(std::u16string_view wide) const = 0;
    // True when every character of `wide` has a form in this code page.
    virtual bool CanEncode(std::u16string_view wide) const = 0;

protected:
    CodePage(std::string name, bool utf8) : name_(std::move(name)), utf8_(utf8) {}
    std::string name_;
    bool utf8_;
    bool lead_[256] = {};
};

// The conversions of the local code page.
std::u16string StrToWide(std::string_view narrow);
std::string StrToNarrow(std::u16string_view wide);

}  // namespace rorur
