// SMTP replies as the error box shows them: the lines of a reply joined, and
// the meaning of an enhanced status code (RFC 3463, ENHANCEDSTATUSCODES).
#pragma once

#include <string>
#include <string_view>

namespace rorur {

// Gathers the lines of one reply ("550-5.7.1 first", "550 5.7.1 last") into
// one line: the code, and each line's text, an enhanced code repeated at the
// start of a continuation line left out ("550 5.7.1 first last"). Keeps at
// most a few hundred bytes; the error box cuts longer texts anyway.
class SmtpReplyText {
public:
    // A continuation line of the reply ("550-...").
    void Add(std::string_view line);
    // The reply ending with its last line; the gathered lines are forgotten.
    std::string Finish(std::string_view line);

private:
    std::string text_;
};

// The enhanced status code at the start of a reply's text ("5.1.1" of
// "550 5.1.1 <x>: unknown"); empty when there is none.
std::string_view SmtpEnhancedCode(std::string_view reply);

// "5.1.1 Bad destination mailbox address (permanent failure)" for a reply
// with an enhanced status code; the code and the kind of failure alone for a
// code without a registered meaning; empty without a code.
std::u16string SmtpEnhancedCodeMeaning(std::string_view reply);

}  // namespace rorur
