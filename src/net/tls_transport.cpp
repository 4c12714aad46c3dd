// The TLS client transport: OpenSSL over the inner transport through a BIO
// of our own, so that the handshake and every record move through the same
// non-blocking Send/Receive results as plain TCP.
#include "net/tls_transport.h"

#include <arpa/inet.h>
#include <climits>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "text/codepage.h"

#include "net/tls_texts.h"

namespace rorur {

struct TlsTransport::State {
    std::unique_ptr<Transport> inner;
    bool innerEof = false;  // the peer ended the stream under TLS
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    TlsPeerName name;
    std::string trusted;      // normal form, empty: none
    std::string fingerprint;  // of the server's certificate, once seen
    bool fingerprintTrusted = false;
    TlsVerifyFailure verify;
    bool handshakeDone = false;
    bool broken = false;  // a fatal error: no more I/O, no close_notify
    std::u16string error;
};

namespace {

using State = TlsTransport::State;

// --- The BIO: OpenSSL's reads and writes go to the inner transport. -------

int BioWrite(BIO* bio, const char* data, std::size_t length, std::size_t* written) {
    auto* state = static_cast<State*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    if (!state || !state->inner) return 0;
    const IoResult r = state->inner->Send(std::string_view(data, length));
    switch (r.status) {
    case IoStatus::Done:
        *written = r.bytes;
        return 1;
    case IoStatus::WantWrite:
        BIO_set_retry_write(bio);
        return 0;
    case IoStatus::WantRead:
        BIO_set_retry_read(bio);
        return 0;
    default:
        return 0;
    }
}

int BioRead(BIO* bio, char* buffer, std::size_t capacity, std::size_t* got) {
    auto* state = static_cast<State*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    if (!state || !state->inner) return 0;
    const IoResult r = state->inner->Receive(buffer, capacity);
    switch (r.status) {
    case IoStatus::Done:
        *got = r.bytes;
        return 1;
    case IoStatus::WantRead:
        BIO_set_retry_read(bio);
        return 0;
    case IoStatus::WantWrite:
        BIO_set_retry_write(bio);
        return 0;
    case IoStatus::Closed:
        state->innerEof = true;
        return 0;
    default:
        return 0;
    }
}

long BioControl(BIO* bio, int command, long /*number*/, void* /*pointer*/) {
    switch (command) {
    case BIO_CTRL_FLUSH:
        return 1;  // nothing is held back
    case BIO_CTRL_EOF: {
        const auto* state = static_cast<const State*>(BIO_get_data(bio));
        return state && state->innerEof ? 1 : 0;
    }
    default:
        return 0;
    }
}

int BioCreate(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
}

const BIO_METHOD* TransportBioMethod() {
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "rorur transport");
        if (m) {
            BIO_meth_set_write_ex(m, BioWrite);
            BIO_meth_set_read_ex(m, BioRead);
            BIO_meth_set_ctrl(m, BioControl);
            BIO_meth_set_create(m, BioCreate);
        }
        return m;
    }();
    return method;
}

// --- Certificate checks. ---------------------------------------------------

std::string CertificateFingerprint(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(certificate, EVP_sha256(), digest, &length) != 1) return {};
    return TlsFingerprintText(digest, length);
}

// Runs for every step of the chain's check. Records the leaf's fingerprint
// and the first failure; the certificate the user trusts passes whole.
int VerifyStep(int ok, X509_STORE_CTX* store) {
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* state = ssl ? static_cast<State*>(SSL_get_app_data(ssl)) : nullptr;
    if (!state) return ok;
    if (state->fingerprint.empty()) {
        if (X509* leaf = X509_STORE_CTX_get0_cert(store)) state->fingerprint = CertificateFingerprint(leaf);
    }
    if (!state->trusted.empty() && state->fingerprint == state->trusted) {
        state->fingerprintTrusted = true;
        return 1;
    }
    if (!ok && state->verify.code == X509_V_OK) {
        state->verify.code = X509_STORE_CTX_get_error(store);
        state->verify.depth = X509_STORE_CTX_get_error_depth(store);
    }
    return ok;
}

// Sets up the context and the connection object; false with the reason.
bool Prepare(State& s) {
    if (s.name.host.empty()) {
        s.error = u"Server name not set";
        return false;
    }
    s.ctx = SSL_CTX_new(TLS_client_method());
    if (!s.ctx || SSL_CTX_set_min_proto_version(s.ctx, TLS1_2_VERSION) != 1 ||
        SSL_CTX_set_default_verify_paths(s.ctx) != 1) {
        s.error = TlsSetupFailedText();
        return false;
    }
    SSL_CTX_set_verify(s.ctx, SSL_VERIFY_PEER, VerifyStep);
    // A send may be taken in part and retried from a moved buffer (SocketSend).
    SSL_CTX_set_mode(s.ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // Servers often close after QUIT without a close_notify: that is the end
    // of the stream, and the protocols' own terminators catch a cut reply.
    SSL_CTX_set_options(s.ctx, SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_RENEGOTIATION);
    s.ssl = SSL_new(s.ctx);
    BIO* bio = s.ssl ? BIO_new(TransportBioMethod()) : nullptr;
    if (!bio) {
        s.error = TlsSetupFailedText();
        return false;
    }
    BIO_set_data(bio, &s);
    SSL_set_bio(s.ssl, bio, bio);
    SSL_set_app_data(s.ssl, &s);
    SSL_set_connect_state(s.ssl);
    X509_VERIFY_PARAM* param = SSL_get0_param(s.ssl);
    bool named;
    if (s.name.isAddress) {
        named = X509_VERIFY_PARAM_set1_ip_asc(param, s.name.host.c_str()) == 1;
    } else {
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        named = X509_VERIFY_PARAM_set1_host(param, s.name.host.data(), s.name.host.size()) == 1 &&
                SSL_set_tlsext_host_name(s.ssl, s.name.host.c_str()) == 1;
    }
    if (!named) {
        s.error = u"Unable to find email server";
        return false;
    }
    return true;
}

// The I/O result of a failed SSL call.
IoResult Outcome(State& s, int sslError) {
    switch (sslError) {
    case SSL_ERROR_WANT_READ:
        return {IoStatus::WantRead, 0};
    case SSL_ERROR_WANT_WRITE:
        return {IoStatus::WantWrite, 0};
    case SSL_ERROR_ZERO_RETURN:
        return {IoStatus::Closed, 0};
    case SSL_ERROR_SYSCALL:
        if (s.innerEof) return {IoStatus::Closed, 0};
        [[fallthrough]];
    default:
        s.broken = true;
        ERR_clear_error();
        return {IoStatus::Failed, 0};
    }
}

}  // namespace

