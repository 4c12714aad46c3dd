/*
 * Joins the lines of a multi-line SMTP reply into one string and puts its enhanced status code
 * into words. SmtpReplyText holds the text gathered between calls: Add takes continuation lines,
 * and Finish takes the last line, hands the result out and leaves the object empty for the next
 * reply. CodeLength alone decides what counts as an enhanced code, both when Add drops a repeated
 * one and when SmtpEnhancedCodeMeaning looks one up.
 */
#include "net/smtp_reply.h"

#include "text/codepage.h"

namespace rorur {
namespace {

// A reply's text is kept up to this many bytes.
constexpr std::size_t kReplyTextMax = 600;

// A plain range check, so neither the locale nor a negative char from 8-bit text matters.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text of a reply line after its code and the '-' or blank.
std::string_view LineText(std::string_view line) { return line.size() > 4 ? line.substr(4) : std::string_view(); }

// The meanings of the subject and detail of an enhanced status code, as the
// IANA registry of SMTP enhanced status codes names them.
struct CodeMeaning {
    // The class digit is left out because one meaning serves every class; SmtpEnhancedCodeMeaning
    // words the class separately.
    std::string_view code;  // "subject.detail"
    std::u16string_view meaning;
};
// Searched from the top by whole-string comparison, so "1.1" cannot match "1.10" and the order of
// entries does not matter while each code is unique.
constexpr CodeMeaning kMeanings[] = {
    {"0.0", u"Other undefined status"},
    {"1.0", u"Other address status"},
    {"1.1", u"Bad destination mailbox address"},
    {"1.2", u"Bad destination system address"},
    {"1.3", u"Bad destination mailbox address syntax"},
    {"1.4", u"Destination mailbox address ambiguous"},
    {"1.6", u"Destination mailbox has moved, no forwarding address"},
    {"1.7", u"Bad sender's mailbox address syntax"},
    {"1.8", u"Bad sender's system address"},
    {"1.10", u"Recipient address has null MX"},
    {"2.0", u"Other or undefined mailbox status"},
    {"2.1", u"Mailbox disabled, not accepting messages"},
    {"2.2", u"Mailbox full"},
    {"2.3", u"Message length exceeds administrative limit"},
    {"2.4", u"Mailing list expansion problem"},
    {"3.0", u"Other or undefined mail system status"},
    {"3.1", u"Mail system full"},
    {"3.2", u"System not accepting network messages"},
    {"3.3", u"System not capable of selected features"},
    {"3.4", u"Message too big for system"},
    {"3.5", u"System incorrectly configured"},
    {"4.0", u"Other or undefined network or routing status"},
    {"4.1", u"No answer from host"},
    {"4.2", u"Bad connection"},
    {"4.3", u"Directory server failure"},
    {"4.4", u"Unable to route"},
    {"4.5", u"Mail system congestion"},
    {"4.6", u"Routing loop detected"},
    {"4.7", u"Delivery time expired"},
    {"5.0", u"Other or undefined protocol status"},
    {"5.1", u"Invalid command"},
    {"5.2", u"Syntax error"},
    {"5.3", u"Too many recipients"},
    {"5.4", u"Invalid command arguments"},
    {"5.5", u"Wrong protocol version"},
    {"5.6", u"Authentication exchange line is too long"},
    {"6.0", u"Other or undefined media error"},
    {"6.1", u"Media not supported"},
    {"6.2", u"Conversion required and prohibited"},
    {"6.3", u"Conversion required but not supported"},
    {"6.4", u"Conversion with loss performed"},
    {"6.5", u"Conversion failed"},
    {"6.7", u"Non-ASCII addresses not permitted for that sender or recipient"},
    {"6.8", u"UTF-8 reply required but not permitted by the client"},
    {"6.9", u"UTF-8 header message cannot be transferred to one or more recipients"},
    {"7.0", u"Other or undefined security status"},
    {"7.1", u"Delivery not authorized, message refused"},
    {"7.2", u"Mailing list expansion prohibited"},
    {"7.3", u"Security conversion required but not possible"},
    {"7.4", u"Security features not supported"},
    {"7.5", u"Cryptographic failure"},
    {"7.6", u"Cryptographic algorithm not supported"},
    {"7.7", u"Message integrity failure"},
    {"7.8", u"Authentication credentials invalid"},
    {"7.9", u"Authentication mechanism is too weak"},
    {"7.10", u"Encryption needed"},
    {"7.11", u"Encryption required for requested authentication mechanism"},
    {"7.12", u"A password transition is needed"},
    {"7.13", u"User account disabled"},
    {"7.14", u"Trust relationship required"},
    {"7.15", u"Priority level is too low"},
    {"7.16", u"Message is too big for the specified priority"},
    {"7.17", u"Mailbox owner has changed"},
    {"7.18", u"Domain owner has changed"},
    {"7.19", u"RRVS test cannot be completed"},
    {"7.20", u"No passing DKIM signature found"},
    {"7.21", u"No acceptable DKIM signature found"},
    {"7.22", u"No valid author-matched DKIM signature found"},
    {"7.23", u"SPF validation failed"},
    {"7.24", u"SPF validation error"},
    {"7.25", u"Reverse DNS validation failed"},
    {"7.26", u"Multiple authentication checks failed"},
    {"7.27", u"Sender address has null MX"},
};

// The length of "class.subject.detail" at the start of `text` (class 2, 4 or
// 5; up to three digits each after it), followed by a blank or the end; 0
// when there is none.
std::size_t CodeLength(std::string_view text) {
    // The shortest code, such as "5.0.0", has five characters; testing the size first makes the
    // two index reads valid.
    if (text.size() < 5 || (text[0] != '2' && text[0] != '4' && text[0] != '5') || text[1] != '.') return 0;
    std::size_t i = 2;
    // For "5.1.10 x" the first pass reads "1" and steps over the dot to index 4, the second reads
    // "10", and the result is 6.
    for (int part = 0; part < 2; ++part) {
        const std::size_t start = i;
        while (i < text.size() && IsDigit(text[i]) && i - start < 3) ++i;
        if (i == start) return 0;
        if (part == 0) {
            // A fourth digit also ends here: in "5.1234.1" the scan stops at the '4', which is not
            // a dot.
            if (i >= text.size() || text[i] != '.') return 0;
            ++i;
        }
    }
    if (i < text.size() && text[i] != ' ' && text[i] != '\t') return 0;
    return i;
}

}  // namespace

void SmtpReplyText::Add(std::string_view line) {
    // Empty text marks the first line of a reply. The blank appended below keeps it non-empty
    // afterwards, even if the line itself was empty.
    if (text_.empty()) {
        text_.assign(line.substr(0, 3));
        text_ += ' ';
        text_ += LineText(line);
    } else {
        std::string_view text = LineText(line);
        // Found by its form alone, not compared with the first line's code. It starts where the
        // line's text starts, so removing its length stays in range.
        const std::string_view code = SmtpEnhancedCode(line);
        if (!code.empty()) {
            text.remove_prefix(code.size());
            while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        }
        text_ += ' ';
        text_ += text;
    }
    // Cutting on every call bounds memory however many lines arrive, and cutting at the end keeps
    // the codes at the front.
    if (text_.size() > kReplyTextMax) text_.resize(kReplyTextMax);
}

std::string SmtpReplyText::Finish(std::string_view line) {
    // A single-line reply is returned unchanged, without the length limit.
    if (text_.empty()) return std::string(line);
    Add(line);
    std::string joined = std::move(text_);
    // A moved-from string has unspecified content, and Add relies on emptiness to recognise a new
    // reply.
    text_.clear();
    return joined;
}

// The result is a view into the caller's text and must not outlive it.
std::string_view SmtpEnhancedCode(std::string_view reply) {
    const std::string_view text = LineText(reply);
    return text.substr(0, CodeLength(text));
}

std::u16string SmtpEnhancedCodeMeaning(std::string_view reply) {
    const std::string_view code = SmtpEnhancedCode(reply);
    if (code.empty()) return {};
    std::u16string out = StrToWide(std::string(code));
    // Drops the class and its dot: "5.7.1" becomes "7.1".
    const std::string_view rest = code.substr(2);
    for (const CodeMeaning& m : kMeanings) {
        if (m.code == rest) {
            out += u' ';
            out += m.meaning;
            break;
        }
    }
    // Class 2 gets no suffix. An unlisted "5.9.9" still yields "5.9.9 (permanent failure)".
    if (code[0] == '4') out += u" (temporary failure: sending again later may work)";
    if (code[0] == '5') out += u" (permanent failure)";
    return out;
}

}  // namespace rorur
