// The OAuth 2.0 pieces that need no server: the SASL responses, the JSON
// reader of endpoint answers, PKCE, the authorisation URL and the loopback
// listener that takes the browser's answer.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "text/base64.h"

#include "net/https_client.h"
#include "net/json_flat.h"
#include "net/oauth_authorize.h"
#include "net/oauth_sasl.h"

namespace rorur {
namespace {

// XOAUTH2 gets an empty host and port 0, since its response carries just the user and the token.
// OAUTHBEARER also names the host and port it talks to.
TEST(OAuthSasl, InitialResponsesCarryUserAndToken) {
    // The published XOAUTH2 example.
    EXPECT_EQ(OAuthInitialResponse(OAuthMechanism::XOAuth2, "someuser@example.com",
                                   "ya29.vF9dft4qmTc2Nvb3RlckBhdHRhdmlzdGEuY29tCg", "", 0),
              "dXNlcj1zb21ldXNlckBleGFtcGxlLmNvbQFhdXRoPUJlYXJlciB5YTI5LnZGOWRmdDRxbVRjMk52YjNSbGNrQmhkSFJoZG1semRH"
              "RXVZMjl0Q2cBAQ==");
    // The answer is decoded first so that the expected bytes stay readable. In the user name ","
    // and "=" become "=2C" and "=3D", because a bare comma would end the field. The literal is
    // split before "auth" because a hex escape takes in every hex digit after it, and "a" is one.
    EXPECT_EQ(Base64Decode(OAuthInitialResponse(OAuthMechanism::OAuthBearer, "a,b=c@x", "tok", "mail.x", 995)),
              std::string("n,a=a=2Cb=3Dc@x,\x01host=mail.x\x01port=995\x01"
                          "auth=Bearer tok\x01\x01"));
    // After an error challenge OAUTHBEARER expects one 0x01 byte, which is "AQ==" in Base64, while
    // XOAUTH2 expects an empty line.
    EXPECT_EQ(OAuthErrorChallengeAnswer(OAuthMechanism::OAuthBearer), "AQ==");
    EXPECT_EQ(OAuthErrorChallengeAnswer(OAuthMechanism::XOAuth2), "");
}

TEST(OAuthSasl, ErrorChallengeBecomesAClearText) {
    const struct {
        const char* json;
        const char16_t* text;
    } cases[] = {
        {R"({"status":"401","schemes":"bearer","scope":"mail"})",
         u"The sign-in token was refused (expired or revoked); the server asks for the scope \"mail\"."},
        {R"({"status":"invalid_token"})", u"The sign-in token was refused (expired or revoked)."},
        {R"({"status":"403"})", u"The sign-in token does not allow mail access."},
        {R"({"status":"500"})", u"The server refused the sign-in token (500)."},
        {"not json", u"The server refused the sign-in token."},
    };
    // The JSON is wrapped in Base64 here because that is how the challenge arrives. The last row
    // still gives a sentence, so a challenge that can't be parsed doesn't leave the user without
    // an error text.
    for (const auto& c : cases) EXPECT_EQ(OAuthChallengeErrorText(Base64Encode(c.json)), c.text) << c.json;
}

TEST(JsonFlat, ReadsTopLevelValuesAndRefusesMalformedInput) {
    JsonFlat json;
    ASSERT_TRUE(JsonFlatParse(
        R"( {"access_token":"a\"b\\c","expires_in": 3599, "nested":{"x":[1,{"y":"}"}]},"ok":true,"u":"\u00e9\ud83d\ude00"} )",
        json));
    EXPECT_EQ(json.Get("access_token"), "a\"b\\c");
    EXPECT_EQ(json.GetInt("expires_in"), 3599);
    EXPECT_EQ(json.Get("ok"), "true");
    EXPECT_EQ(json.Get("u"), "\xC3\xA9\xF0\x9F\x98\x80");
    // A nested value is passed over and has no entry. The "}" inside its string must not be taken
    // for the end of the object, or "ok" and "u" would be lost.
    EXPECT_FALSE(json.Get("nested"));
    // In order: no input, an unclosed object, an unclosed string, a lost colon, a trailing comma,
    // text after the object, and an array at the top level.
    for (const char* bad : {"", "{", R"({"a":"x)", R"({"a" "x"})", R"({"a":1,})", R"({"a":1} x)", "[1]"}) {
        JsonFlat out;
        EXPECT_FALSE(JsonFlatParse(bad, out)) << bad;
    }
    EXPECT_EQ(JsonQuote("a\"b\n"), "\"a\\\"b\\u000a\"");
}

