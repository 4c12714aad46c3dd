/*
 * Prepares the server name that a certificate is checked against and writes the texts for failed
 * TLS set-up, handshakes and certificate checks. TlsPeerNameMake turns a typed server name into
 * the host and address flag that the refusal text later quotes. TlsCertificateText joins a fixed
 * opening, the reason and the fingerprint, and TlsRefusedFingerprint takes the fingerprint back
 * out of that text by the same two constants. Fingerprints read from text pass through
 * TlsFingerprintNormal, so they can be compared as plain strings. The functions share no
 * changeable state.
 */
#include "net/tls_texts.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "text/codepage.h"
#include "text/idna.h"
#include "text/utf8.h"

#include "net/tls_transport.h"

namespace rorur {
namespace {

// The buffer has the size of an IPv6 address, which also holds the four bytes of an IPv4 one.
// inet_pton accepts no brackets, so they have to be removed beforehand.
bool IsAddress(const std::string& text) {
    unsigned char raw[sizeof(in6_addr)];
    return inet_pton(AF_INET, text.c_str(), raw) == 1 || inet_pton(AF_INET6, text.c_str(), raw) == 1;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Why the chain's check failed, as the sentence after "not trusted: ".
std::u16string CertificateReason(const TlsVerifyFailure& failure, const TlsPeerName& name) {
    // Depth 0 is the server's own certificate and higher depths are its issuers, so the same code
    // gives a different sentence for each.
    switch (failure.code) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return failure.depth == 0 ? u"it has expired" : u"the certificate of its issuer has expired";
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return failure.depth == 0 ? u"it is not valid yet" : u"the certificate of its issuer is not valid yet";
    case X509_V_ERR_HOSTNAME_MISMATCH:
        return u"it is made out to another host name than " + StrToWide(name.host);
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return u"it is made out to another address than " + StrToWide(name.host);
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        return u"it is self-signed";
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return u"it is issued by an unknown authority";
    case X509_V_ERR_CERT_REVOKED:
        return u"it has been revoked";
    case X509_V_OK:
        return u"the server sent none";
    default:
        return Utf8ToUtf16(X509_verify_cert_error_string(failure.code));
    }
}

}  // namespace

// The order matters: brackets go first so that "[::1]" is recognised as an address, and the final
// dot goes last, when it is known that the name is not one.
TlsPeerName TlsPeerNameMake(std::string_view server) {
    TlsPeerName name;
    if (server.size() > 2 && server.front() == '[' && server.back() == ']') {
        server = server.substr(1, server.size() - 2);
    }
    name.host.assign(server);
    // An internationalised name is checked (and sent as SNI) in its ASCII
    // form, the one certificates carry; a name without one stays as typed
    // and matches no certificate.
    if (std::any_of(name.host.begin(), name.host.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        if (const std::optional<std::string> ascii = IdnaToAscii(StrToWide(name.host))) name.host = *ascii;
    }
    name.isAddress = IsAddress(name.host);
    // "mail.example.com." becomes "mail.example.com", as certificates carry names without the root
    // dot. A lone "." is left, so the host does not become empty.
    if (!name.isAddress && name.host.size() > 1 && name.host.back() == '.') name.host.pop_back();
    return name;
}

// The bytes 0A FF give "0A:FF": the high half of each byte first, with a colon before each byte
// but the first.
std::string TlsFingerprintText(const unsigned char* digest, std::size_t length) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(length * 3);
    for (std::size_t i = 0; i < length; ++i) {
        if (i > 0) text += ':';
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0x0F];
    }
    return text;
}

// Accepts either letter case, with colons, blanks and tabs anywhere, and returns the form
// TlsFingerprintText writes. Anything but exactly 64 hex digits gives an empty string.
std::string TlsFingerprintNormal(std::string_view text) {
    unsigned char digest[32];
    std::size_t digits = 0;
    for (const char c : text) {
        if (c == ':' || c == ' ' || c == '\t') continue;
        const int v = HexValue(c);
        // The count is tested before the write below, so a 65th digit is refused instead of
        // landing behind the array.
        if (v < 0 || digits >= 2 * sizeof digest) return {};
        if (digits % 2 == 0) {
            // The first digit of a pair sets the whole byte, which was uninitialised until then,
            // and the second fills the low half: 'a' gives A0, then '3' makes it A3.
            digest[digits / 2] = static_cast<unsigned char>(v << 4);
        } else {
            digest[digits / 2] = static_cast<unsigned char>(digest[digits / 2] | v);
        }
        ++digits;
    }
    if (digits != 2 * sizeof digest) return {};
    return TlsFingerprintText(digest, sizeof digest);
}

