// OAuth 2.0 against the test servers: Dovecot checks tokens with the test
// authorisation server, Postfix through Dovecot. The batch program checks
// and sends with a token from a token command and from the built-in
// sign-in's refresh token, refreshes without asking, and tells the user to
// sign in again when the refresh token is revoked. No token reaches the log.
#include <cstdlib>
#include <curl/curl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

#include "text/codepage.h"
#include "text/utf8.h"

#include "store/mail_list.h"
#include "store/mailbox_file.h"

#include "net/https_client.h"
#include "net/json_flat.h"
#include "net/oauth_sasl.h"

#include "core/oauth_sign_in.h"
#include "core/settings_io.h"

#include "peers/peer_test_util.h"
#include "peers/peers_env.h"
#include "peers/scoped_cert_file.h"

namespace rorur::peers {
namespace {

// A browser that follows the provider's redirect back to the loopback listener.
bool FollowInBrowser(const std::string& url, const std::string& caFile) {
    CURL* curl = curl_easy_init();
    if (!curl) return false;
    std::string ignored;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    // The provider's certificate is checked against the test CA, which the system's own list need
    // not know.
    curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    // Ends a request that gets no answer, so that the join in SignIn comes back.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    // Returning the full size tells libcurl that the data was taken; any other count would end the
    // transfer with an error. The plus sign turns the lambda into a plain function pointer, which
    // the variadic curl_easy_setopt needs.
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t n, void*) { return size * n; });
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    // After redirects the status is that of the last response, so 200 means that the final page
    // was reached.
    return code == CURLE_OK && status == 200;
}

