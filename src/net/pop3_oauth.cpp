// Signing in to a POP3 server with an OAuth 2.0 access token: AUTH with
// XOAUTH2 or OAUTHBEARER (RFC 5034), the initial response on the command
// line or, when it is too long for one, after the server's "+ ".
#include "text/codepage.h"

#include "net/pop3_lines.h"
#include "net/pop3_session.h"

namespace rorur {

StepResult PopSession::OAuthStart() {
    if (options_.OAuth->user.empty()) return Fail(u"No username set");
    SessionCommand command;
    if (auto error = oauth_.Start(*options_.OAuth, kPop3InitialResponseMax, command)) return Fail(std::move(*error));
    login_ = PopLoginState::OAuth;
    const bool sent = Send(std::move(command.bytes), std::move(command.shown));
    SecretWipe(command.bytes);
    if (!sent) return Fail(u"Send error");
    return StepResult::Continue;
}

// The server refused the token: once per session, a token renewed through
// the refresh token and the AUTH sent again (the server stays in its
// authorisation state after a failed AUTH). Empty when there is no renewal
// to try, so the refusal stands.
std::optional<StepResult> PopSession::OAuthRetry(std::u16string_view refusal) {
    std::u16string error;
    switch (oauth_.Renew(*options_.OAuth, events_, refusal, error)) {
    case OAuthSaslExchange::Renewal::NotTried:
        return std::nullopt;
    case OAuthSaslExchange::Renewal::Failed:
        return Fail(std::move(error));
    case OAuthSaslExchange::Renewal::Renewed:
        break;
    }
    return OAuthStart();
}

StepResult PopSession::OAuthStep(std::string_view line) {
    ShowLogged(line);
    if (login_ == PopLoginState::OAuthRefused) {
        box_.OAuthAccessToken.clear();
        if (auto retried = OAuthRetry(oauth_.Refusal())) return *retried;
        return Fail(oauth_.Refusal());
    }
    if (line.size() >= 1 && line[0] == '+' && (line.size() == 1 || line[1] == ' ')) {
        const std::string_view challenge = line.size() > 2 ? line.substr(2) : std::string_view();
        SessionCommand answer = oauth_.Continue(challenge, options_.OAuth->mechanism);
        if (oauth_.Refused()) login_ = PopLoginState::OAuthRefused;
        const bool sent = Send(std::move(answer.bytes), std::move(answer.shown));
        SecretWipe(answer.bytes);
        if (!sent) return Fail(u"Send error");
        return StepResult::Continue;
    }
    oauth_.Answered();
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
    login_ = PopLoginState::LoggedIn;
    return LoggedIn();
}

}  // namespace rorur
