// A small HTTPS client for the OAuth 2.0 endpoints (token, discovery), on
// libcurl. Only https URLs are fetched; the server's certificate is checked
// against the system's authorities, or the file and folder that SSL_CERT_FILE
// and SSL_CERT_DIR name, as the mail sessions' TLS does. No redirects.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rorur {

struct HttpsResponse {
    long status = 0;       // the HTTP status; 0 when no answer came
    std::string body;      // at most kHttpsBodyMax bytes
    std::u16string error;  // why there is no answer (empty when status != 0)
};

inline constexpr std::size_t kHttpsBodyMax = 1 << 20;

using FormFields = std::vector<std::pair<std::string, std::string>>;

// application/x-www-form-urlencoded
std::string FormEncode(const FormFields& fields);

HttpsResponse HttpsPostForm(const std::string& url, const FormFields& fields, std::chrono::seconds timeout);
HttpsResponse HttpsGet(const std::string& url, std::chrono::seconds timeout);

}  // namespace rorur
