/*
 * Stores UTF-16 text in whichever of UTF-8 and UTF-16 takes fewer bytes, and widens it again on
 * demand. HoldWide measures first, then picks the form and fills bytes_; FromUtf8 reaches the same
 * choice from UTF-8 input without widening it when it can. The form depends on the text alone, and
 * equality relies on that because it compares form and bytes. AppendWide reverses each form, and
 * the functions at the end join this to the local code page.
 */
#include "text/compact_text.h"

#include <cstring>

#include "text/codepage.h"
#include "text/utf8.h"

namespace rorur {
namespace {

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The UTF-8 length of `wide`, each lone surrogate counted as three bytes.
struct Measure {
    std::size_t bytes = 0;
    bool loneSurrogate = false;
};

// Must take the same branches as EncodeWide: HoldWide sizes the buffer from this count, and
// EncodeWide writes without a bounds check.
Measure MeasureWide(std::u16string_view wide) {
    Measure m;
    const std::size_t n = wide.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t u = wide[i];
        if (u < 0x80) {
            m.bytes += 1;
        } else if (u < 0x800) {
            m.bytes += 2;
        } else if (IsHigh(u) && i + 1 < n && IsLow(wide[i + 1])) {
            m.bytes += 4;
            ++i;
        } else {
            // A surrogate that reaches this branch has no partner. It is written in three bytes
            // like its neighbours, but the result is no longer valid UTF-8.
            if (IsHigh(u) || IsLow(u)) m.loneSurrogate = true;
            m.bytes += 3;
        }
    }
    return m;
}

void EncodeWide(std::u16string_view wide, char* o) {
    const std::size_t n = wide.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t u = wide[i];
        if (u < 0x80) {
            *o++ = static_cast<char>(u);
        } else if (u < 0x800) {
            *o++ = static_cast<char>(0xC0 | (u >> 6));
            *o++ = static_cast<char>(0x80 | (u & 0x3F));
        } else if (IsHigh(u) && i + 1 < n && IsLow(wide[i + 1])) {
            // For 0xD83D 0xDE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98
            // 80.
            const std::uint32_t cp = 0x10000 + ((u - 0xD800u) << 10) + (wide[i + 1] - 0xDC00u);
            *o++ = static_cast<char>(0xF0 | (cp >> 18));
            *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (cp & 0x3F));
            ++i;
        } else {
            *o++ = static_cast<char>(0xE0 | (u >> 12));
            *o++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (u & 0x3F));
        }
    }
}

