// What a server offers beyond the base protocol: the SMTP service extensions
// named in the EHLO reply, and the POP3 capabilities listed by CAPA. Both
// are read line by line as the replies arrive; a keyword this program does
// not use is passed over.
#pragma once

#include <cstdint>
#include <string_view>

namespace rorur {

// One line of an EHLO reply or of a CAPA list cut into its keyword and the
// parameters after it ("SIZE 10240000" gives "SIZE" and "10240000").
struct ExtensionLine {
    std::string_view keyword;
    std::string_view parameters;
};
// `text` is the line without an SMTP reply code.
ExtensionLine ExtensionLineSplit(std::string_view text);

// The SMTP service extensions of one EHLO reply.
struct SmtpExtensions {
    bool Pipelining = false;           // PIPELINING (RFC 2920): commands may be sent in groups
    bool StartTls = false;             // STARTTLS (RFC 3207)
    bool EightBitMime = false;         // 8BITMIME (RFC 6152): an 8-bit body may go with BODY=8BITMIME
    bool Size = false;                 // SIZE (RFC 1870): MAIL FROM may state the size
    std::uint64_t SizeLimit = 0;       // the largest message SIZE names; 0: no limit stated
    bool EnhancedStatusCodes = false;  // ENHANCEDSTATUSCODES (RFC 2034): "550 5.1.1 ..." replies
    bool SmtpUtf8 = false;             // SMTPUTF8 (RFC 6531): UTF-8 addresses and headers
};

// Adds what one line of an EHLO reply offers ("250-PIPELINING", "250 SIZE
// 1000"); lines of a reply other than 250 offer nothing. The first line
// names the server, which no keyword matches in practice.
void SmtpExtensionsAdd(SmtpExtensions& extensions, std::string_view line);

// The POP3 capabilities of one CAPA reply (RFC 2449).
struct PopCapabilities {
    bool Pipelining = false;  // PIPELINING: commands may be sent ahead of their replies
    bool Top = false;         // TOP
    bool Uidl = false;        // UIDL
    bool Stls = false;        // STLS (RFC 2595)
    bool RespCodes = false;   // RESP-CODES: bracketed codes in -ERR replies
};

// Adds what one line of the CAPA list offers ("PIPELINING", "SASL PLAIN").
void PopCapabilitiesAdd(PopCapabilities& capabilities, std::string_view line);

}  // namespace rorur
