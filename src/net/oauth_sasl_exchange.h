// The exchange of an AUTH with an OAuth 2.0 access token, which POP3 and SMTP
// run alike and only phrase differently (a "+ " or a 334 continuation, the
// longest command line): the AUTH command with the initial response on its
// line or held for the continuation, the answer to the error challenge of a
// refused token, and the one renewal of a refused token per session.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "net/oauth_sasl.h"
#include "net/session.h"

namespace rorur {

class OAuthSaslExchange {
public:
    OAuthSaslExchange() = default;
    OAuthSaslExchange(const OAuthSaslExchange&) = delete;
    OAuthSaslExchange& operator=(const OAuthSaslExchange&) = delete;
    ~OAuthSaslExchange();

    // The AUTH command for `oauth`, whose token is wiped: the initial
    // response on its line when it fits `lineMax`, else after the server's
    // continuation. Shown with the mechanism only. An error text when the
    // credentials cannot go.
    [[nodiscard]] std::optional<std::u16string> Start(OAuthCredentials& oauth, std::size_t lineMax,
                                                      SessionCommand& command);

    // The server's continuation with `challenge` (Base64): the held initial
    // response, or, when none is held, the answer to the error challenge of
    // a refused token, after which Refused() holds until the final refusal.
    [[nodiscard]] SessionCommand Continue(std::string_view challenge, OAuthMechanism mechanism);

    // The error challenge of a refused token was answered.
    [[nodiscard]] bool Refused() const { return !refusal_.empty(); }
    // Its clear text.
    [[nodiscard]] const std::u16string& Refusal() const { return refusal_; }

    // The server's final reply came: a held response goes.
    void Answered();

    // What renewing a refused token came to.
    enum class Renewal {
        NotTried,  // no refresh token, or renewed once already: the refusal stands
        Renewed,   // a new token is in `oauth`: Start again
        Failed,    // the text is in `error`
    };
    // Renews the token once per session through `oauth.renew`, shown as
    // "Renewing the sign-in token".
    [[nodiscard]] Renewal Renew(OAuthCredentials& oauth, SessionEvents& events, std::u16string_view refusal,
                                std::u16string& error);

private:
    std::string pending_;     // an initial response waiting for the server's continuation
    std::u16string refusal_;  // the clear text of a refused token
    bool renewed_ = false;
};

}  // namespace rorur
