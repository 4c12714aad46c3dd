/*
 * Runs the browser half of an OAuth 2.0 authorization code sign-in with PKCE. The secrets are
 * prepared first and the loopback listener is opened; its redirect address must be put into the
 * authorization before the URL for the browser is built. Take is then called repeatedly until the
 * browser comes back with a code or an error. The state sent in the URL ties that answer to this
 * sign-in, and the verifier is kept out of the URL, which carries only its hash.
 */
#include "net/oauth_authorize.h"

#include <arpa/inet.h>
#include <map>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "text/base64.h"
#include "text/codepage.h"
#include "text/url_escape.h"

#include "net/https_client.h"

namespace rorur {
namespace {

// The URL alphabet of Base64, without padding, so the text can stand in a query unescaped. 32
// bytes encode to 44 characters, the last a '=', which leaves 43.
std::string Base64Url(std::string_view bytes) {
    std::string text = Base64Encode(bytes);
    while (!text.empty() && text.back() == '=') text.pop_back();
    for (char& c : text) {
        if (c == '+') c = '-';
        else if (c == '/') c = '_';
    }
    return text;
}

bool RandomText(std::size_t bytes, std::string& out) {
    std::string raw(bytes, '\0');
    // RAND_bytes answers 1 only on success; otherwise `out` is left alone, so no predictable text
    // is ever handed on.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1) return false;
    out = Base64Url(raw);
    return true;
}

// The query parameters of a request target ("/?code=…&state=…").
std::map<std::string, std::string> QueryOf(std::string_view target) {
    std::map<std::string, std::string> query;
    const std::size_t mark = target.find('?');
    if (mark == std::string_view::npos) return query;
    std::string_view rest = target.substr(mark + 1);
    while (!rest.empty()) {
        const std::size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        const std::size_t eq = pair.find('=');
        // Names and values are decoded only after the cuts at '&' and '=', so an escaped %26
        // within a value does not split it. A part without '=' is left out, and a repeated name
        // keeps its last value.
        if (eq != std::string_view::npos) query[UrlDecode(pair.substr(0, eq))] = UrlDecode(pair.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return query;
}

// The text goes into the page as it is, without HTML escaping. The callers pass fixed sentences;
// keep text from the request out of it.
void Answer(int fd, int status, std::string_view text) {
    const std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Rorur</title></head><body><p>" +
                             std::string(text) + "</p></body></html>";
    const std::string reply =
        "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Not Found") +
        "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(page.size()) +
        "\r\nConnection: close\r\n\r\n" + page;
    std::size_t sent = 0;
    while (sent < reply.size()) {
        // send may take only part of the reply, hence the loop. Without MSG_NOSIGNAL, a browser
        // that has already closed the connection would raise SIGPIPE, which ends the process by
        // default.
        const ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
}

// The request line's target, read within a few seconds and 8 KB.
bool ReadTarget(int fd, std::string& target) {
    std::string request;
    // The request line may arrive in pieces, so the bytes are gathered until its CR LF is there.
    // The headers are not needed.
    while (request.find("\r\n") == std::string::npos && request.size() < 8192) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) return false;
        char buffer[1024];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t end = request.find("\r\n");
    if (end == std::string::npos || request.compare(0, 4, "GET ") != 0) return false;
    // "GET /?code=a HTTP/1.1" is cut to "/?code=a HTTP/1.1" and then, at the space, to "/?code=a".
    const std::string line = request.substr(4, end - 4);
    target = line.substr(0, line.find(' '));
    return true;
}

}  // namespace

std::string PkceChallenge(std::string_view verifier) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    // The 32 raw digest bytes are encoded, not their hex form, as the S256 method announced in the
    // URL requires.
    return Base64Url(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

// On false the authorization may be partly filled and must not be used. The redirect address is
// not set here.
bool OAuthAuthorizationPrepare(OAuthAuthorization& authorization) {
    if (!RandomText(32, authorization.verifier) || !RandomText(16, authorization.state)) return false;
    authorization.challenge = PkceChallenge(authorization.verifier);
    return true;
}

std::string OAuthAuthorizationUrl(const OAuthProvider& provider, const OAuthClient& client,
                                  const OAuthAuthorization& authorization, std::string_view loginHint) {
    FormFields fields = {
        {"response_type", "code"},         {"client_id", client.clientId}, {"redirect_uri", authorization.redirectUri},
        {"scope", provider.scope},         {"state", authorization.state}, {"code_challenge", authorization.challenge},
        {"code_challenge_method", "S256"}, {"access_type", "offline"}};
    if (!loginHint.empty()) fields.emplace_back("login_hint", std::string(loginHint));
    // An endpoint that already has a query is extended with '&', as a second '?' would not start
    // new parameters.
    const char joiner = provider.authorizationEndpoint.find('?') == std::string::npos ? '?' : '&';
    return provider.authorizationEndpoint + joiner + FormEncode(fields);
}

OAuthLoopback::~OAuthLoopback() {
    if (fd_ >= 0) ::close(fd_);
}

bool OAuthLoopback::Listen(std::u16string& error) {
    // Non-blocking, so that accept4 in Take returns at once if the connection poll reported has
    // gone again.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below. The loopback
    // address keeps the listener out of reach of other machines.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // The tests run in order and stop at the first failure. A socket that was opened stays in fd_
    // and is closed by the destructor.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        error = u"Could not wait for the browser's answer";
        return false;
    }
    port_ = ntohs(address.sin_port);
    return true;
}

// Needs the port that Listen stores, so call it only after Listen has succeeded.
std::string OAuthLoopback::RedirectUri() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

// Handles at most one connection per call. Waiting means nothing usable came and the caller may
// call again; Failed sets `error`, and Done sets `code`.
OAuthLoopback::Poll OAuthLoopback::Take(int waitMs, const std::string& expectedState, std::string& code,
                                        std::u16string& error) {
    pollfd p{fd_, POLLIN, 0};
    if (fd_ < 0 || ::poll(&p, 1, waitMs) <= 0) return Poll::Waiting;
    // On Linux the accepted socket does not inherit the non-blocking mode, so Answer's send waits
    // for room instead of giving up.
    const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return Poll::Waiting;
    std::string target;
    const bool read = ReadTarget(client, target);
    // Browsers also ask for things such as /favicon.ico. Those get a 404 and the wait goes on, so
    // they do not end the sign-in.
    if (!read || (target != "/" && target.rfind("/?", 0) != 0)) {
        if (read) Answer(client, 404, "Not found.");
        ::close(client);
        return Poll::Waiting;
    }
    auto query = QueryOf(target);
    Poll result = Poll::Failed;
    // Checked before anything else in the query is used. A missing parameter reads as an empty
    // string, so an answer without a state does not match the random one from
    // OAuthAuthorizationPrepare.
    if (query["state"] != expectedState) {
        error = u"The browser's answer did not belong to this sign-in.";
        Answer(client, 200, "This answer does not belong to the sign-in that Rorur started.");
    } else if (!query["error"].empty()) {
        error = u"The sign-in was not completed (" + StrToWide(query["error"]) + u").";
        Answer(client, 200, "The sign-in was not completed. You can close this page.");
    } else if (query["code"].empty()) {
        error = u"The browser's answer held no code.";
        Answer(client, 200, "The sign-in answer held no code.");
    } else {
        code = query["code"];
        result = Poll::Done;
        Answer(client, 200, "Rorur is signed in. You can close this page and go back to Rorur.");
    }
    ::close(client);
    return result;
}

}  // namespace rorur
