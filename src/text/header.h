// Header fields in raw message text: lookup at line starts, folding, body start.
// Positions are indexes into the block; npos stands for "not found".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace rorur {

inline constexpr std::size_t kNotFound = std::string_view::npos;

// `name` includes its colon ("Subject:"). Looks at each unfolded line start of the
// header block (it ends at an empty line or the end of the text), comparing
// ignoring case; returns the index after the name and the SP/TAB that follow it.
std::size_t HeaderFind(std::string_view block, std::string_view name);
std::size_t HeaderFind(std::u16string_view block, std::u16string_view name);
// Length of the field value that starts at `value`, up to the CR LF that ends the
// field. A fold (CR LF + SP/TAB) counts 3 with keepFolds, 1 without.
std::size_t HeaderValueLength(std::string_view value, bool keepFolds);
std::size_t HeaderValueLength(std::u16string_view value, bool keepFolds);
// The value as measured above; without keepFolds it is unfolded as RFC 5322
// says: the CR LF of each fold is removed and its SP/TAB stays.
std::string HeaderValueCopy(std::string_view value, bool keepFolds);
std::u16string HeaderValueCopy(std::u16string_view value, bool keepFolds);
// The unfolded value of the first field called `name`, without the blanks at
// its start; absent when there is none.
std::optional<std::string> HeaderGet(std::string_view block, std::string_view name);
std::optional<std::u16string> HeaderGet(std::u16string_view block, std::u16string_view name);
// The same with each fold dropped together with its SP/TAB: the form that the
// identities of stored mail were made from, kept so that they still match.
std::optional<std::string> HeaderGetJoined(std::string_view block, std::string_view name);
// Index just after the first empty line (CR LF CR LF); kNotFound when there is none.
std::size_t BodyStart(std::string_view text);
std::size_t BodyStart(std::u16string_view text);

}  // namespace rorur
