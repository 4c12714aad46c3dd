// The TLS transport against a server made in the test: certificates that
// pass and fail and why, the trusted fingerprint, handshakes that break, and
// data in bulk both ways.
#include "net/tls_transport.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "text/utf8.h"

#include "net/tls_test_server.h"

namespace rorur {
namespace {

using tlstest::ServerMode;
using tlstest::TestCert;
using tlstest::TestPki;
using tlstest::TlsTestServer;

// The client's side: the connection, its lines, and the handshake's result.
struct TlsClient {
    std::unique_ptr<SocketConnection> connection;
    std::deque<std::string> lines;
    std::u16string error;
    bool started = false;

    TlsClient(TlsTestServer& server, const TlsOptions& options) {
        connection = std::make_unique<SocketConnection>(std::make_unique<TcpTransport>(server.TakeClientFd()));
        started = SocketStartTls(*connection, options, {}, error);
    }

    // Hands out the oldest queued line and receives only when none is left. Trouble comes back as
    // text in angle brackets, so a failing comparison shows it. The ten seconds cover the whole
    // call, not each wait.
    std::string ReadLine() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (lines.empty()) {
            // Input already held by the connection does not make the socket readable, so waiting
            // on the descriptor alone could time out with a line at hand.
            if (!connection->HasBufferedInput() &&
                !SocketWaitReady(connection->NativeHandle(), IoStatus::WantRead, deadline))
                return "<timed out>";
            const int r = SocketReceive(*connection, [&](std::string_view line) {
                lines.emplace_back(line);
                return true;
            });
            if (r == SOCKET_CLOSED) return "<closed>";
            if (r < 0) return "<error>";
        }
        std::string line = std::move(lines.front());
        lines.pop_front();
        return line;
    }