// Decodes what EncodeWide wrote (lone surrogates in their three-byte form).
void DecodeWtf8(std::string_view in, std::u16string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    const std::size_t base = out.size();
    // Makes room for the largest possible result; the resize at the end cuts off what was not
    // used. What `out` held before stays in front.
    out.resize(base + n);  // never more units than bytes
    char16_t* o = out.data() + base;
    std::size_t i = 0;
    while (i < n) {
        const unsigned c = p[i];
        // The first byte alone picks the length, as the input comes from EncodeWide. ED B2 81
        // gives 0xD000 + 0xC80 + 0x01 = U+DC81, the lone surrogate that went in.
        if (c < 0x80) {
            *o++ = static_cast<char16_t>(c);
            i += 1;
        } else if (c < 0xE0 && i + 1 < n) {
            *o++ = static_cast<char16_t>(((c & 0x1F) << 6) | (p[i + 1] & 0x3F));
            i += 2;
        } else if (c < 0xF0 && i + 2 < n) {
            *o++ = static_cast<char16_t>(((c & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F));
            i += 3;
        } else if (i + 3 < n) {
            const std::uint32_t cp =
                ((c & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
            *o++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
            i += 4;
        } else {
            break;  // not written by EncodeWide
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
}

// The UTF-16 units of valid UTF-8, or nothing when it is not valid.
std::optional<std::size_t> ValidUtf8Units(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t units = 0, i = 0;
    while (i < n) {
        // Takes eight bytes at once while none has its top bit set, each being one ASCII unit.
        // memcpy is used because p + i need not be aligned for a 64-bit read.
        if (i + 8 <= n) {
            std::uint64_t v;
            std::memcpy(&v, p + i, 8);
            if ((v & 0x8080808080808080ULL) == 0) {
                units += 8;
                i += 8;
                continue;
            }
        }
        if (p[i] < 0x80) {
            ++units;
            ++i;
            continue;
        }
        const std::size_t len = Utf8SequenceLength(s, i);
        if (len == 0) return std::nullopt;
        // A four-byte sequence becomes a surrogate pair, a shorter one a single unit.
        units += len == 4 ? 2 : 1;
        i += len;
    }
    return units;
}

}  // namespace

CompactText::CompactText(std::u16string_view wide) { HoldWide(wide); }

void CompactText::HoldWide(std::u16string_view wide) {
    const Measure m = MeasureWide(wide);
    // A tie goes to UTF-8: "a" with one kana is 4 bytes either way and is held as UTF-8, while
    // three kana are 9 against 6 and stay UTF-16. Empty text gets kUtf8, the same as a
    // default-constructed object.
    if (m.bytes > wide.size() * sizeof(char16_t)) {
        form_ = Form::kUtf16;
        bytes_.assign(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(char16_t));
        return;
    }
    form_ = m.loneSurrogate ? Form::kWtf8 : Form::kUtf8;
    bytes_.resize(m.bytes);
    EncodeWide(wide, bytes_.data());
}

CompactText CompactText::FromUtf8(std::string_view utf8) {
    CompactText text;
    const std::optional<std::size_t> units = ValidUtf8Units(utf8);
    // The same tie rule as in HoldWide, seen from the other side. If the two differed, equal texts
    // could be held in different forms and compare unequal. form_ keeps its default, kUtf8.
    if (units && utf8.size() <= *units * sizeof(char16_t)) {
        text.bytes_.assign(utf8);
    } else {
        // Reached for invalid bytes, which need their escapes, and for valid text that is smaller
        // as UTF-16.
        text.HoldWide(Utf8ToUtf16(utf8));
    }
    return text;
}

void CompactText::AppendWide(std::u16string& out) const {
    switch (form_) {
    case Form::kUtf8:
        Utf8ToUtf16Append(bytes_, out);
        break;
    case Form::kWtf8:
        DecodeWtf8(bytes_, out);
        break;
    case Form::kUtf16: {
        const std::size_t base = out.size();
        out.resize(base + bytes_.size() / sizeof(char16_t));
        // Copied as bytes because bytes_ is a char buffer, not an array of char16_t.
        std::memcpy(out.data() + base, bytes_.data(), bytes_.size() / sizeof(char16_t) * sizeof(char16_t));
        break;
    }
    }
}

std::u16string CompactText::Wide() const {
    std::u16string out;
    AppendWide(out);
    return out;
}

std::optional<std::string_view> CompactText::Utf8() const {
    // Text held as UTF-16 also gives nothing here, even when it has no lone surrogate. The view
    // returned below points into bytes_ and ends with it.
    if (form_ != Form::kUtf8) return std::nullopt;
    return std::string_view(bytes_);
}

// Packs `b` first so that both sides have gone through the same choice of form; each comparison
// costs a conversion.
bool operator==(const CompactText& a, std::u16string_view b) { return a == CompactText(b); }

std::optional<std::u16string> WideOf(const std::optional<CompactText>& text) {
    if (!text) return std::nullopt;
    return text->Wide();
}

CompactText CompactFromLocal(std::string_view narrow) {
    if (CodePage::Local().IsUtf8()) return CompactText::FromUtf8(narrow);
    return CompactText(StrToWide(narrow));
}

std::string CompactToLocal(const CompactText& text) {
    // Text in the other two forms goes through UTF-16, where StrToNarrow turns escaped bytes back
    // into the raw ones.
    if (CodePage::Local().IsUtf8())
        if (const auto utf8 = text.Utf8()) return std::string(*utf8);
    return StrToNarrow(text.Wide());
}

}  // namespace rorur