namespace {
// Both constants serve for writing and for finding again; a text composed with other wording would
// yield no fingerprint.
constexpr std::u16string_view kRefusal = u"Server certificate not trusted: ";
constexpr std::u16string_view kFingerprintLine = u"\nSHA-256 fingerprint: ";
}  // namespace

std::string TlsRefusedFingerprint(std::u16string_view error) {
    // substr cuts a shorter text at its end without throwing, so an empty or unrelated error
    // simply compares unequal.
    if (error.substr(0, kRefusal.size()) != kRefusal) return {};
    const std::size_t at = error.find(kFingerprintLine);
    if (at == std::u16string_view::npos) return {};
    std::string digits;
    for (const char16_t c : error.substr(at + kFingerprintLine.size())) {
        // Tested before narrowing, because the cast drops the high byte: U+0141 would turn into
        // 0x41, a valid digit 'A'.
        if (c > 0x7F) return {};
        digits += static_cast<char>(c);
    }
    return TlsFingerprintNormal(digits);
}

std::u16string TlsCertificateText(const TlsVerifyFailure& failure, const TlsPeerName& name,
                                  const std::string& fingerprint) {
    std::u16string text = std::u16string(kRefusal) + CertificateReason(failure, name);
    // Without a fingerprint the line is left out, and TlsRefusedFingerprint then returns an empty
    // string.
    if (!fingerprint.empty()) text += std::u16string(kFingerprintLine) + Utf8ToUtf16(fingerprint);
    return text;
}

std::u16string TlsHandshakeFailedText(std::u16string_view reason) {
    return u"TLS handshake failed: " + std::u16string(reason);
}

// Goes from the most specific cause to the vaguest: a closed connection, known TLS reasons,
// OpenSSL's own wording for the queued error, and last the bare result code.
std::u16string TlsHandshakeErrorText(int sslError, unsigned long queued, bool peerClosed) {
    if (peerClosed) return TlsHandshakeFailedText(u"the server closed the connection");
    // Reason numbers are given out per library, so the same number from another one would mean
    // something else.
    if (queued != 0 && ERR_GET_LIB(queued) == ERR_LIB_SSL) {
        switch (ERR_GET_REASON(queued)) {
        // A plain-text greeting read as a TLS record gives these errors: in "+OK" the '+' stands
        // where the record type belongs and "OK" where the version does.
        case SSL_R_WRONG_VERSION_NUMBER:
        case SSL_R_PACKET_LENGTH_TOO_LONG:
            return TlsHandshakeFailedText(u"the server does not speak TLS on this port");
        case SSL_R_UNSUPPORTED_PROTOCOL:
        case SSL_R_TLSV1_ALERT_PROTOCOL_VERSION:
        case SSL_R_NO_PROTOCOLS_AVAILABLE:
            return TlsHandshakeFailedText(u"the server offers no TLS 1.2 or newer");
        case SSL_R_UNEXPECTED_EOF_WHILE_READING:
            return TlsHandshakeFailedText(u"the server closed the connection");
        default:
            break;
        }
    }
    if (queued != 0) {
        // OpenSSL returns null for a reason it has no text for; the result code then decides
        // below.
        if (const char* reason = ERR_reason_error_string(queued)) return TlsHandshakeFailedText(Utf8ToUtf16(reason));
    }
    if (sslError == SSL_ERROR_SYSCALL) return TlsHandshakeFailedText(u"the connection broke");
    return TlsHandshakeFailedText(u"unknown error");
}

std::u16string TlsSetupFailedText() { return u"TLS could not be set up"; }

}  // namespace rorur