TEST(OAuthAuthorize, PkceAndTheAuthorisationUrl) {
    // The example of RFC 7636, appendix B.
    EXPECT_EQ(PkceChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    // Two sign-ins are prepared side by side to show that the verifier and the state are made anew
    // for each.
    OAuthAuthorization a, b;
    ASSERT_TRUE(OAuthAuthorizationPrepare(a));
    ASSERT_TRUE(OAuthAuthorizationPrepare(b));
    // RFC 7636 allows 43 to 128 characters, so this is the shortest verifier permitted.
    EXPECT_EQ(a.verifier.size(), 43u);
    EXPECT_NE(a.verifier, b.verifier);
    EXPECT_NE(a.state, b.state);
    a.redirectUri = "http://127.0.0.1:4567/";
    // The endpoint already has a query, so the parameters must be joined with "&" and "tenant=1"
    // must survive.
    const std::string url =
        OAuthAuthorizationUrl({"https://id.example/auth?tenant=1", "https://id.example/token", "mail offline"},
                              {"my client", ""}, a, "joe@example.com");
    // With a start position of 0, rfind can match at the beginning alone, which makes this a
    // prefix test.
    EXPECT_EQ(url.rfind("https://id.example/"
                        "auth?tenant=1&response_type=code&client_id=my+client&redirect_uri=http%3A%2F%2F127.0.0.1%"
                        "3A4567%2F&scope=mail+offline",
                        0),
              0u)
        << url;
    EXPECT_NE(url.find("&code_challenge=" + a.challenge + "&code_challenge_method=S256"), std::string::npos);
    EXPECT_NE(url.find("&login_hint=joe%40example.com"), std::string::npos);
}

// Sends one request to the listener, as a browser following the redirect would.
std::string Visit(int port, const std::string& target) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return "";
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    (void)::send(fd, request.data(), request.size(), 0);
    std::string reply;
    char buffer[512];
    // The loop ends when the listener closes the connection (0) or on an error (-1), so n has to
    // be signed.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return reply;
}

int PortOf(const OAuthLoopback& loopback) {
    const std::string uri = loopback.RedirectUri();
    return std::stoi(uri.substr(uri.rfind(':') + 1));
}

TEST(OAuthAuthorize, LoopbackTakesTheCodeOfItsOwnStateOnly) {
    const struct {
        const char* name;
        const char* target;
        OAuthLoopback::Poll result;
        const char* code;
    } cases[] = {
        {"code", "/?state=S1&code=abc%2F1", OAuthLoopback::Poll::Done, "abc/1"},
        {"wrong state", "/?state=other&code=abc", OAuthLoopback::Poll::Failed, ""},
        {"refused", "/?state=S1&error=access_denied", OAuthLoopback::Poll::Failed, ""},
        {"no code", "/?state=S1", OAuthLoopback::Poll::Failed, ""},
    };
    for (const auto& c : cases) {
        OAuthLoopback loopback;
        std::u16string error;
        ASSERT_TRUE(loopback.Listen(error));
        EXPECT_EQ(loopback.RedirectUri().rfind("http://127.0.0.1:", 0), 0u);
        std::string reply;
        // Visit blocks until the listener has answered, and the answer is given inside Take on the
        // main thread. The browser therefore needs a thread of its own.
        std::thread browser([&] {
            (void)Visit(PortOf(loopback), "/favicon.ico");  // answered 404, waited past
            reply = Visit(PortOf(loopback), c.target);
        });
        std::string code;
        OAuthLoopback::Poll result = OAuthLoopback::Poll::Waiting;
        // The favicon request leaves the result at Waiting, so Take has to be called again for the
        // real answer. The count keeps the loop from running on for ever.
        for (int i = 0; i < 100 && result == OAuthLoopback::Poll::Waiting; ++i)
            result = loopback.Take(100, "S1", code, error);
        // The thread writes reply, so it may be read only after the join.
        browser.join();
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
        // The browser gets a 200 page even where the sign-in failed; the failure shows in the
        // result and the error text.
        EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << c.name;
        EXPECT_EQ(error.empty(), c.result == OAuthLoopback::Poll::Done) << c.name;
    }
}

TEST(HttpsClient, FormEncodingAndPlainHttpRefused) {
    EXPECT_EQ(FormEncode({{"grant_type", "refresh_token"}, {"refresh_token", "a b+c/=&"}}),
              "grant_type=refresh_token&refresh_token=a+b%2Bc%2F%3D%26");
    // A failure comes back inside the response and not as an exception: the status stays 0 and the
    // error holds a text.
    const HttpsResponse response = HttpsGet("http://127.0.0.1:1/", std::chrono::seconds(1));
    EXPECT_EQ(response.status, 0);
    EXPECT_FALSE(response.error.empty());
}

}  // namespace
}  // namespace rorur
