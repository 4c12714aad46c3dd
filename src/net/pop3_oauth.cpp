// Signing in to a POP3 server with an OAuth 2.0 access token: AUTH with
// XOAUTH2 or OAUTHBEARER (RFC 5034), the initial response on the command
// line or, when it is too long for one, after the server's "+ ".
#include "text/codepage.h"

#include "net/pop3_lines.h"
#include "net/pop3_session.h"

namespace rorur {
StepResult PopSession::OAuthStart() {
    OAuthCredentials& oauth = *options_.OAuth;
    if (oauth.user.empty()) return Fail(u"No username set");
    if (oauth.token.empty()) return Fail(u"No sign-in token");
    if (oauth.user.find_first_of("\r\n") != std::string::npos || oauth.token.find_first_of("\r\n") != std::string::npos)
        return Fail(u"Username or password holds a line break");
    std::string response = OAuthInitialResponse(oauth.mechanism, oauth.user, oauth.token, oauth.host, oauth.port);
    SecretWipe(oauth.token);
    const std::string name = OAuthMechanismName(oauth.mechanism);
    std::string command = "AUTH " + name;
    if (response.size() <= kPop3InitialResponseMax) {
        command += " " + response;
        SecretWipe(response);
    } else {
        oauthPending_ = std::move(response);
    }
    state_ = POP_AUTH;
    // The log shows the mechanism only, never the token.
    const bool sent = Send(command + "\r\n", StrToWide("AUTH " + name + (oauthPending_.empty() ? " ****" : "")));
    SecretWipe(command);
    if (!sent) return Fail(u"Send error");
    return StepResult::Continue;
}

// The server refused the token: once per session, a token renewed through
// the refresh token and the AUTH sent again (the server stays in its
// authorisation state after a failed AUTH). Empty when there is no renewal
// to try, so the refusal stands.
std::optional<StepResult> PopSession::OAuthRetry(std::u16string_view refusal) {
    OAuthCredentials& oauth = *options_.OAuth;
    if (oauthRenewed_ || !oauth.renew) return std::nullopt;
    oauthRenewed_ = true;
    events_.Show(u"Renewing the sign-in token");
    const OAuthRenewal renewal = oauth.renew(oauth.token);
    if (!renewal.ok) {
        SecretWipe(oauth.token);
        return Fail(OAuthRenewalFailedText(renewal, refusal));
    }
    return OAuthStart();
}

StepResult PopSession::OAuthStep(std::string_view line) {
    ShowLogged(line);
    if (state_ == POP_AUTH_REFUSED) {
        box_.OAuthAccessToken.clear();
        if (auto retried = OAuthRetry(oauthRefusal_)) return *retried;
        return Fail(oauthRefusal_);
    }
    if (line.size() >= 1 && line[0] == '+' && (line.size() == 1 || line[1] == ' ')) {
        const std::string_view challenge = line.size() > 2 ? line.substr(2) : std::string_view();
        if (!oauthPending_.empty()) {
            const bool sent = Send(oauthPending_ + "\r\n", std::u16string(u"****"));
            SecretWipe(oauthPending_);
            if (!sent) return Fail(u"Send error");
            return StepResult::Continue;
        }
        // A refused token: the server explains in a challenge and waits for
        // an answer before its final -ERR.
        oauthRefusal_ = OAuthChallengeErrorText(challenge);
        state_ = POP_AUTH_REFUSED;
        if (!Send(OAuthErrorChallengeAnswer(options_.OAuth->mechanism) + "\r\n", std::nullopt))
            return Fail(u"Send error");
        return StepResult::Continue;
    }
    SecretWipe(oauthPending_);
    if (!PopPositive(line)) {
        // Only a refusal of the token itself (no response code, or [AUTH])
        // makes the next session fetch a new one: a token server that is down
        // gives [SYS/TEMP].
        constexpr std::u16string_view refused = u"The server refused the sign-in token\n\n";
        if (PopRefusalOf(line) == PopRefusal::Credentials) {
            box_.OAuthAccessToken.clear();
            if (auto retried = OAuthRetry(ReplyAppended(refused, line))) return *retried;
        }
        return FailLogin(line, refused);
    }
    state_ = POP_LOGGED_IN;
    return LoggedIn();
}

}  // namespace rorur
