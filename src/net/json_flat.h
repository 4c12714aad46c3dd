// A reader for the flat JSON objects that OAuth 2.0 endpoints answer with
// ({"access_token":"…","expires_in":3599,…}): the top-level members whose
// values are strings, numbers or literals. Nested values are skipped. Never
// throws and never reads past its input; malformed input gives false.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace rorur {

struct JsonFlat {
    // Strings unescaped (\uXXXX as UTF-8); numbers and literals as written.
    std::map<std::string, std::string> values;

    std::optional<std::string> Get(std::string_view key) const;
    // A number or a numeric string; absent when neither.
    std::optional<long long> GetInt(std::string_view key) const;
};

bool JsonFlatParse(std::string_view text, JsonFlat& out);

// `text` as a JSON string literal (with the quotes).
std::string JsonQuote(std::string_view text);

}  // namespace rorur
