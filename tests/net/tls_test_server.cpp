/*
 * Creates a small certificate hierarchy in memory with OpenSSL and plays one server conversation
 * per TlsTestServer on a thread of its own. TestPki::Get builds the certificates on first use and
 * points the process's default trust locations at the authority, so it has to run before a client
 * loads them. The server's constructor makes the socket pair and starts Run, which either acts out
 * a broken start in the clear or accepts a handshake and hands the stream to ServeCommands. The
 * destructor joins that thread and so waits until the conversation has ended.
 */
#include "net/tls_test_server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace rorur::tlstest {
namespace {

void Require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test PKI: ") + what);
}

void AddExtension(X509* cert, X509V3_CTX& v3, int nid, const char* value) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
    Require(ext != nullptr, "extension");
    // X509_add_ext stores a copy, so the extension made here is still ours to free.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

std::string HexFingerprint(X509* cert) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    X509_digest(cert, EVP_sha256(), md, &n);
    std::string text;
    // Room for two digits, a colon and the terminator. The last byte gets no colon, so a 32-byte
    // digest gives 32 * 2 + 31 = 95 characters.
    char pair[4];
    for (unsigned int i = 0; i < n; ++i) {
        std::snprintf(pair, sizeof pair, i + 1 < n ? "%02X:" : "%02X", md[i]);
        text += pair;
    }
    return text;
}

// A certificate for `cn`, valid from `fromDays` to `toDays` around now,
// signed by `issuer` (itself when null).
TestCert MakeCert(const char* cn, const TestCert* issuer, bool authority, long fromDays, long toDays) {
    static long serial = 1;
    TestCert made;
    made.key.reset(EVP_EC_gen("P-256"));
    Require(made.key != nullptr, "key");
    made.cert.reset(X509_new());
    X509* x = made.cert.get();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
    // Offsets are in seconds from now: -1 and 30 give a certificate valid since yesterday for
    // another 30 days, -30 and -1 one that ended a day ago.
    X509_gmtime_adj(X509_getm_notBefore(x), fromDays * 86400);
    X509_gmtime_adj(X509_getm_notAfter(x), toDays * 86400);
    X509_set_pubkey(x, made.key.get());
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509* signer = issuer ? issuer->cert.get() : x;
    X509_set_issuer_name(x, X509_get_subject_name(signer));
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, signer, x, nullptr, nullptr, 0);
    // The identifier is a hash of the public key, so the key must be set already. An issued
    // certificate's authority key identifier is later copied from the same extension in its
    // issuer.
    AddExtension(x, v3, NID_subject_key_identifier, "hash");
    if (authority) {
        AddExtension(x, v3, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(x, v3, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(x, v3, NID_basic_constraints, "critical,CA:FALSE");
        // The leaf certificates all carry the same names, so the expired, self-signed and
        // unknown-issuer ones fail for that one reason and not for their host.
        AddExtension(x, v3, NID_subject_alt_name, "DNS:localhost,DNS:xn--r8jz45g.jp,IP:127.0.0.1,IP:::1");
        AddExtension(x, v3, NID_ext_key_usage, "serverAuth");
    }
    if (issuer) AddExtension(x, v3, NID_authority_key_identifier, "keyid");
    // Signing comes after the last change, because the signature covers all fields and extensions.
    // The fingerprint follows it, as the digest is taken over the whole certificate, signature
    // included.
    Require(X509_sign(x, issuer ? issuer->key.get() : made.key.get(), EVP_sha256()) > 0, "sign");
    made.fingerprint = HexFingerprint(x);
    return made;
}

// Writes the authority into `folder`, where OpenSSL's default locations
// will look.
void TrustAuthority(X509* cert, const std::filesystem::path& folder) {
    const std::string file = (folder / "ca.pem").string();
    FILE* out = std::fopen(file.c_str(), "w");
    Require(out != nullptr, "ca file");
    PEM_write_X509(out, cert);
    std::fclose(out);
    const std::filesystem::path dir = folder / "certs";
    std::filesystem::create_directory(dir);
    setenv("SSL_CERT_FILE", file.c_str(), 1);
    setenv("SSL_CERT_DIR", dir.c_str(), 1);
}

SSL_CTX* ServerContext(const TestCert& cert, ServerMode mode) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx, cert.cert.get());
    SSL_CTX_use_PrivateKey(ctx, cert.key.get());
    if (mode == ServerMode::OldProtocol) {
        // OpenSSL refuses TLS 1.0 and 1.1 at higher security levels, so without level 0 the server
        // would not get as far as offering them.
        SSL_CTX_set_security_level(ctx, 0);
        SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION);
        SSL_CTX_set_max_proto_version(ctx, TLS1_1_VERSION);
        SSL_CTX_set_cipher_list(ctx, "DEFAULT@SECLEVEL=0");
    }
    return ctx;
}

// Reads one line (without CR LF) from the TLS stream; false at its end.
bool ReadLine(SSL* ssl, std::string& held, std::string& line) {
    for (;;) {
        // Bytes after the first CR LF stay in `held` for the next call, so several lines from one
        // read are handed out one by one. A last line without CR LF is dropped when the stream
        // ends.
        const std::size_t end = held.find("\r\n");
        if (end != std::string::npos) {
            line = held.substr(0, end);
            held.erase(0, end + 2);
            return true;
        }
        char buffer[16384];
        const int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n <= 0) return false;
        held.append(buffer, static_cast<std::size_t>(n));
    }
}

