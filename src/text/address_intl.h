// Internationalised mail addresses as they go out (RFC 6531, RFC 6532). A
// mail that goes with SMTPUTF8 carries its addresses as typed, in UTF-8; any
// other mail has each domain beyond ASCII in its IDNA ASCII form ("例え.jp"
// becomes "xn--r8jz45g.jp"), which every server takes. A local part beyond
// ASCII ("josé") can only go with SMTPUTF8, and is never rewritten.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/encoded_word.h"

namespace rorur {

// A domain as it is looked up and named in a greeting: as typed when it is
// ASCII, else its IDNA ASCII form; absent when it is no valid name or holds
// a CR, LF or NUL.
std::optional<std::string> DomainAsciiForm(std::u16string_view domain);

// True when the local part (before the last '@'; the whole address without
// one) holds a character beyond ASCII.
bool AddressLocalPartIsUtf8(std::u16string_view address);

// Why an address has no envelope form.
enum class AddressProblem {
    None,
    LocalPartNeedsUtf8,  // a local part beyond ASCII while UTF-8 is not allowed
    BadDomain,           // a domain that is no valid internationalised name
    LineBreak,           // a CR, LF or NUL, which would end the command line
};
// The bytes of an address for MAIL FROM and RCPT TO. With `utf8` (the mail
// goes with SMTPUTF8) the address as typed, in UTF-8; without it the local
// part as typed (refused when it holds more than ASCII), '@' and the domain
// in its IDNA ASCII form. A domain that has no such form is refused either
// way.
std::optional<std::string> AddressEnvelopeForm(std::u16string_view address, bool utf8,
                                               AddressProblem* problem = nullptr);

// The bare addresses of an address list, as ranges of it: the
// text in angle brackets, or the word of an entry without them that holds
// an '@'. Quoted display names and comments are passed over.
struct TextRange {
    std::size_t Start = 0;
    std::size_t Length = 0;
};
std::vector<TextRange> BareAddressRanges(std::u16string_view list);

// An address list (From, To, Cc, Reply-To) as the header value that is sent,
// in the local code page except for the addresses themselves. Without
// `utf8` the value is HeaderEncode's (display names as encoded words) with
// every domain beyond ASCII in its IDNA ASCII form; with `utf8` (the message
// goes with SMTPUTF8) the addresses stand as typed, in UTF-8, and only the
// text around them is encoded.
std::string AddressListHeaderEncode(std::u16string_view list, bool utf8, const MimeOptions& options);

}  // namespace rorur