    bool Send(const std::string& bytes) { return SocketSend(*connection, bytes) == 0; }
};

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// Which fingerprint the client is told to trust: none, that of the served certificate, that of
// `good` whatever is served, or the served one's in lower case without colons.
enum class Trust { None, Own, Good, OwnPlain };

struct CertCase {
    const char* name;
    // A pointer to member lets the table name a certificate without building the PKI; the test
    // applies it to TestPki::Get().
    const TestCert TestPki::*cert;
    const char* host;
    Trust trust;
    const char* refusal;  // part of the error text; null: the handshake passes
};

void PrintTo(const CertCase& c, std::ostream* os) { *os << c.name; }

class TlsCertificates : public testing::TestWithParam<CertCase> {};

TEST_P(TlsCertificates, PassOrSayWhyWithFingerprint) {
    const CertCase& c = GetParam();
    // Called before the client exists, as this sets the trust locations that the default
    // verification reads.
    const TestPki& pki = TestPki::Get();
    const TestCert& cert = pki.*c.cert;
    TlsOptions options;
    options.host = c.host;
    if (c.trust == Trust::Own) options.trusted_fingerprint = cert.fingerprint;
    if (c.trust == Trust::Good) options.trusted_fingerprint = pki.good.fingerprint;
    if (c.trust == Trust::OwnPlain) {
        std::string plain;
        for (const char ch : cert.fingerprint)
            if (ch != ':') plain += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        options.trusted_fingerprint = plain;
    }
    TlsTestServer server(cert, ServerMode::Serve);
    // Declared after the server and so destroyed before it: the server's destructor joins a thread
    // that may be reading until the client's end closes.
    TlsClient client(server, options);
    if (!c.refusal) {
        ASSERT_TRUE(client.started) << Narrow(client.error);
        EXPECT_EQ(client.ReadLine(), "+OK ready");
        ASSERT_TRUE(client.Send("hello\r\n"));
        EXPECT_EQ(client.ReadLine(), "hello");
        return;
    }
    EXPECT_FALSE(client.started);
    const std::string error = Narrow(client.error);
    EXPECT_NE(error.find(std::string("Server certificate not trusted: ") + c.refusal), std::string::npos) << error;
    EXPECT_NE(error.find("\nSHA-256 fingerprint: " + cert.fingerprint), std::string::npos) << error;
    // The fingerprint read back out of the error text must equal the one computed by the test PKI,
    // and a negative handle shows that the connection was closed.
    EXPECT_EQ(TlsRefusedFingerprint(client.error), cert.fingerprint);
    EXPECT_LT(client.connection->NativeHandle(), 0);
}

// A trusted fingerprint stands in for the usual checks, so it passes certificates that are
// self-signed, expired or made out to another host. It must match the served certificate, though:
// trusting `good` does not admit `selfSigned`, and `good` itself still passes by ordinary
// verification. The literal for the second international name is split because "\xBC" directly
// before the "c" would take that letter as a further hex digit. The row names become test names,
// so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, TlsCertificates,
    testing::Values(
        CertCase{"host_name", &TestPki::good, "localhost", Trust::None, nullptr},
        CertCase{"host_name_with_dot", &TestPki::good, "localhost.", Trust::None, nullptr},
        CertCase{"ipv4_address", &TestPki::good, "127.0.0.1", Trust::None, nullptr},
        CertCase{"ipv6_in_brackets", &TestPki::good, "[::1]", Trust::None, nullptr},
        CertCase{"wrong_host_name", &TestPki::good, "mail.example.com", Trust::None,
                 "it is made out to another host name than mail.example.com"},
        CertCase{"wrong_address", &TestPki::good, "127.0.0.2", Trust::None,
                 "it is made out to another address than 127.0.0.2"},
        // An internationalised name is checked in its ASCII form.
        CertCase{"international_host_name", &TestPki::good, "\xE4\xBE\x8B\xE3\x81\x88.jp", Trust::None, nullptr},
        CertCase{"other_international_host_name", &TestPki::good,
                 "B\xC3\xBC"
                 "cher.example",
                 Trust::None, "it is made out to another host name than xn--bcher-kva.example"},
        CertCase{"expired", &TestPki::expired, "localhost", Trust::None, "it has expired"},
        CertCase{"self_signed", &TestPki::selfSigned, "localhost", Trust::None, "it is self-signed"},
        CertCase{"unknown_issuer", &TestPki::stranger, "localhost", Trust::None,
                 "it is issued by an unknown authority"},
        CertCase{"trusted_self_signed", &TestPki::selfSigned, "localhost", Trust::Own, nullptr},
        CertCase{"trusted_in_lower_case_without_colons", &TestPki::selfSigned, "localhost", Trust::OwnPlain, nullptr},
        CertCase{"trusted_expired", &TestPki::expired, "localhost", Trust::Own, nullptr},
        CertCase{"trusted_despite_host_name", &TestPki::good, "mail.example.com", Trust::Own, nullptr},
        CertCase{"another_certificate_trusted", &TestPki::selfSigned, "localhost", Trust::Good, "it is self-signed"},
        CertCase{"verified_beside_a_trusted_one", &TestPki::good, "localhost", Trust::Good, nullptr}),
    [](const testing::TestParamInfo<CertCase>& row) { return std::string(row.param.name); });

