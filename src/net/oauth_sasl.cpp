/*
 * Builds the client's messages for an AUTH exchange that carries an access token, and words a
 * refusal for the user. OAuthInitialResponse makes the first message. When the server answers it
 * with an error challenge, OAuthErrorChallengeAnswer gives the reply and OAuthChallengeErrorText
 * reads the reason. No state is kept here, so the caller passes the same mechanism to each step.
 */
#include "net/oauth_sasl.h"

#include "text/base64.h"
#include "text/codepage.h"

#include "net/json_flat.h"

namespace rorur {

const char* OAuthMechanismName(OAuthMechanism mechanism) {
    return mechanism == OAuthMechanism::OAuthBearer ? "OAUTHBEARER" : "XOAUTH2";
}

std::string OAuthInitialResponse(OAuthMechanism mechanism, std::string_view user, std::string_view token,
                                 std::string_view host, int port) {
    std::string raw;
    if (mechanism == OAuthMechanism::OAuthBearer) {
        // GS2 header with the authorisation identity, then key=value pairs
        // separated by ^A, ended by two.
        raw = "n,a=";
        // A comma ends the identity in this header and '=' starts an escape, so both are encoded:
        // "a,b=c" becomes "a=2Cb=3Dc".
        for (const char c : user) {
            if (c == ',') raw += "=2C";
            else if (c == '=') raw += "=3D";
            else raw += c;
        }
        raw += ",\x01host=";
        raw += host;
        raw += "\x01port=" + std::to_string(port);
        // The literal is split because a hex escape takes every hex digit after it: in "\x01auth"
        // the 'a' would join the escape.
        raw +=
            "\x01"
            "auth=Bearer ";
        raw += token;
        raw += "\x01\x01";
    } else {
        raw = "user=";
        raw += user;
        raw +=
            "\x01"
            "auth=Bearer ";
        raw += token;
        raw += "\x01\x01";
    }
    return Base64Encode(raw);
}

std::string OAuthErrorChallengeAnswer(OAuthMechanism mechanism) {
    // OAUTHBEARER ends a failed exchange with a lone ^A; XOAUTH2 with nothing.
    return mechanism == OAuthMechanism::OAuthBearer ? "AQ==" : "";
}

std::u16string OAuthChallengeErrorText(std::string_view challengeBase64) {
    JsonFlat json;
    const std::string decoded = Base64Decode(challengeBase64);
    std::u16string text = u"The server refused the sign-in token";
    if (!JsonFlatParse(decoded, json)) return text + u".";
    const auto status = json.Get("status");
    if (status == "401" || status == "invalid_token") {
        text = u"The sign-in token was refused (expired or revoked)";
    } else if (status == "403" || status == "insufficient_scope") {
        text = u"The sign-in token does not allow mail access";
    } else if (status) {
        // An unknown status is shown as it came: "500" gives "The server refused the sign-in token
        // (500)".
        text += u" (" + StrToWide(*status) + u")";
    }
    if (const auto scope = json.Get("scope"); scope && !scope->empty())
        text += u"; the server asks for the scope \"" + StrToWide(*scope) + u"\"";
    return text + u".";
}

std::u16string OAuthRenewalFailedText(const OAuthRenewal& renewal, std::u16string_view refusal) {
    if (renewal.signInAgain || renewal.error.empty())
        return renewal.error.empty() ? std::u16string(refusal) : renewal.error;
    // Trailing newlines go first, so that exactly one blank line separates the refusal from the
    // reason.
    std::u16string text(refusal);
    while (!text.empty() && text.back() == u'\n') text.pop_back();
    return text + u"\n\n" + renewal.error;
}

}  // namespace rorur
