// Signing in to an SMTP server with an OAuth 2.0 access token: AUTH with
// XOAUTH2 or OAUTHBEARER, the initial response on the command line or, when
// it is too long for one, after the server's 334.
#include "text/codepage.h"

#include "net/smtp_session.h"

namespace rorur {
namespace {

constexpr int kSmtpContinue = 334;
constexpr int kSmtpCredentialsRefused = 535;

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

// The server refused the token: once per session, a token renewed through
// the refresh token and the AUTH sent again (SMTP takes another AUTH after a
// failed one). Empty when there is no renewal to try, so the refusal stands.
std::optional<StepResult> SmtpSession::OAuthRetry(std::u16string_view refusal) {
    OAuthCredentials& oauth = *options_.OAuth;
    if (oauthRenewed_ || !oauth.renew) return std::nullopt;
    oauthRenewed_ = true;
    events_.Show(u"Renewing the sign-in token");
    const OAuthRenewal renewal = oauth.renew(oauth.token);
    if (!renewal.ok) {
        SecretWipe(oauth.token);
        authTried_ = false;
        return Failed(OAuthRenewalFailedText(renewal, refusal));
    }
    return OAuthStart();
}

StepResult SmtpSession::OAuthStep(std::string_view line, int code) {
    if (state_ == SMTP_OAUTH_REFUSED) {
        Account().OAuthAccessToken.clear();
        if (auto retried = OAuthRetry(oauthRefusal_)) return *retried;
        authTried_ = false;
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
    // 535 blames the credentials; a 454 (the token could not be checked for
    // now) or a mechanism the server lacks blames no token.
    if (code == kSmtpCredentialsRefused) {
        if (auto retried = OAuthRetry(ReplyAppended(u"Login to SMTP server failed\n\n", reply_))) return *retried;
    }
    // The login's result goes where the other mechanisms' does.
    state_ = SMTP_HELO;
    return Helo(line, code);
}

}  // namespace rorur
