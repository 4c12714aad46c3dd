#include "net/oauth_sasl_exchange.h"

#include "text/codepage.h"

namespace rorur {
namespace {

bool HoldsLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

OAuthSaslExchange::~OAuthSaslExchange() { SecretWipe(pending_); }

std::optional<std::u16string> OAuthSaslExchange::Start(OAuthCredentials& oauth, std::size_t lineMax,
                                                       SessionCommand& command) {
    if (oauth.token.empty()) return u"No sign-in token";
    if (HoldsLineBreak(oauth.user) || HoldsLineBreak(oauth.token)) return u"Username or password holds a line break";
    refusal_.clear();
    std::string response = OAuthInitialResponse(oauth.mechanism, oauth.user, oauth.token, oauth.host, oauth.port);
    SecretWipe(oauth.token);
    const std::string name = OAuthMechanismName(oauth.mechanism);
    command.bytes = "AUTH " + name;
    if (response.size() <= lineMax) {
        command.bytes += " " + response;
        SecretWipe(response);
    } else {
        pending_ = std::move(response);
    }
    command.bytes += "\r\n";
    // The log shows the mechanism only, never the token.
    command.shown = StrToWide("AUTH " + name + (pending_.empty() ? " ****" : ""));
    return std::nullopt;
}

SessionCommand OAuthSaslExchange::Continue(std::string_view challenge, OAuthMechanism mechanism) {
    if (!pending_.empty()) {
        SessionCommand response{pending_ + "\r\n", std::u16string(u"****")};
        SecretWipe(pending_);
        return response;
    }
    // A refused token: the server explains in a challenge and waits for an
    // answer before its final refusal.
    refusal_ = OAuthChallengeErrorText(challenge);
    return {OAuthErrorChallengeAnswer(mechanism) + "\r\n", std::nullopt};
}

void OAuthSaslExchange::Answered() { SecretWipe(pending_); }

OAuthSaslExchange::Renewal OAuthSaslExchange::Renew(OAuthCredentials& oauth, SessionEvents& events,
                                                    std::u16string_view refusal, std::u16string& error) {
    if (renewed_ || !oauth.renew) return Renewal::NotTried;
    renewed_ = true;
    events.Show(u"Renewing the sign-in token");
    const OAuthRenewal renewal = oauth.renew(oauth.token);
    if (!renewal.ok) {
        SecretWipe(oauth.token);
        error = OAuthRenewalFailedText(renewal, refusal);
        return Renewal::Failed;
    }
    return Renewal::Renewed;
}

}  // namespace rorur
