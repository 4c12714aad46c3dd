// OAuth 2.0 tokens for mail accounts: the provider's endpoints (a preset, or
// found through the issuer's metadata, RFC 8414 / OpenID discovery), the
// authorisation code exchange with PKCE (RFC 7636) and the refresh grant.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace rorur {

struct OAuthProvider {
    std::string authorizationEndpoint;
    std::string tokenEndpoint;
    std::string scope;  // space-separated
};

// The presets by name ("google", "microsoft"); absent for another name.
std::optional<OAuthProvider> OAuthPreset(std::string_view name);

// The endpoints from "<issuer>/.well-known/oauth-authorization-server" or
// "<issuer>/.well-known/openid-configuration"; false with the reason.
bool OAuthDiscover(const std::string& issuer, OAuthProvider& provider, std::u16string& error);

// The application's registration with the provider, entered by the user.
struct OAuthClient {
    std::string clientId;
    std::string clientSecret;  // empty for public clients
};

struct OAuthTokens {
    std::string accessToken;
    std::string refreshToken;                         // empty when the provider sent none (keep the old one)
    std::chrono::system_clock::time_point expires{};  // epoch: unknown
};

enum class OAuthGrantResult {
    Ok,
    SignInAgain,  // the grant was refused (revoked or expired refresh token, wrong code)
    Failed,       // the endpoint was not reached or answered nonsense
};

// The text for SignInAgain.
inline constexpr char16_t kOAuthSignInAgainText[] =
    u"The sign-in of this account has expired or was revoked. Sign in again in the account settings.";

OAuthGrantResult OAuthExchangeCode(const OAuthProvider& provider, const OAuthClient& client, const std::string& code,
                                   const std::string& verifier, const std::string& redirectUri, OAuthTokens& tokens,
                                   std::u16string& error);

OAuthGrantResult OAuthRefresh(const OAuthProvider& provider, const OAuthClient& client, const std::string& refreshToken,
                              OAuthTokens& tokens, std::u16string& error);

// True when the access token is missing or expires within a minute.
bool OAuthTokenStale(const OAuthTokens& tokens, std::chrono::system_clock::time_point now);

}  // namespace rorur
