// Rorur's TLS transport against the test servers: implicit TLS, STLS and
// STARTTLS at the socket level, and every way a certificate can fail there.
#include <algorithm>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "text/utf8.h"

#include "net/tls_transport.h"

#include "peers/peer_client.h"
#include "peers/peer_test_util.h"
#include "peers/peers_env.h"
#include "peers/scoped_cert_file.h"

namespace rorur::peers {
namespace {

// Cuts each UTF-16 unit down to one char, so only ASCII comes through intact; the messages
// compared here are ASCII.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// StartTls names no authority file, so which authority counts depends on the ScopedCertFile that
// is alive. `trust` is optional so that a test can end it midway, and `error` holds the text of
// the last failure.
class TlsPeer : public testing::Test {
protected:
    void SetUp() override {
        RORUR_REQUIRE_PEERS();
        env = PeersEnv::Get();
        trust.emplace(env->Value("CA_FILE"));
    }
    // Connects in the clear to `host`, then starts TLS checked against `name`.
    bool ConnectTls(PeerClient& client, const std::string& host, const char* portKey, const std::string& name,
                    const std::string& fingerprint = {}) {
        if (!client.Connect(host, env->Port(portKey))) {
            error = client.error();
            return false;
        }
        return StartTls(client, name, fingerprint);
    }
    bool StartTls(PeerClient& client, const std::string& name, const std::string& fingerprint = {}) {
        TlsOptions options;
        options.host = name;
        options.trusted_fingerprint = fingerprint;
        return SocketStartTls(client.connection(), options, {}, error);
    }
    const PeersEnv* env = nullptr;
    std::optional<ScopedCertFile> trust;
    std::u16string error;
};

TEST_F(TlsPeer, ImplicitTlsGreetings) {
    struct Row {
        const char* host;
        const char* port;
        const char* answer;
    };
    for (const Row& row : {Row{"localhost", "POP3S_PORT", "+OK"}, Row{"127.0.0.1", "POP3S_PORT", "+OK"},
                           Row{"localhost", "SMTPS_PORT", "220 "}, Row{"127.0.0.1", "SMTPS_PORT", "220 "}}) {
        PeerClient client;
        ASSERT_TRUE(ConnectTls(client, row.host, row.port, row.host)) << row.port << " " << Narrow(error);
        // For SMTP the row includes the space: "220 " is a final reply line, while "220-" would
        // announce more lines.
        EXPECT_EQ(client.ReadLine().value_or("").substr(0, std::string(row.answer).size()), row.answer) << row.port;
    }
}

TEST_F(TlsPeer, ImplicitTlsOverIpv6) {
    if (!env->HasIpv6()) GTEST_SKIP() << "no IPv6 loopback";
    PeerClient client;
    // The socket takes the bare address, but the name to verify comes in brackets, so this also
    // covers matching a bracketed host against the certificate.
    ASSERT_TRUE(ConnectTls(client, "::1", "POP3S_PORT", "[::1]")) << Narrow(error);
    EXPECT_EQ(client.ReadLine().value_or("").substr(0, 3), "+OK");
}

TEST_F(TlsPeer, StlsThenCapaAndLoginOverTls) {
    PeerClient client;
    ASSERT_TRUE(client.Connect("localhost", env->Port("POP3_PORT")));
    // The greeting has to be read first, or it would be taken for the answer to STLS.
    ASSERT_EQ(client.ReadLine().value_or("").substr(0, 3), "+OK");
    ASSERT_EQ(client.Command("STLS").substr(0, 3), "+OK");
    ASSERT_TRUE(StartTls(client, "localhost")) << Narrow(error);
    // No second greeting follows an upgrade, so the client speaks first. Command takes the status
    // line and leaves the capability list for ReadDotList.
    EXPECT_EQ(client.Command("CAPA").substr(0, 3), "+OK");
    const std::vector<std::string> capabilities = client.ReadDotList();
    EXPECT_EQ(std::count(capabilities.begin(), capabilities.end(), "STLS"), 0) << "no second STLS over TLS";
    EXPECT_EQ(client.Command("USER alice").substr(0, 3), "+OK");
    EXPECT_EQ(client.Command("PASS " + env->Password("alice")).substr(0, 3), "+OK");
}

TEST_F(TlsPeer, StartTlsThenEhloAgain) {
    PeerClient client;
    ASSERT_TRUE(client.Connect("localhost", env->Port("SMTP_PORT")));
    ASSERT_EQ(client.ReadSmtpReply().back().substr(0, 4), "220 ");
    ASSERT_TRUE(client.Send("EHLO rorur.test\r\n"));
    const std::vector<std::string> plain = client.ReadSmtpReply();
    // The whole line is compared, hyphen included, so this holds only while STARTTLS is not the
    // last capability; there it would read "250 STARTTLS".
    EXPECT_NE(std::find(plain.begin(), plain.end(), "250-STARTTLS"), plain.end());
    ASSERT_TRUE(client.Send("STARTTLS\r\n"));
    ASSERT_EQ(client.ReadSmtpReply().back().substr(0, 4), "220 ");
    ASSERT_TRUE(StartTls(client, "localhost")) << Narrow(error);
    // What the server announced in the clear no longer counts after the upgrade, so the client has
    // to ask again.
    ASSERT_TRUE(client.Send("EHLO rorur.test\r\n"));
    const std::vector<std::string> secured = client.ReadSmtpReply();
    ASSERT_FALSE(secured.empty());
    EXPECT_EQ(secured.back().substr(0, 4), "250 ");
    for (const std::string& line : secured) EXPECT_EQ(line.find("STARTTLS"), std::string::npos) << line;
}

TEST_F(TlsPeer, WrongHostNameIsRefusedWithFingerprint) {
    PeerClient client;
    // The authority is trusted and the port answers TLS, which leaves the name as the only reason
    // to refuse.
    EXPECT_FALSE(ConnectTls(client, "127.0.0.1", "POP3S_PORT", "mail.example.com"));
    // rfind with position 0 matches only at the start, so 0 means "begins with". The fingerprint
    // itself depends on the certificate and is not compared.
    EXPECT_EQ(Narrow(error).rfind("Server certificate not trusted: it is made out to another host name than "
                                  "mail.example.com\nSHA-256 fingerprint: ",
                                  0),
              0u)
        << Narrow(error);
    EXPECT_FALSE(TlsRefusedFingerprint(error).empty());
}

TEST_F(TlsPeer, UntrustedAuthorityThenTheAcceptedFingerprint) {
    // Ends the fixture's scope before `nothing` opens its own, so the two never overlap. The name
    // still matches, so only the unknown authority can fail.
    trust.reset();
    ScopedCertFile nothing(env->Value("PEERS_DIR") + "/no-such-authority.pem");
    PeerClient first;
    EXPECT_FALSE(ConnectTls(first, "localhost", "SMTPS_PORT", "localhost"));
    EXPECT_EQ(Narrow(error).rfind("Server certificate not trusted: it is issued by an unknown authority\n", 0), 0u)
        << Narrow(error);
    const std::string fingerprint = TlsRefusedFingerprint(error);
    ASSERT_FALSE(fingerprint.empty());

    // The authority is still unknown here; the fingerprint taken from the refusal text is the one
    // thing that differs from the first attempt. A new client is used because the first connection
    // ended in a failed handshake.
    PeerClient second;
    ASSERT_TRUE(ConnectTls(second, "localhost", "SMTPS_PORT", "localhost", fingerprint)) << Narrow(error);
    EXPECT_EQ(second.ReadLine().value_or("").substr(0, 4), "220 ");
}

// A listener on loopback that takes one connection, reads the client's
// hello and closes: a server that dies in the middle of the handshake.
class DroppingListener {
public:
    // The port is left at 0 in the address, so the system picks a free one and getsockname reads
    // it back. If a step fails, port_ stays 0 and no thread starts, which the test checks before
    // connecting.
    DroppingListener() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // Listening begins before the thread exists, so a client may connect as soon as the
        // constructor returns; the backlog holds it until accept runs.
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd_, 1) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            const int client = accept(fd_, nullptr, nullptr);
            if (client < 0) return;
            // The hello is read before the close because closing a socket with unread input can
            // send a reset, and the client would then see an error and not an orderly end.
            char hello[4096];
            (void)!read(client, hello, sizeof hello);
            close(client);
        });
    }
    // The order matters: shutdown wakes an accept that no client ever answered, join waits for the
    // thread, and only then is the descriptor closed, so the thread cannot use a closed or reused
    // number.
    ~DroppingListener() {
        shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        close(fd_);
    }
    // The thread captures `this` and the destructor closes fd_, so a copy would close the same
    // descriptor twice.
    DroppingListener(const DroppingListener&) = delete;
    DroppingListener& operator=(const DroppingListener&) = delete;
    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

