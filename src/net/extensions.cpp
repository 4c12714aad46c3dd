/*
 * Turns reply lines from mail servers into flags. Each public Add call splits one line into
 * keyword and parameters, then runs it through the table of its protocol, which sets the matching
 * flag and may hand the parameters to a reader. Flags are only ever set here, so a new reply needs
 * a fresh record.
 */
#include "net/extensions.h"

#include "text/strings.h"

namespace rorur {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The reply code of an SMTP line, 0 when its first three bytes are no digits.
int SmtpLineCode(std::string_view line) {
    if (line.size() < 3) return 0;
    int code = 0;
    for (int i = 0; i < 3; ++i) {
        if (line[i] < '0' || line[i] > '9') return 0;
        code = code * 10 + (line[i] - '0');
    }
    return code;
}

// The member pointer says which flag a row sets, so one SetKeyword serves both records.
template <typename Record>
struct Keyword {
    std::string_view name;
    bool Record::*flag;
    // Reads what follows the keyword; none when the keyword has no parameters.
    void (*parameters)(Record&, std::string_view) = nullptr;
};

// "SIZE 10240000": the limit in bytes; "SIZE" alone or "SIZE 0" states none.
// A number beyond any real message counts as no limit.
void SizeLimitRead(SmtpExtensions& extensions, std::string_view parameters) {
    // Tested after each digit, so the product stays far below the 64-bit range however many digits
    // arrive.
    constexpr std::uint64_t kMax = std::uint64_t{1} << 50;
    std::uint64_t limit = 0;
    for (const char c : ExtensionLineSplit(parameters).keyword) {
        // Leaves SizeLimit as it was. An empty parameter never enters the loop and stores 0.
        if (c < '0' || c > '9') return;
        limit = limit * 10 + static_cast<std::uint64_t>(c - '0');
        if (limit > kMax) return;
    }
    extensions.SizeLimit = limit;
}

constexpr Keyword<SmtpExtensions> kSmtpKeywords[] = {
    {"PIPELINING", &SmtpExtensions::Pipelining},
    {"STARTTLS", &SmtpExtensions::StartTls},
    {"8BITMIME", &SmtpExtensions::EightBitMime},
    {"SIZE", &SmtpExtensions::Size, SizeLimitRead},
    {"ENHANCEDSTATUSCODES", &SmtpExtensions::EnhancedStatusCodes},
    {"SMTPUTF8", &SmtpExtensions::SmtpUtf8},
};

constexpr Keyword<PopCapabilities> kPopKeywords[] = {
    {"PIPELINING", &PopCapabilities::Pipelining},
    {"TOP", &PopCapabilities::Top},
    {"UIDL", &PopCapabilities::Uidl},
    {"STLS", &PopCapabilities::Stls},
    {"RESP-CODES", &PopCapabilities::RespCodes},
};

template <typename Record, std::size_t N>
void SetKeyword(Record& record, const Keyword<Record> (&table)[N], const ExtensionLine& line) {
    for (const Keyword<Record>& k : table) {
        if (!StrEqualNoCase(line.keyword, k.name)) continue;
        record.*k.flag = true;
        if (k.parameters) k.parameters(record, line.parameters);
    }
}

}  // namespace

ExtensionLine ExtensionLineSplit(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && IsBlank(text[start])) ++start;
    std::size_t end = start;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    std::size_t rest = end;
    while (rest < text.size() && IsBlank(text[rest])) ++rest;
    // Both views point into the caller's text and live no longer than it does.
    return {text.substr(start, end - start), text.substr(rest)};
}

void SmtpExtensionsAdd(SmtpExtensions& extensions, std::string_view line) {
    // Four bytes are needed because substr(4) throws on a bare "250". The fourth byte, '-' or a
    // space, is dropped unread.
    if (SmtpLineCode(line) != 250 || line.size() < 4) return;
    SetKeyword(extensions, kSmtpKeywords, ExtensionLineSplit(line.substr(4)));
}

void PopCapabilitiesAdd(PopCapabilities& capabilities, std::string_view line) {
    SetKeyword(capabilities, kPopKeywords, ExtensionLineSplit(line));
}

}  // namespace rorur
