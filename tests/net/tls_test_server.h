// A throw-away certificate authority and a TLS server on one end of a Unix
// socket pair, for testing the TLS transport without the network.
#pragma once

#include <filesystem>
#include <memory>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <string>
#include <thread>

namespace rorur::tlstest {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};

struct TestCert {
    std::unique_ptr<EVP_PKEY, KeyFree> key;
    std::unique_ptr<X509, CertFree> cert;
    std::string fingerprint;  // SHA-256, "AB:CD:…", computed here on its own
};

// The certificates of the tests. The authority is trusted through
// SSL_CERT_FILE (and an empty SSL_CERT_DIR), set once for the test program.
class TestPki {
public:
    static const TestPki& Get();

    TestCert authority;
    TestCert good;        // localhost, xn--r8jz45g.jp, 127.0.0.1 and ::1, from the authority
    TestCert expired;     // localhost, from the authority, ended yesterday
    TestCert selfSigned;  // localhost, signed by itself
    TestCert stranger;    // localhost, from an authority nobody trusts

private:
    TestPki();
    ~TestPki();
    std::filesystem::path folder_;  // the trusted authority's file, removed at exit
};

enum class ServerMode {
    Serve,            // handshake, "+OK ready", then the commands below
    DropInHandshake,  // reads the client's hello, then closes
    PlainText,        // answers in the clear, as a POP3 server on port 110
    OldProtocol,      // offers TLS 1.1 at most
    Silent,           // says nothing until the client goes away
    PopStls,          // a POP3 greeting and "+OK" to STLS in the clear, then as Serve
    PopStlsInjected,  // as PopStls, with a line sent in the clear right after the "+OK"
};

// The server's commands in ServeMode: "BULK n" answers n lines of 1000
// characters then "."; "COUNT" reads lines up to "." and answers
// "+OK <bytes>"; "QUIT" answers "+OK bye" and closes without a TLS
// close_notify; any other line is echoed; end of stream ends it.
class TlsTestServer {
public:
    TlsTestServer(const TestCert& cert, ServerMode mode);
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    // The client's end of the pair (the caller owns it).
    int TakeClientFd();

private:
    void Run(const TestCert& cert, ServerMode mode);

    int client_ = -1;
    int server_ = -1;
    std::thread thread_;
};

}  // namespace rorur::tlstest