struct BrokenCase {
    const char* name;
    ServerMode mode;
    const char* error;
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class TlsBrokenHandshake : public testing::TestWithParam<BrokenCase> {};

TEST_P(TlsBrokenHandshake, EndsWithItsReason) {
    const BrokenCase& c = GetParam();
    // The certificate is the valid one, so the failure can come only from the mode.
    TlsTestServer server(TestPki::Get().good, c.mode);
    TlsOptions options;
    options.host = "localhost";
    // Keeps the silent server's case short: it never answers, so nothing but this limit ends the
    // handshake. The other modes have to answer within it.
    options.handshake_timeout = std::chrono::milliseconds(200);
    TlsClient client(server, options);
    EXPECT_FALSE(client.started);
    EXPECT_EQ(Narrow(client.error), c.error);
    EXPECT_LT(client.connection->NativeHandle(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, TlsBrokenHandshake,
                         testing::Values(BrokenCase{"peer_drops_mid_handshake", ServerMode::DropInHandshake,
                                                    "TLS handshake failed: the server closed the connection"},
                                         BrokenCase{"plain_text_server", ServerMode::PlainText,
                                                    "TLS handshake failed: the server does not speak TLS on this port"},
                                         BrokenCase{"only_old_protocols", ServerMode::OldProtocol,
                                                    "TLS handshake failed: the server offers no TLS 1.2 or newer"},
                                         BrokenCase{"silent_server", ServerMode::Silent, "TLS handshake timed-out"}),
                         [](const testing::TestParamInfo<BrokenCase>& row) { return std::string(row.param.name); });

// No trusted fingerprint is set, so these connections pass by verifying `good` against the test
// authority.
TlsOptions Localhost() {
    TlsOptions options;
    options.host = "localhost";
    return options;
}

TEST(TlsStream, BulkBothWaysThroughPartialSendsAndBufferedRecords) {
    TlsTestServer server(TestPki::Get().good, ServerMode::Serve);
    TlsClient client(server, Localhost());
    ASSERT_TRUE(client.started) << Narrow(client.error);
    ASSERT_EQ(client.ReadLine(), "+OK ready");

    // The answer is 3000 * 1002 + 3 = 3006003 bytes. A TLS record holds at most 16384, so rows are
    // cut across records and the client has to join them.
    ASSERT_TRUE(client.Send("BULK 3000\r\n"));
    int rows = 0;
    // A timeout or close returns a marker that differs from the row, so the assertion ends the
    // loop.
    for (std::string line = client.ReadLine(); line != "."; line = client.ReadLine()) {
        ASSERT_EQ(line, std::string(1000, 'x')) << "row " << rows;
        ++rows;
    }
    EXPECT_EQ(rows, 3000);

    // Far more than the socket pair holds: the send goes out in parts.
    std::string upload = "COUNT\r\n";
    // 998 characters and CR LF make 1000 bytes, so 4000 rows count as 4000000; the server leaves
    // out the COUNT line and the ".".
    const std::string row = std::string(998, 'y') + "\r\n";
    for (int i = 0; i < 4000; ++i) upload += row;
    ASSERT_TRUE(client.Send(upload + ".\r\n"));
    EXPECT_EQ(client.ReadLine(), "+OK 4000000");
}

// The server ends the stream after its answer without a close_notify. OpenSSL can report that as
// an error, yet the client must see an ordinary close, not "<error>".
TEST(TlsStream, CloseWithoutCloseNotifyIsTheEndOfTheStream) {
    TlsTestServer server(TestPki::Get().good, ServerMode::Serve);
    TlsClient client(server, Localhost());
    ASSERT_TRUE(client.started) << Narrow(client.error);
    ASSERT_EQ(client.ReadLine(), "+OK ready");
    ASSERT_TRUE(client.Send("QUIT\r\n"));
    EXPECT_EQ(client.ReadLine(), "+OK bye");
    EXPECT_EQ(client.ReadLine(), "<closed>");
}

// Drives TlsTransport by itself, without a SocketConnection, so the test has to repeat Handshake
// and wait for whichever readiness it asks for.
TEST(TlsStream, ReportsVersionAndFingerprint) {
    TlsTestServer server(TestPki::Get().good, ServerMode::Serve);
    TlsOptions options = Localhost();
    auto plain = std::make_unique<TcpTransport>(server.TakeClientFd());
    TlsTransport tls(std::move(plain), options);
    IoStatus step;
    while ((step = tls.Handshake()) == IoStatus::WantRead || step == IoStatus::WantWrite)
        ASSERT_TRUE(SocketWaitReady(tls.NativeHandle(), step, std::nullopt));
    ASSERT_EQ(step, IoStatus::Done) << Narrow(tls.ErrorText());
    EXPECT_EQ(tls.PeerFingerprint(), TestPki::Get().good.fingerprint);
    EXPECT_TRUE(tls.Version() == "TLSv1.3" || tls.Version() == "TLSv1.2") << tls.Version();
    tls.Close();
    EXPECT_LT(tls.NativeHandle(), 0);
    tls.Close();  // twice is harmless
}

// The normal form is 32 upper-case pairs joined by colons, 95 characters. Case, spaces and missing
// colons are evened out; a wrong length or a character that is no hex digit gives an empty string.
TEST(TlsFingerprint, NormalForm) {
    const std::string canonical =
        "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF";
    EXPECT_EQ(TlsFingerprintNormal(canonical), canonical);
    EXPECT_EQ(TlsFingerprintNormal("00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF"), canonical);
    EXPECT_EQ(TlsFingerprintNormal(" 00 11 22 33:44:55:66:77:88:99:aa:bb:cc:dd:ee:ff:00:11:22:33:44:55:66:77:88:99:"
                                   "aa:bb:cc:dd:ee:ff "),
              canonical);
    EXPECT_EQ(TlsFingerprintNormal(""), "");
    EXPECT_EQ(TlsFingerprintNormal(canonical.substr(0, canonical.size() - 3)), "");  // 31 bytes
    EXPECT_EQ(TlsFingerprintNormal(canonical + ":00"), "");                          // 33 bytes
    EXPECT_EQ(TlsFingerprintNormal(canonical.substr(0, canonical.size() - 1) + "G"), "");
    EXPECT_EQ(TlsFingerprintNormal(canonical.substr(0, canonical.size() - 1)), "");  // odd digits
}

// Both parts are needed: the opening words of a certificate refusal and a complete fingerprint.
// The failing cases have the wrong opening, no fingerprint line, and a fingerprint that is cut
// short and not ASCII.
TEST(TlsFingerprint, FoundOnlyInACertificatesRefusal) {
    const std::string fingerprint(TestPki::Get().good.fingerprint);
    const std::u16string shown = Utf8ToUtf16(fingerprint);
    EXPECT_EQ(
        TlsRefusedFingerprint(u"Server certificate not trusted: it is self-signed\nSHA-256 fingerprint: " + shown),
        fingerprint);
    EXPECT_EQ(TlsRefusedFingerprint(u"TLS handshake failed: x\nSHA-256 fingerprint: " + shown), "");
    EXPECT_EQ(TlsRefusedFingerprint(u"Server certificate not trusted: it is self-signed"), "");
    EXPECT_EQ(TlsRefusedFingerprint(u"Server certificate not trusted: x\nSHA-256 fingerprint: AB:\u00C4"), "");
}

// A transport whose reads first need the stream to be writable, as a TLS
// read can when it must answer the peer before going on.
class WriteFirstTransport final : public Transport {
public:
    // The descriptor is borrowed: Close only forgets it, and the test closes both ends itself.
    explicit WriteFirstTransport(int fd) : fd_(fd) {}
    IoResult Send(std::string_view bytes) override { return {IoStatus::Done, bytes.size()}; }
    IoResult Receive(char* buffer, std::size_t capacity) override {
        // The counter starts at 2, so the first two calls ask for writability and the third
        // delivers the line.
        if (wantsWrite_-- > 0) return {IoStatus::WantWrite, 0};
        static constexpr std::string_view kLine = "+OK after writing\r\n";
        const std::size_t n = std::min(capacity, kLine.size());
        std::copy_n(kLine.data(), n, buffer);
        return {IoStatus::Done, n};
    }
    void Close() override { fd_ = -1; }
    int NativeHandle() const override { return fd_; }

private:
    int fd_;
    int wantsWrite_ = 2;
};

// Nothing is ever written to the pair, so fds[0] is writable but never readable. A receive that
// waited for readability after WantWrite would not get on; success shows that it waited for the
// status the transport gave.
TEST(SocketReceiveTls, ReadThatMustWriteFirstWaitsForWritabilityAndReads) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    SocketConnection connection(std::make_unique<WriteFirstTransport>(fds[0]));
    std::vector<std::string> lines;
    const int r = SocketReceive(connection, [&](std::string_view line) {
        lines.emplace_back(line);
        return true;
    });
    EXPECT_EQ(r, SOCKET_RECEIVED);
    EXPECT_EQ(lines, std::vector<std::string>{"+OK after writing"});
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
}  // namespace rorur
