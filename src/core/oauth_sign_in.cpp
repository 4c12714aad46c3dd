/*
 * Signs an account in through the browser in two phases that share the member fields. Start fills
 * in the provider, client, authorization and listener; Poll, called again while it returns
 * Waiting, takes the code from the listener, trades it for tokens and writes them to the box.
 */
#include "core/oauth_sign_in.h"

#include <chrono>

#include "text/codepage.h"

#include "core/oauth_account.h"

namespace rorur {

bool OAuthSignIn::Start(const MailBox& box, std::string& url, std::u16string& error) {
    if (!OAuthProviderOf(box, provider_, error)) return false;
    client_ = OAuthClientOf(box);
    if (client_.clientId.empty()) {
        error = u"No client id set for this account";
        return false;
    }
    loopback_ = std::make_unique<OAuthLoopback>();
    if (!loopback_->Listen(error)) return false;
    if (!OAuthAuthorizationPrepare(authorization_)) {
        error = u"No random numbers for the sign-in";
        return false;
    }
    // The address is taken from the listener, so Listen comes first. The same string goes into the
    // URL here and into the exchange in Poll.
    authorization_.redirectUri = loopback_->RedirectUri();
    url = OAuthAuthorizationUrl(provider_, client_, authorization_, box.User ? StrToNarrow(*box.User) : "");
    return true;
}

OAuthSignIn::State OAuthSignIn::Poll(MailBox& box, int waitMs, std::u16string& error) {
    if (!loopback_) {
        error = u"The sign-in was not started";
        return State::Failed;
    }
    std::string code;
    switch (loopback_->Take(waitMs, authorization_.state, code, error)) {
    case OAuthLoopback::Poll::Waiting:
        return State::Waiting;
    case OAuthLoopback::Poll::Failed:
        return State::Failed;
    case OAuthLoopback::Poll::Done:
        break;
    }
    // With the listener gone, a further Poll fails until Start has run again.
    loopback_.reset();
    OAuthTokens tokens;
    if (OAuthExchangeCode(provider_, client_, code, authorization_.verifier, authorization_.redirectUri, tokens,
                          error) != OAuthGrantResult::Ok)
        return State::Failed;
    // Checked before the box is touched, so this failure leaves its earlier tokens in place.
    if (tokens.refreshToken.empty()) {
        error = u"The provider gave no lasting sign-in (no refresh token).";
        return State::Failed;
    }
    box.OAuthRefreshToken = StrToWide(tokens.refreshToken);
    box.OAuthAccessToken = tokens.accessToken;
    box.OAuthAccessExpires =
        tokens.expires == std::chrono::system_clock::time_point{}
            ? 0
            : std::chrono::duration_cast<std::chrono::seconds>(tokens.expires.time_since_epoch()).count();
    return State::SignedIn;
}

}  // namespace rorur
