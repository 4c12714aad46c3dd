// Address-list helpers used when showing and sending mail.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace rorur {

// The part from the first '<' through the first '>' after it (brackets kept);
// empty when either is missing.
std::string AngleAddress(std::string_view s);
// From a References value: which = 0 the last id, 1 the one before it (a single
// id serves both), as AngleAddress gives it.
std::string ReferencesPick(std::string_view references, int which);
// The bare address of the first entry of an address list; returns the index of
// the ',' that ends the entry, or list.size().
std::size_t AddressExtract(std::u16string_view list, std::u16string& dst);
std::size_t AddressExtract(std::string_view list, std::string& dst);
// The first entry as typed (display name and all); returns the index of the ','
// that ends it, or list.size().
std::size_t AddressSplitNext(std::u16string_view list, std::u16string& dst);
std::size_t AddressSplitNext(std::string_view list, std::string& dst);
// ',', '<' and '>' replaced by '_' (for a display name in a From header).
std::u16string DisplayNameSanitize(std::u16string_view src);
// Appends " (label: a, b)" with the bare address of each entry; an absent list
// appends nothing, an empty one " (label)".
void AddressListLabel(std::u16string_view label, const std::optional<std::u16string>& list, std::u16string& dst);
// Appends " (name1  name2)" with the file name of each U+00A0-separated path; an
// absent or empty list appends nothing.
void AttachListLabel(const std::optional<std::u16string>& list, std::u16string& dst);

// The separator of the paths in an outgoing mail's attachment list.
inline constexpr char16_t kAttachSeparator = 0x00A0;

}  // namespace rorur
