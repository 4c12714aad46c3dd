// The TLS set-up of the test servers, checked with OpenSSL directly: the
// wrapped ports answer after a handshake that verifies the test authority and
// the server's name (a host name or an address), and STLS upgrades a plain one.
#include <cctype>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <ostream>

#include "peers/peer_client.h"
#include "peers/peer_test_util.h"

namespace rorur::peers {
namespace {

struct SslDeleter {
    void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
    void operator()(SSL* s) const { SSL_free(s); }
};

// Handshakes over `fd` as a client that trusts only the test authority and
// expects `name`; returns the greeting, or after an upgrade (no greeting
// follows) the first line of the answer to CAPA. Empty on any failure.
std::string FirstLineOverTls(int fd, const std::string& name, bool read_greeting) {
    std::unique_ptr<SSL_CTX, SslDeleter> ctx(SSL_CTX_new(TLS_client_method()));
    if (!ctx || SSL_CTX_load_verify_locations(ctx.get(), PeersEnv::Get()->Value("CA_FILE").c_str(), nullptr) != 1)
        return {};
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
    std::unique_ptr<SSL, SslDeleter> ssl(SSL_new(ctx.get()));
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl.get());
    if (name.find_first_not_of("0123456789.:") == std::string::npos) X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str());
    else X509_VERIFY_PARAM_set1_host(param, name.c_str(), 0);
    SSL_set_fd(ssl.get(), fd);
    if (SSL_connect(ssl.get()) != 1 || SSL_get_verify_result(ssl.get()) != X509_V_OK) return {};
    if (!read_greeting && SSL_write(ssl.get(), "CAPA\r\n", 6) != 6) return {};
    char buf[512];
    const int n = SSL_read(ssl.get(), buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string line(buf, static_cast<std::size_t>(n));
    return line.substr(0, line.find("\r\n"));
}

// Blocking mode for OpenSSL's simple loop (the socket layer made it non-blocking).
int Blocking(PeerClient& client) {
    const int fd = client.connection().NativeHandle();
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

struct TlsCase {
    const char* port_key;
    const char* name;    // what the client connects to and verifies
    const char* answer;  // start of the first line after the handshake
};

void PrintTo(const TlsCase& c, std::ostream* os) { *os << c.port_key << " " << c.name; }

class TlsPorts : public testing::TestWithParam<TlsCase> {
protected:
    void SetUp() override { RORUR_REQUIRE_PEERS(); }
};

TEST_P(TlsPorts, HandshakeVerifiesThenServerAnswers) {
    const TlsCase& c = GetParam();
    const PeersEnv* env = PeersEnv::Get();
    if (std::string(c.name) == "::1" && !env->HasIpv6()) GTEST_SKIP() << "no IPv6 loopback";
    PeerClient client;
    ASSERT_TRUE(client.Connect(c.name, env->Port(c.port_key)));
    const std::string line = FirstLineOverTls(Blocking(client), c.name, true);
    EXPECT_EQ(line.substr(0, std::string(c.answer).size()), c.answer) << c.port_key << " " << c.name;
}

INSTANTIATE_TEST_SUITE_P(Wrapped, TlsPorts,
                         testing::Values(TlsCase{"POP3S_PORT", "localhost", "+OK"},
                                         TlsCase{"POP3S_PORT", "127.0.0.1", "+OK"}, TlsCase{"POP3S_PORT", "::1", "+OK"},
                                         TlsCase{"SMTPS_PORT", "localhost", "220"},
                                         TlsCase{"SMTPS_PORT", "127.0.0.1", "220"}),
                         [](const testing::TestParamInfo<TlsCase>& row) {
                             std::string name = std::string(row.param.port_key) + "_" + row.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(TlsUpgrade, StlsThenTheSameServer) {
    RORUR_REQUIRE_PEERS();
    const PeersEnv* env = PeersEnv::Get();
    PeerClient pop;
    ASSERT_TRUE(pop.Connect("localhost", env->Port("POP3_PORT")));
    ASSERT_EQ(pop.ReadLine().value_or("").substr(0, 3), "+OK");
    ASSERT_EQ(pop.Command("STLS").substr(0, 3), "+OK");
    EXPECT_EQ(FirstLineOverTls(Blocking(pop), "localhost", false).substr(0, 3), "+OK");
}

TEST(TlsUpgrade, WrongNameIsRefused) {
    RORUR_REQUIRE_PEERS();
    PeerClient pop;
    ASSERT_TRUE(pop.Connect("127.0.0.1", PeersEnv::Get()->Port("POP3S_PORT")));
    EXPECT_EQ(FirstLineOverTls(Blocking(pop), "mail.example.com", true), "");
}

}  // namespace
}  // namespace rorur::peers
