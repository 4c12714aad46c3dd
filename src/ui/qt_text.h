// Conversions between Qt's strings and the core's UTF-16 strings.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace rorur {

// The length is passed along, so the view needs no terminating zero.
inline QString Q(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
inline QString Q(const std::u16string& s) { return Q(std::u16string_view(s)); }
// No value gives a null QString, which an edit shows as empty text, just like an empty value.
inline QString Q(const std::optional<std::u16string>& s) { return s ? Q(std::u16string_view(*s)) : QString(); }
inline std::u16string W16(const QString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size()));
}

}  // namespace rorur
