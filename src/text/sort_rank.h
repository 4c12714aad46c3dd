// Ranks of many texts in the order of StrCompareNoCase, for sorting a long
// list by a text column: one collation key per distinct text, made on a few
// threads, in place of a collation for every pair.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace rorur {

// rank[i] < rank[j] exactly when StrCompareNoCase(texts[i], texts[j]) < 0;
// texts that compare equal get the same rank. Ranks run from 0 without gaps.
std::vector<std::uint32_t> StrRanksNoCase(const std::vector<std::u16string_view>& texts);

}  // namespace rorur