// Each test builds a mailbox with Alice, gives it a token command or signs it in, writes it with
// Save and then runs the batch program on the folder. Save has to come after SignIn or any other
// change to the mailbox, because the program sees only what is in the profile.
class OAuthPeer : public testing::Test {
protected:
    void SetUp() override {
        RORUR_REQUIRE_PEERS();
#ifndef RORUR_PROGRAM
        GTEST_SKIP() << "built without the desktop program";
#endif
        env = PeersEnv::Get();
        // Filled only here, as the CA file's name comes from the environment of the running
        // servers.
        trust.emplace(env->Value("CA_FILE"));
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir = std::filesystem::temp_directory_path() / ("rorur-oauth-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        ClearMailbox("alice");
        ClearMailbox("bob");
    }
    void TearDown() override {
        // After a failure the folder stays, so that the log and the program's output can be read.
        // The name is still empty when SetUp skipped the test early.
        if (!HasFailure() && !dir.empty()) std::filesystem::remove_all(dir);
    }

    // Posts to a control address of the authorisation server. A status other than 200 marks the
    // test as failed but does not stop it. The result is empty when the answer holds no
    // access_token, so callers that need a token check for that.
    std::string Admin(const std::string& path, const FormFields& form = {}) {
        const HttpsResponse r = HttpsPostForm(env->Value("OAUTH_URL") + path, form, std::chrono::seconds(10));
        JsonFlat json;
        EXPECT_EQ(r.status, 200) << std::string(r.body);
        JsonFlatParse(r.body, json);
        return json.Get("access_token").value_or("");
    }

    // Alice over POP3S and SMTP with STARTTLS, signing in with `mechanism`.
    MailBox& Alice(MailBoxTable& table, OAuthMechanism mechanism) {
        MailBox& box = table[MailBoxTableAdd(table)];
        box.Name = u"Alice";
        box.Server = u"localhost";
        box.Port = env->Port("POP3S_PORT");
        box.PopSecurity = SECURITY_TLS;
        box.User = u"alice";
        box.SmtpServer = u"localhost";
        box.SmtpPort = env->Port("SMTP_PORT");
        box.SmtpSecurity = SECURITY_STARTTLS;
        box.SmtpAuth = true;
        box.MailAddress = W(env->Address("alice"));
        // The cast goes by number, so both enums must give a mechanism the same value.
        box.oauthMode = static_cast<OAuthMode>(static_cast<int>(mechanism));
        return box;
    }
    void Save(const MailBoxTable& table) {
        Settings settings;
        settings.logServerReplies = true;
        settings.dialAtCheck = false;
        ASSERT_TRUE(SettingsSave(dir, settings, table, {}, false));
    }
    void QueueMail(const char16_t* subject) {
        ASSERT_TRUE(QueueMailFromAlice(dir, W(env->Address("bob")), subject, u"Signed in with a token.\r\n"));
    }
    int RunBatch(const std::string& action) { return RunBatchProgram(dir, action); }
    void ExpectNoSecretIn(const std::string& text, const std::string& secret) {
        EXPECT_EQ(text.find(secret), std::string::npos) << "a token reached the log or a file";
    }

    // The built-in sign-in, with the browser's part done by a client that
    // follows the redirect.
    void SignIn(MailBox& box) {
        box.OAuthProvider = W(env->Value("OAUTH_URL"));  // found through the server's metadata
        box.OAuthClientId = u"rorur-test";
        OAuthSignIn signIn;
        std::string url;
        std::u16string error;
        ASSERT_TRUE(signIn.Start(box, url, error)) << StrToNarrow(error);
        // The browser needs a thread of its own: the sign-in stays Waiting until the redirect
        // arrives, and this thread has to go on polling meanwhile.
        std::thread browser([&] { EXPECT_TRUE(FollowInBrowser(url, env->Value("CA_FILE"))); });
        OAuthSignIn::State state = OAuthSignIn::State::Waiting;
        // Limited to 200 polls, so a redirect that never comes ends in a failed test and not in an
        // endless loop.
        for (int i = 0; i < 200 && state == OAuthSignIn::State::Waiting; ++i) state = signIn.Poll(box, 100, error);
        // Joined before the assertion, which may return at once: destroying a thread that is still
        // joinable ends the whole process, and the lambda uses `url` by reference.
        browser.join();
        ASSERT_EQ(state, OAuthSignIn::State::SignedIn) << StrToNarrow(error);
    }
    static std::size_t Count(const std::string& text, const std::string& part) {
        std::size_t n = 0;
        // Goes on one character after each match, so overlapping ones count too: "aa" is found
        // twice in "aaa".
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }

    const PeersEnv* env = nullptr;
    std::optional<ScopedCertFile> trust;
    std::filesystem::path dir;
};

TEST_F(OAuthPeer, TokenCommandChecksOverPop3sAndSendsWithStartTls) {
    ASSERT_TRUE(DeliverMessage("alice", MakeMessage("for the token", "x")));
    const std::string token = Admin("/admin/issue", {{"user", "alice"}});
    ASSERT_FALSE(token.empty());
    const std::filesystem::path tokenFile = dir / "token";
    std::ofstream(tokenFile) << token << "\n";
    ::chmod(tokenFile.c_str(), 0600);
    MailBoxTable table;
    // Only the command goes into the profile; the token itself stays in its file, which the checks
    // on the log and Zavo.ini below rely on.
    Alice(table, OAuthMechanism::XOAuth2).OAuthTokenCommand = u"cat \"" + W(tokenFile.string()) + u"\"";
    Save(table);

    ASSERT_EQ(RunBatch("check"), 0) << ReadFile(dir / "stderr.txt");
    EXPECT_NE(ReadFile(dir / "stdout.txt").find("Alice: 1 listed"), std::string::npos) << ReadFile(dir / "stdout.txt");
    QueueMail(u"sent with a token");
    ASSERT_EQ(RunBatch("send"), 0) << ReadFile(dir / "stderr.txt");
    ASSERT_TRUE(WaitForMessages("bob", 1));
    EXPECT_NE(MailboxMessages("bob")[0].find("Subject: sent with a token"), std::string::npos);

    const std::string log = ReadFile(dir / "Zavo.log");
    // Shows both that the login used the token and that the log has stars in its place.
    EXPECT_NE(log.find("AUTH XOAUTH2 ****"), std::string::npos) << log;
    ExpectNoSecretIn(log, token);
    ExpectNoSecretIn(ReadFile(dir / "Zavo.ini"), token);
}

TEST_F(OAuthPeer, BuiltInSignInRefreshesSilentlyUntilRevoked) {
    ASSERT_TRUE(DeliverMessage("alice", MakeMessage("after signing in", "x")));
    MailBoxTable table;
    MailBox& alice = Alice(table, OAuthMechanism::OAuthBearer);

    SignIn(alice);
    ASSERT_TRUE(alice.OAuthRefreshToken);
    const std::string refreshToken = StrToNarrow(*alice.OAuthRefreshToken);
    Save(table);  // the access token is not kept: the batch program refreshes it

    ASSERT_EQ(RunBatch("check"), 0) << ReadFile(dir / "stderr.txt");
    EXPECT_NE(ReadFile(dir / "stdout.txt").find("Alice: 1 listed"), std::string::npos) << ReadFile(dir / "stdout.txt");
    QueueMail(u"sent after signing in");
    ASSERT_EQ(RunBatch("send"), 0) << ReadFile(dir / "stderr.txt");
    ASSERT_TRUE(WaitForMessages("bob", 1));
    // Read after both runs, so that anything the batch program wrote back to the profile is
    // covered as well.
    const std::string profile = ReadFile(dir / "Zavo.ini");
    ExpectNoSecretIn(profile, refreshToken);  // kept scrambled
    ExpectNoSecretIn(ReadFile(dir / "Zavo.log"), refreshToken);
    EXPECT_NE(ReadFile(dir / "Zavo.log").find("AUTH OAUTHBEARER ****"), std::string::npos);

    // A run starts without an access token and has to use the refresh token first, so the
    // revocation shows in the very next check.
    Admin("/admin/revoke");
    EXPECT_NE(RunBatch("check"), 0);
    EXPECT_NE(ReadFile(dir / "stderr.txt").find("Sign in again"), std::string::npos) << ReadFile(dir / "stderr.txt");
}

// A token the server refuses before its stated expiry is renewed and the
// login tried once more in the same run: the user sees no error. Refused
// again, the run ends with one error and no further attempt.
TEST_F(OAuthPeer, TokenRefusedBeforeItsExpiryIsRenewedOnceInTheSameRun) {
    ASSERT_TRUE(DeliverMessage("alice", MakeMessage("after a renewal", "x")));
    MailBoxTable table;
    SignIn(Alice(table, OAuthMechanism::XOAuth2));
    Save(table);

    // With a count of 1 the first login is refused and the one with the renewed token goes
    // through, which makes two AUTH lines.
    Admin("/admin/stale", {{"count", "1"}});
    ASSERT_EQ(RunBatch("check"), 0) << ReadFile(dir / "stderr.txt");
    EXPECT_NE(ReadFile(dir / "stdout.txt").find("Alice: 1 listed"), std::string::npos) << ReadFile(dir / "stdout.txt");
    EXPECT_EQ(Count(ReadFile(dir / "Zavo.log"), "AUTH XOAUTH2 ****"), 2u) << ReadFile(dir / "Zavo.log");

    QueueMail(u"sent after a renewal");
    Admin("/admin/stale", {{"count", "1"}});
    ASSERT_EQ(RunBatch("send"), 0) << ReadFile(dir / "stderr.txt");
    ASSERT_TRUE(WaitForMessages("bob", 1));
    // Again 2 and not 4: the counts in this test rely on the log holding just the latest run.
    EXPECT_EQ(Count(ReadFile(dir / "Zavo.log"), "AUTH XOAUTH2 ****"), 2u) << ReadFile(dir / "Zavo.log");

    // Now the renewed token is refused too. The log must still show two attempts, as a third would
    // mean that the program keeps trying.
    Admin("/admin/stale", {{"count", "2"}});
    EXPECT_NE(RunBatch("check"), 0);
    EXPECT_NE(ReadFile(dir / "stderr.txt").find("The sign-in token was refused"), std::string::npos)
        << ReadFile(dir / "stderr.txt");
    EXPECT_EQ(Count(ReadFile(dir / "Zavo.log"), "AUTH XOAUTH2 ****"), 2u) << ReadFile(dir / "Zavo.log");
}

TEST_F(OAuthPeer, PlainConnectionIsRefusedBeforeAnyTokenIsSent) {
    MailBoxTable table;
    MailBox& alice = Alice(table, OAuthMechanism::XOAuth2);
    alice.Port = env->Port("POP3_PORT");
    alice.PopSecurity = SECURITY_NONE;
    // The command would give a token at once, so the failure must come from the unsecured
    // connection and not from a missing token.
    alice.OAuthTokenCommand = u"echo secret-token";
    Save(table);
    EXPECT_NE(RunBatch("check"), 0);
    EXPECT_NE(ReadFile(dir / "stderr.txt").find("needs a secured connection"), std::string::npos)
        << ReadFile(dir / "stderr.txt");
    // Not even a masked AUTH line may appear. ReadFile gives empty text when there is no log, and
    // the check holds then too.
    EXPECT_EQ(ReadFile(dir / "Zavo.log").find("AUTH"), std::string::npos);
}

}  // namespace
}  // namespace rorur::peers