TlsTransport::TlsTransport(std::unique_ptr<Transport> inner, const TlsOptions& options)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.inner = std::move(inner);
    s.name = TlsPeerNameMake(options.host);
    s.trusted = TlsFingerprintNormal(options.trusted_fingerprint);
    if (!s.inner || !Prepare(s)) s.broken = true;
    ERR_clear_error();
}

TlsTransport::~TlsTransport() { Close(); }

IoStatus TlsTransport::Handshake() {
    State& s = *state_;
    if (s.handshakeDone) return IoStatus::Done;
    if (s.broken || !s.ssl) {
        if (s.error.empty()) s.error = TlsHandshakeFailedText(u"the connection is closed");
        return IoStatus::Failed;
    }
    ERR_clear_error();
    const int r = SSL_do_handshake(s.ssl);
    if (r == 1) {
        const bool verified = SSL_get_verify_result(s.ssl) == X509_V_OK && SSL_get0_peer_certificate(s.ssl);
        if (!s.fingerprintTrusted && !verified) {
            if (s.verify.code == X509_V_OK) s.verify.code = static_cast<int>(SSL_get_verify_result(s.ssl));
            s.error = TlsCertificateText(s.verify, s.name, s.fingerprint);
            s.broken = true;
            return IoStatus::Failed;
        }
        s.handshakeDone = true;
        return IoStatus::Done;
    }
    const int sslError = SSL_get_error(s.ssl, r);
    if (sslError == SSL_ERROR_WANT_READ) return IoStatus::WantRead;
    if (sslError == SSL_ERROR_WANT_WRITE) return IoStatus::WantWrite;
    if (s.verify.code != X509_V_OK) {
        s.error = TlsCertificateText(s.verify, s.name, s.fingerprint);
    } else {
        s.error = TlsHandshakeErrorText(sslError, ERR_peek_error(), s.innerEof);
    }
    s.broken = true;
    ERR_clear_error();
    return IoStatus::Failed;
}

const std::u16string& TlsTransport::ErrorText() const { return state_->error; }

const std::string& TlsTransport::PeerFingerprint() const { return state_->fingerprint; }

std::string TlsTransport::Version() const {
    if (!state_->ssl || !state_->handshakeDone) return {};
    return SSL_get_version(state_->ssl);
}

IoResult TlsTransport::Send(std::string_view bytes) {
    State& s = *state_;
    if (!s.handshakeDone) {
        const IoStatus h = Handshake();
        if (h != IoStatus::Done) return {h, 0};
    }
    if (s.broken || !s.ssl) return {IoStatus::Failed, 0};
    if (bytes.empty()) return {IoStatus::Done, 0};
    ERR_clear_error();
    std::size_t written = 0;
    if (SSL_write_ex(s.ssl, bytes.data(), bytes.size(), &written) == 1) return {IoStatus::Done, written};
    return Outcome(s, SSL_get_error(s.ssl, 0));
}

IoResult TlsTransport::Receive(char* buffer, std::size_t capacity) {
    State& s = *state_;
    if (!s.handshakeDone) {
        const IoStatus h = Handshake();
        if (h != IoStatus::Done) return {h, 0};
    }
    if (s.broken || !s.ssl) return {IoStatus::Failed, 0};
    ERR_clear_error();
    std::size_t got = 0;
    if (SSL_read_ex(s.ssl, buffer, capacity, &got) == 1) return {IoStatus::Done, got};
    return Outcome(s, SSL_get_error(s.ssl, 0));
}

std::size_t TlsTransport::BufferedInput() const {
    // Decrypted bytes only: a record still arriving is in the socket, where
    // a wait on the descriptor sees it.
    const int pending = state_->ssl && !state_->broken ? SSL_pending(state_->ssl) : 0;
    return pending > 0 ? static_cast<std::size_t>(pending) : 0;
}

void TlsTransport::Close() {
    State& s = *state_;
    if (s.ssl) {
        // One try at close_notify; a peer that does not take it is not waited for.
        if (s.handshakeDone && !s.broken) SSL_shutdown(s.ssl);
        SSL_free(s.ssl);
        s.ssl = nullptr;
    }
    if (s.ctx) {
        SSL_CTX_free(s.ctx);
        s.ctx = nullptr;
    }
    if (s.inner) s.inner->Close();
    s.broken = true;
    ERR_clear_error();
}

int TlsTransport::NativeHandle() const { return state_->inner ? state_->inner->NativeHandle() : -1; }

}  // namespace rorur
