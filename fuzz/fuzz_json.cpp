// The JSON answers of OAuth 2.0 endpoints and the error challenges of mail
// servers, from arbitrary bytes: no crash, no read past the input, and a
// parsed value quotes and parses back to itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/json_flat.h"
#include "net/oauth_sasl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    rorur::JsonFlat json;
    if (rorur::JsonFlatParse(text, json)) {
        for (const auto& [key, value] : json.values) {
            rorur::JsonFlat again;
            const std::string object = "{" + rorur::JsonQuote(key) + ":" + rorur::JsonQuote(value) + "}";
            if (!rorur::JsonFlatParse(object, again) || again.Get(key) != value) __builtin_trap();
        }
    }
    (void)rorur::OAuthChallengeErrorText(text);
    return 0;
}
