// The interactive sign-in of an account: the authorisation code flow with
// PKCE (RFC 7636) and a loopback redirect (RFC 8252). The browser is sent to
// the provider's page with OAuthAuthorizationUrl; the provider sends it back
// to a one-shot listener on 127.0.0.1 at a port chosen by the system, which
// takes the code and answers the browser with a short page.
#pragma once

#include <string>
#include <string_view>

#include "net/oauth_token.h"

namespace rorur {

struct OAuthAuthorization {
    std::string verifier;   // 43 characters of the unreserved set
    std::string challenge;  // BASE64URL(SHA-256(verifier))
    std::string state;      // ties the answer to this request
    std::string redirectUri;
};

// A fresh verifier, challenge and state; false when no random bytes came.
bool OAuthAuthorizationPrepare(OAuthAuthorization& authorization);

// The S256 challenge of a verifier.
std::string PkceChallenge(std::string_view verifier);

std::string OAuthAuthorizationUrl(const OAuthProvider& provider, const OAuthClient& client,
                                  const OAuthAuthorization& authorization, std::string_view loginHint);

class OAuthLoopback {
public:
    OAuthLoopback() = default;
    ~OAuthLoopback();
    OAuthLoopback(const OAuthLoopback&) = delete;
    OAuthLoopback& operator=(const OAuthLoopback&) = delete;

    // Listens on 127.0.0.1 at a free port; false with the reason.
    bool Listen(std::u16string& error);
    // "http://127.0.0.1:PORT/"
    std::string RedirectUri() const;
    int Fd() const { return fd_; }

    enum class Poll { Waiting, Done, Failed };
    // Waits up to `waitMs` for the browser's request. Done: `code` holds the
    // code, provided the request's state equals `expectedState`; Failed:
    // `error` says why (the user refused, a wrong state, a bad request).
    // Requests for other paths (a browser's /favicon.ico) are answered 404
    // and waited past.
    Poll Take(int waitMs, const std::string& expectedState, std::string& code, std::u16string& error);

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace rorur