TEST_F(TlsPeer, ConnectTlsGreetsAndADroppedHandshakeSaysSo) {
    std::u16string resolveError;
    const auto address = SocketResolve(u"127.0.0.1", {}, resolveError);
    ASSERT_TRUE(address);
    TlsOptions options;
    options.host = "127.0.0.1";
    std::vector<std::u16string> shown;
    // Each text is copied, since the view need not outlive the call.
    const SocketStatus status = [&](std::u16string_view t) { shown.emplace_back(t); };
    SocketOptions socketOptions;
    socketOptions.connect_timeout = std::chrono::seconds(10);
    auto connection = SocketConnectTls(*address, env->Port("POP3S_PORT"), options, status, error, socketOptions);
    ASSERT_TRUE(connection) << Narrow(error);
    // Compared as a whole list, so an extra, missing or reordered status text fails too.
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"Connecting...", u"Starting TLS..."}));
    std::string greeting;
    // One receive may bring no complete line, so it is tried again, at most 100 times to keep a
    // silent server from hanging the test.
    for (int i = 0; i < 100 && greeting.empty(); ++i) {
        // TLS may already hold decrypted bytes that no longer make the socket readable; waiting on
        // the socket then would sit out the full ten seconds.
        if (!connection->HasBufferedInput())
            SocketWaitReady(connection->NativeHandle(), IoStatus::WantRead,
                            std::chrono::steady_clock::now() + std::chrono::seconds(10));
        SocketReceive(*connection, [&](std::string_view line) {
            greeting = line;
            return false;
        });
    }
    EXPECT_EQ(greeting.substr(0, 3), "+OK");

    DroppingListener dropping;
    ASSERT_NE(dropping.port(), 0);
    EXPECT_FALSE(SocketConnectTls(*address, dropping.port(), options, {}, error, socketOptions));
    EXPECT_EQ(Narrow(error), "TLS handshake failed: the server closed the connection");
}

// A plain POP3 server greets with "+OK" text where the client expects a TLS record, and this must
// read differently from a connection that was closed.
TEST_F(TlsPeer, PlainPortWithImplicitTls) {
    PeerClient client;
    EXPECT_FALSE(ConnectTls(client, "localhost", "POP3_PORT", "localhost"));
    EXPECT_EQ(Narrow(error), "TLS handshake failed: the server does not speak TLS on this port");
}

}  // namespace
}  // namespace rorur::peers
