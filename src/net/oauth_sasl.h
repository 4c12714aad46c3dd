// The two SASL mechanisms that carry an OAuth 2.0 access token: XOAUTH2 and
// OAUTHBEARER (RFC 7628), as POP3 (AUTH, RFC 5034) and SMTP (AUTH) speak them.
// A refused token is answered by the server with a challenge holding a JSON
// error; the client must answer it (an empty line, or "AQ==" for OAUTHBEARER)
// before the server sends its final refusal.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace rorur {

enum class OAuthMechanism { None = 0, XOAuth2 = 1, OAuthBearer = 2 };

// A fresh access token for a session whose token the server refused.
struct OAuthRenewal {
    bool ok = false;
    bool signInAgain = false;  // the refresh token was refused: `error` asks the user to sign in again
    std::u16string error;      // why there is no new token
};
using OAuthRenew = std::function<OAuthRenewal(std::string& token)>;

// What a session signs in with in place of a password.
struct OAuthCredentials {
    OAuthMechanism mechanism = OAuthMechanism::None;
    std::string user;
    std::string token;  // the access token; wiped by the session once sent
    std::string host;   // the server's name and port, for OAUTHBEARER
    int port = 0;
    // Set when the account keeps a refresh token: a token the server refuses
    // is renewed through it and the AUTH sent once more on the same
    // connection (POP3 stays in its authorisation state, SMTP takes another
    // AUTH), never more than once per session.
    OAuthRenew renew;
};

// The error text of a session whose renewal after a refused token failed:
// the sign-in question when the refresh token was refused, else the refusal
// with the reason the renewal gave.
std::u16string OAuthRenewalFailedText(const OAuthRenewal& renewal, std::u16string_view refusal);

// The mechanism name for the AUTH command.
const char* OAuthMechanismName(OAuthMechanism mechanism);

// The initial client response, Base64-encoded. `host` and `port` are sent by
// OAUTHBEARER only.
std::string OAuthInitialResponse(OAuthMechanism mechanism, std::string_view user, std::string_view token,
                                 std::string_view host, int port);

// What the client sends in answer to an error challenge (without CR LF).
std::string OAuthErrorChallengeAnswer(OAuthMechanism mechanism);

// A clear text for the user from the Base64 JSON of an error challenge
// ({"status":"401","schemes":"bearer","scope":"…"}); never holds the token.
std::u16string OAuthChallengeErrorText(std::string_view challengeBase64);

// POP3 limits a command line; longer initial responses go in the
// continuation form (AUTH name, then the response after the "+ ").
inline constexpr std::size_t kPop3InitialResponseMax = 255 - 12;
// SMTP servers commonly cut a command line at 2048 bytes; longer initial
// responses go after the 334.
inline constexpr std::size_t kSmtpInitialResponseMax = 1000;

}  // namespace rorur
