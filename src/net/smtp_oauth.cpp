// Signing in to an SMTP server with an OAuth 2.0 access token: AUTH with
// XOAUTH2 or OAUTHBEARER, the initial response on the command line or, when
// it is too long for one, after the server's 334.
#include "text/codepage.h"

#include "net/smtp_session.h"

namespace rorur {
namespace {

constexpr int kSmtpContinue = 334;

}  // namespace

StepResult SmtpSession::OAuthStart() {
    OAuthCredentials& oauth = *options_.OAuth;
    if (oauth.token.empty()) return Failed(u"No sign-in token");
    if (oauth.user.find_first_of("\r\n") != std::string::npos || oauth.token.find_first_of("\r\n") != std::string::npos)
        return Failed(u"Username or password holds a line break");
    std::string response = OAuthInitialResponse(oauth.mechanism, oauth.user, oauth.token, oauth.host, oauth.port);
    SecretWipe(oauth.token);
    const std::string name = OAuthMechanismName(oauth.mechanism);
    std::string command = "AUTH " + name;
    if (response.size() <= kSmtpInitialResponseMax) {
        command += " " + response;
        SecretWipe(response);
    } else {
        oauthPending_ = std::move(response);
    }
    state_ = SMTP_OAUTH;
    // Shown and logged with the mechanism only.
    const StepResult result =
        CommandShownAs(command + "\r\n", StrToWide("AUTH " + name + (oauthPending_.empty() ? " ****" : "")));
    SecretWipe(command);
    return result;
}

StepResult SmtpSession::OAuthStep(std::string_view line, int code) {
    if (state_ == SMTP_OAUTH_REFUSED) {
        authTried_ = false;
        Account().OAuthAccessToken.clear();
        return Failed(oauthRefusal_);
    }
    if (code == kSmtpContinue) {
        if (!oauthPending_.empty()) {
            const StepResult result = CommandShownAs(oauthPending_ + "\r\n", u"****");
            SecretWipe(oauthPending_);
            return result;
        }
        // A refused token: the server explains in a challenge and waits for
        // an answer before its final refusal.
        oauthRefusal_ = OAuthChallengeErrorText(line.size() > 4 ? line.substr(4) : std::string_view());
        state_ = SMTP_OAUTH_REFUSED;
        if (!Send(OAuthErrorChallengeAnswer(options_.OAuth->mechanism) + "\r\n", std::nullopt))
            return Failed(u"Send error");
        return StepResult::Continue;
    }
    SecretWipe(oauthPending_);
    if (code >= 400) Account().OAuthAccessToken.clear();
    // The login's result goes where the other mechanisms' does.
    state_ = SMTP_HELO;
    return Helo(line, code);
}

}  // namespace rorur
