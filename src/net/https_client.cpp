/*
 * Performs one blocking HTTPS request per call and reports the outcome in the returned response
 * instead of throwing for a failed transfer. GET and form POST share Perform, which differs only
 * in whether it is given a body. A fresh curl handle is made and cleaned up each time, so no
 * connection or option carries over between calls.
 */
#include "net/https_client.h"

#include <cstdlib>
#include <curl/curl.h>
#include <memory>
#include <mutex>

#include "text/codepage.h"

namespace rorur {
namespace {

// curl_global_init must be finished before a handle is made; call_once makes threads that arrive
// together wait for the first.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl may call this many times for one answer, so the limit is tested against the sum.
// Returning fewer bytes than were offered makes curl_easy_perform fail, and Perform then clears
// the body.
size_t Collect(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    const size_t n = size * count;
    if (body->size() + n > kHttpsBodyMax) return 0;  // ends the transfer
    body->append(data, n);
    return n;
}

bool IsHttps(const std::string& url) { return url.rfind("https://", 0) == 0; }

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

HttpsResponse Perform(const std::string& url, const std::string* postBody, std::chrono::seconds timeout) {
    HttpsResponse response;
    if (!IsHttps(url)) {
        response.error = u"Only https addresses are used for signing in";
        return response;
    }
    GlobalInit();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        response.error = u"Could not set up the connection";
        return response;
    }
    CURL* c = curl.get();
    // curl writes here during the transfer. Zeroed, so that an empty text means curl gave no
    // detail and the general message for the code is used.
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    // A redirect comes back as its own 3xx status, and the form is not sent on to another address.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl's timeouts from using signals, which do not suit a program with threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(timeout.count()));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
    // The same trust as the mail sessions: OpenSSL's default locations, which
    // these variables move.
    if (const char* file = std::getenv("SSL_CERT_FILE")) curl_easy_setopt(c, CURLOPT_CAINFO, file);
    if (const char* dir = std::getenv("SSL_CERT_DIR")) curl_easy_setopt(c, CURLOPT_CAPATH, dir);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &response.body);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Rorur");
    struct curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    if (postBody) {
        // Makes the request a POST. curl keeps the pointer without copying, so the body must
        // outlive the transfer; HttpsPostForm holds it in a local.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, postBody->c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(postBody->size()));
    }
    const CURLcode code = curl_easy_perform(c);
    // curl does not copy the list either, so it can be freed only once the transfer is over.
    curl_slist_free_all(headers);
    if (code != CURLE_OK) {
        response.body.clear();
        response.error =
            u"Sign-in server not reached: " + StrToWide(errorText[0] ? errorText : curl_easy_strerror(code));
        return response;
    }
    // An HTTP status such as 400 still counts as an answer: the body is kept and error stays
    // empty.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

}  // namespace

std::string FormEncode(const FormFields& fields) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const auto& [name, value] : fields) {
        // Every pair adds at least '=', so an empty `out` means the first pair even when its name
        // is empty.
        if (!out.empty()) out += '&';
        for (const std::string* part : {&name, &value}) {
            for (const char ch : *part) {
                // Unsigned, so the shift below gives a valid index for bytes from 0x80 up: 0xC3
                // becomes "%C3".
                const auto u = static_cast<unsigned char>(ch);
                if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' ||
                    u == '.' || u == '_' || u == '~') {
                    out += ch;
                } else if (u == ' ') {
                    out += '+';
                } else {
                    out += '%';
                    out += kHex[u >> 4];
                    out += kHex[u & 15];
                }
            }
            if (part == &name) out += '=';
        }
    }
    return out;
}

HttpsResponse HttpsPostForm(const std::string& url, const FormFields& fields, std::chrono::seconds timeout) {
    const std::string body = FormEncode(fields);
    return Perform(url, &body, timeout);
}

HttpsResponse HttpsGet(const std::string& url, std::chrono::seconds timeout) { return Perform(url, nullptr, timeout); }

}  // namespace rorur