bool WriteAll(SSL* ssl, const std::string& text) {
    return SSL_write(ssl, text.data(), static_cast<int>(text.size())) == static_cast<int>(text.size());
}

void ServeCommands(SSL* ssl) {
    if (!WriteAll(ssl, "+OK ready\r\n")) return;
    std::string held, line;
    while (ReadLine(ssl, held, line)) {
        if (line.rfind("BULK ", 0) == 0) {
            const long count = std::atol(line.c_str() + 5);
            const std::string row = std::string(1000, 'x') + "\r\n";
            std::string all;
            for (long i = 0; i < count; ++i) all += row;
            if (!WriteAll(ssl, all + ".\r\n")) return;
        } else if (line == "QUIT") {
            // As many servers do: the answer, then the end of the stream
            // without a close_notify.
            WriteAll(ssl, "+OK bye\r\n");
            return;
        } else if (line == "COUNT") {
            std::size_t bytes = 0;
            while (ReadLine(ssl, held, line) && line != ".") bytes += line.size() + 2;
            if (!WriteAll(ssl, "+OK " + std::to_string(bytes) + "\r\n")) return;
        } else if (!WriteAll(ssl, line + "\r\n")) {
            return;
        }
    }
    SSL_shutdown(ssl);
}

// The POP3 greeting and STLS in the clear; false when the client asked
// something else.
bool PlainStls(int fd, bool inject) {
    static constexpr char kGreeting[] = "+OK POP3 ready <1.2@test>\r\n";
    if (write(fd, kGreeting, sizeof kGreeting - 1) < 0) return false;
    // Exactly as long as "STLS\r\n". Reading no further leaves a TLS hello sent right behind the
    // command in the socket for SSL_accept.
    char command[6];
    std::size_t got = 0;
    while (got < sizeof command) {
        const ssize_t n = read(fd, command + got, sizeof command - got);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    if (std::string(command, sizeof command) != "STLS\r\n") return false;
    // The extra line goes out in the same write as the answer, so it can already lie in the
    // client's buffer when TLS begins.
    const std::string answer = inject ? "+OK Begin TLS\r\n-ERR injected in the clear\r\n" : "+OK Begin TLS\r\n";
    return write(fd, answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
}

}  // namespace

const TestPki& TestPki::Get() {
    static const TestPki pki;
    return pki;
}

// Members are initialised in the order of their declaration, and `authority` must come first
// because the next ones are signed with its key. The issuer of `stranger` is needed just for
// signing and is then thrown away.
TestPki::TestPki()
    : authority(MakeCert("Rorur Test Authority", nullptr, true, -1, 30)),
      good(MakeCert("localhost", &authority, false, -1, 30)),
      expired(MakeCert("localhost", &authority, false, -30, -1)),
      selfSigned(MakeCert("localhost", nullptr, false, -1, 30)) {
    const TestCert otherAuthority = MakeCert("Unknown Authority", nullptr, true, -1, 30);
    stranger = MakeCert("localhost", &otherAuthority, false, -1, 30);
    std::string folder = (std::filesystem::temp_directory_path() / "rorur-tls-test-XXXXXX").string();
    Require(mkdtemp(folder.data()) != nullptr, "folder");
    folder_ = folder;
    TrustAuthority(authority.cert.get(), folder_);
}

TestPki::~TestPki() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

TlsTestServer::TlsTestServer(const TestCert& cert, ServerMode mode) {
    std::signal(SIGPIPE, SIG_IGN);  // a client that left must not end the test program
    int fds[2];
    Require(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0, "socketpair");
    client_ = fds[0];
    server_ = fds[1];
    // Started last, when both descriptors are set. The certificate is captured by reference and
    // must outlive this object.
    thread_ = std::thread([this, &cert, mode] { Run(cert, mode); });
}

TlsTestServer::~TlsTestServer() {
    // Closing an untaken client end wakes a server thread blocked in a read. If the end was taken,
    // its owner must have closed it, or join can wait for ever.
    if (client_ >= 0) close(client_);
    thread_.join();
    close(server_);
}

int TlsTestServer::TakeClientFd() {
    const int fd = client_;
    client_ = -1;
    return fd;
}

void TlsTestServer::Run(const TestCert& cert, ServerMode mode) {
    char buffer[4096];
    switch (mode) {
    case ServerMode::DropInHandshake:
        (void)!read(server_, buffer, sizeof buffer);
        shutdown(server_, SHUT_RDWR);
        return;
    case ServerMode::PlainText: {
        static constexpr char kGreeting[] = "+OK POP3 server ready\r\n";
        (void)!write(server_, kGreeting, sizeof kGreeting - 1);
        while (read(server_, buffer, sizeof buffer) > 0) {
        }
        return;
    }
    case ServerMode::Silent:
        while (read(server_, buffer, sizeof buffer) > 0) {
        }
        return;
    case ServerMode::PopStls:
    case ServerMode::PopStlsInjected:
        if (!PlainStls(server_, mode == ServerMode::PopStlsInjected)) return;
        break;
    case ServerMode::Serve:
    case ServerMode::OldProtocol:
        break;
    }
    SSL_CTX* ctx = ServerContext(cert, mode);
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, server_);
    if (SSL_accept(ssl) == 1) ServeCommands(ssl);
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    ERR_clear_error();
    shutdown(server_, SHUT_RDWR);
}

}  // namespace rorur::tlstest
