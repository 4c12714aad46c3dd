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
    SessionCommand command;
    if (auto error = oauth_.Start(*options_.OAuth, kSmtpInitialResponseMax, command)) return Failed(std::move(*error));
    state_ = SmtpState::OAuth;
    const StepResult result = CommandShownAs(std::move(command.bytes), std::move(*command.shown));
    SecretWipe(command.bytes);
    return result;
}

// The server refused the token: once per session, a token renewed through
// the refresh token and the AUTH sent again (SMTP takes another AUTH after a
// failed one). Empty when there is no renewal to try, so the refusal stands.
std::optional<StepResult> SmtpSession::OAuthRetry(std::u16string_view refusal) {
    std::u16string error;
    switch (oauth_.Renew(*options_.OAuth, events_, refusal, error)) {
    case OAuthSaslExchange::Renewal::NotTried:
        return std::nullopt;
    case OAuthSaslExchange::Renewal::Failed:
        authTried_ = false;
        return Failed(std::move(error));
    case OAuthSaslExchange::Renewal::Renewed:
        break;
    }
    return OAuthStart();
}

StepResult SmtpSession::OAuthStep(std::string_view line, int code) {
    if (state_ == SmtpState::OAuthRefused) {
        Account().OAuthAccessToken.clear();
        if (auto retried = OAuthRetry(oauth_.Refusal())) return *retried;
        authTried_ = false;
        return Failed(oauth_.Refusal());
    }
    if (code == kSmtpContinue) {
        SessionCommand answer =
            oauth_.Continue(line.size() > 4 ? line.substr(4) : std::string_view(), options_.OAuth->mechanism);
        if (oauth_.Refused()) state_ = SmtpState::OAuthRefused;
        const bool sent = Send(std::move(answer.bytes), std::move(answer.shown));
        SecretWipe(answer.bytes);
        if (!sent) return Failed(u"Send error");
        return StepResult::Continue;
    }
    oauth_.Answered();
    if (code >= 400) Account().OAuthAccessToken.clear();
    // 535 blames the credentials; a 454 (the token could not be checked for
    // now) or a mechanism the server lacks blames no token.
    if (code == kSmtpCredentialsRefused) {
        if (auto retried = OAuthRetry(ReplyAppended(u"Login to SMTP server failed\n\n", reply_))) return *retried;
    }
    // The login's result goes where the other mechanisms' does.
    state_ = SmtpState::Helo;
    return Helo(line, code);
}

}  // namespace rorur
