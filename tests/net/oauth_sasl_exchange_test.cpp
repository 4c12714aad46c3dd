// The token exchange POP3 and SMTP share; the sessions' own tests run it
// through both protocols.
#include "net/oauth_sasl_exchange.h"

#include <gtest/gtest.h>

namespace rorur::test {
namespace {

OAuthCredentials Credentials() {
    OAuthCredentials oauth;
    oauth.mechanism = OAuthMechanism::XOAuth2;
    oauth.user = "ann@example.org";
    oauth.token = "token-123";
    return oauth;
}

std::string Response() {
    const OAuthCredentials oauth = Credentials();
    return OAuthInitialResponse(oauth.mechanism, oauth.user, oauth.token, oauth.host, oauth.port);
}

// A response of exactly the longest line goes on it; one byte longer waits
// for the continuation, and the log never shows it.
TEST(OAuthSaslExchangeTest, InitialResponseFitsTheLineOrWaits) {
    const std::string response = Response();
    {
        OAuthSaslExchange exchange;
        OAuthCredentials oauth = Credentials();
        SessionCommand command;
        ASSERT_FALSE(exchange.Start(oauth, response.size(), command));
        EXPECT_EQ(command.bytes, "AUTH XOAUTH2 " + response + "\r\n");
        EXPECT_EQ(command.shown, u"AUTH XOAUTH2 ****");
        EXPECT_TRUE(oauth.token.empty()) << "wiped once in the command";
    }
    OAuthSaslExchange exchange;
    OAuthCredentials oauth = Credentials();
    SessionCommand command;
    ASSERT_FALSE(exchange.Start(oauth, response.size() - 1, command));
    EXPECT_EQ(command.bytes, "AUTH XOAUTH2\r\n");
    EXPECT_EQ(command.shown, u"AUTH XOAUTH2");
    const SessionCommand held = exchange.Continue("", oauth.mechanism);
    EXPECT_EQ(held.bytes, response + "\r\n");
    EXPECT_EQ(held.shown, u"****");
    EXPECT_FALSE(exchange.Refused());
    // A second continuation is the error challenge of a refused token.
    const SessionCommand answer = exchange.Continue("", oauth.mechanism);
    EXPECT_EQ(answer.bytes, "\r\n");
    EXPECT_FALSE(answer.shown);
    EXPECT_TRUE(exchange.Refused());
}

TEST(OAuthSaslExchangeTest, CredentialsThatCannotGoAreRefusedBeforeSending) {
    OAuthSaslExchange exchange;
    SessionCommand command;
    OAuthCredentials empty = Credentials();
    empty.token.clear();
    EXPECT_EQ(exchange.Start(empty, 1000, command), u"No sign-in token");
    OAuthCredentials broken = Credentials();
    broken.user = "ann\r\nQUIT";
    EXPECT_EQ(exchange.Start(broken, 1000, command), u"Username or password holds a line break");
    EXPECT_TRUE(command.bytes.empty());
}

}  // namespace
}  // namespace rorur::test
