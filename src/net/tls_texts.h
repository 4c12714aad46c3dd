// The pieces of the TLS transport that need no connection: the server's name
// as OpenSSL checks it, fingerprints as text, and the error texts that say why
// a handshake or a certificate failed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rorur {

// The name the certificate must carry: a host name (its trailing dot
// dropped, an internationalised one in its IDNA ASCII form), or an address
// (brackets of an IPv6 one dropped). `server` is in the local code page.
struct TlsPeerName {
    std::string host;
    bool isAddress = false;
};
TlsPeerName TlsPeerNameMake(std::string_view server);

// The first failure of a certificate chain's check (an X509_V_ERR code and
// the depth of the certificate, 0 being the server's own).
struct TlsVerifyFailure {
    int code = 0;
    int depth = 0;
};

// "AB:CD:…" of a digest.
std::string TlsFingerprintText(const unsigned char* digest, std::size_t length);

// "Server certificate not trusted: it has expired" and the like, with the
// line "SHA-256 fingerprint: …".
std::u16string TlsCertificateText(const TlsVerifyFailure& failure, const TlsPeerName& name,
                                  const std::string& fingerprint);
// "TLS handshake failed: " and `reason`.
std::u16string TlsHandshakeFailedText(std::u16string_view reason);
// The handshake's failure from SSL_get_error's answer and the first queued
// OpenSSL error; `peerClosed` when the stream ended under it.
std::u16string TlsHandshakeErrorText(int sslError, unsigned long queued, bool peerClosed);
// OpenSSL could not be set up for a connection.
std::u16string TlsSetupFailedText();

}  // namespace rorur
