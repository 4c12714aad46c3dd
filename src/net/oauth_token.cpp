/*
 * Obtains access tokens from a provider's token endpoint and finds the endpoints themselves, from
 * a preset or from the issuer's metadata. The code exchange and the refresh differ only in their
 * form fields: both add the client's identity, post to the token endpoint and leave the answer to
 * ReadTokenAnswer, which decides between tokens, a new sign-in and a plain failure.
 * OAuthTokenStale judges the expiry time recorded there.
 */
#include "net/oauth_token.h"

#include "text/codepage.h"

#include "net/https_client.h"
#include "net/json_flat.h"

namespace rorur {
namespace {

constexpr std::chrono::seconds kEndpointTimeout{30};

// Reads a token endpoint's answer (RFC 6749 §5.1 and §5.2).
OAuthGrantResult ReadTokenAnswer(const HttpsResponse& response, OAuthTokens& tokens, std::u16string& error) {
    // Status 0 stands for a request that got no HTTP answer, so there is no body to read and the
    // transport's own error is passed on.
    if (response.status == 0) {
        error = response.error;
        return OAuthGrantResult::Failed;
    }
    JsonFlat json;
    const bool parsed = JsonFlatParse(response.body, json);
    if (response.status == 200 && parsed) {
        const auto access = json.Get("access_token");
        if (!access || access->empty()) {
            error = u"The sign-in server sent no access token.";
            return OAuthGrantResult::Failed;
        }
        // The tokens are touched only from here on, so a failed grant leaves the caller's old ones
        // as they were.
        tokens.accessToken = *access;
        // An answer without a refresh token empties this field, so a caller that refreshes must
        // hold on to the old token itself.
        tokens.refreshToken = json.Get("refresh_token").value_or("");
        // Cleared first, so that the previous token's time can't outlive it. With "expires_in" at
        // 3600 the time becomes now plus one hour; missing, zero or negative leaves the epoch,
        // meaning unknown.
        tokens.expires = {};
        if (const auto seconds = json.GetInt("expires_in"); seconds && *seconds > 0)
            tokens.expires = std::chrono::system_clock::now() + std::chrono::seconds(*seconds);
        return OAuthGrantResult::Ok;
    }
    const std::string code = parsed ? json.Get("error").value_or("") : "";
    if (code == "invalid_grant") {
        error = kOAuthSignInAgainText;
        return OAuthGrantResult::SignInAgain;
    }
    // Also reached by a 200 whose body is not JSON. A 400 with the code "invalid_scope" and no
    // description reads "(HTTP 400, invalid_scope).".
    error = u"The sign-in server refused the request (HTTP " + StrToWide(std::to_string(response.status));
    if (!code.empty()) error += u", " + StrToWide(code);
    if (const auto text = parsed ? json.Get("error_description") : std::nullopt; text && !text->empty())
        error += u": " + StrToWide(*text);
    error += u").";
    // A rejected client registration also returns SignInAgain, but keeps the detailed text built
    // above instead of the standard one.
    return code == "invalid_client" || code == "unauthorized_client" ? OAuthGrantResult::SignInAgain
                                                                     : OAuthGrantResult::Failed;
}

void AddClient(const OAuthClient& client, FormFields& fields) {
    fields.emplace_back("client_id", client.clientId);
    // A public client has no secret, and the field is then left out rather than sent empty.
    if (!client.clientSecret.empty()) fields.emplace_back("client_secret", client.clientSecret);
}

bool ReadMetadata(const HttpsResponse& response, OAuthProvider& provider) {
    JsonFlat json;
    if (response.status != 200 || !JsonFlatParse(response.body, json)) return false;
    const auto authorization = json.Get("authorization_endpoint");
    const auto token = json.Get("token_endpoint");
    // Both endpoints must be present before either is stored, so a false return leaves the
    // provider unchanged. The scope is never set from metadata.
    if (!authorization || !token) return false;
    provider.authorizationEndpoint = *authorization;
    provider.tokenEndpoint = *token;
    return true;
}

}  // namespace

std::optional<OAuthProvider> OAuthPreset(std::string_view name) {
    if (name == "google")
        return OAuthProvider{"https://accounts.google.com/o/oauth2/v2/auth", "https://oauth2.googleapis.com/token",
                             "https://mail.google.com/"};
    if (name == "microsoft")
        return OAuthProvider{"https://login.microsoftonline.com/common/oauth2/v2.0/authorize",
                             "https://login.microsoftonline.com/common/oauth2/v2.0/token",
                             "https://outlook.office.com/POP.AccessAsUser.All "
                             "https://outlook.office.com/SMTP.Send offline_access"};
    return std::nullopt;
}

bool OAuthDiscover(const std::string& issuer, OAuthProvider& provider, std::u16string& error) {
    std::string base = issuer;
    while (!base.empty() && base.back() == '/') base.pop_back();
    for (const char* path : {"/.well-known/oauth-authorization-server", "/.well-known/openid-configuration"}) {
        const HttpsResponse response = HttpsGet(base + path, kEndpointTimeout);
        if (ReadMetadata(response, provider)) return true;
        // An unreachable server ends the search, since the second path is on the same host. Any
        // other unusable answer, such as a 404, moves on to the next path.
        if (response.status == 0) {
            error = response.error;
            return false;
        }
    }
    error = u"The sign-in server publishes no usable metadata.";
    return false;
}

OAuthGrantResult OAuthExchangeCode(const OAuthProvider& provider, const OAuthClient& client, const std::string& code,
                                   const std::string& verifier, const std::string& redirectUri, OAuthTokens& tokens,
                                   std::u16string& error) {
    // The provider compares the redirect URI with the one in the authorisation request and hashes
    // the verifier against its challenge, so both must come from the same OAuthAuthorization as
    // the code.
    FormFields fields = {{"grant_type", "authorization_code"},
                         {"code", code},
                         {"redirect_uri", redirectUri},
                         {"code_verifier", verifier}};
    AddClient(client, fields);
    return ReadTokenAnswer(HttpsPostForm(provider.tokenEndpoint, fields, kEndpointTimeout), tokens, error);
}

OAuthGrantResult OAuthRefresh(const OAuthProvider& provider, const OAuthClient& client, const std::string& refreshToken,
                              OAuthTokens& tokens, std::u16string& error) {
    // Without a refresh token there is nothing to send, so the user is asked to sign in without a
    // request being made.
    if (refreshToken.empty()) {
        error = kOAuthSignInAgainText;
        return OAuthGrantResult::SignInAgain;
    }
    FormFields fields = {{"grant_type", "refresh_token"}, {"refresh_token", refreshToken}};
    AddClient(client, fields);
    return ReadTokenAnswer(HttpsPostForm(provider.tokenEndpoint, fields, kEndpointTimeout), tokens, error);
}

bool OAuthTokenStale(const OAuthTokens& tokens, std::chrono::system_clock::time_point now) {
    if (tokens.accessToken.empty()) return true;
    // An unknown expiry counts as fresh; such a token is used until a server refuses it.
    if (tokens.expires == std::chrono::system_clock::time_point{}) return false;
    // With 59 seconds left the token is stale, with exactly 60 it is not. A time already past
    // gives a negative difference and is stale too.
    return tokens.expires - now < std::chrono::minutes(1);
}

}  // namespace rorur
