#include "text/address_intl.h"

#include <algorithm>

#include "text/codepage.h"
#include "text/idna.h"
#include "text/utf8.h"

namespace rorur {
namespace {

bool IsAscii(std::u16string_view text) {
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

void AppendAscii(std::u16string_view text, std::string& out) {
    for (const char16_t c : text) out += static_cast<char>(c);
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The index of the quote that closes the quoted string opening at `i`; the
// last index when it is never closed.
std::size_t SkipQuoted(std::u16string_view list, std::size_t i) {
    // A backslash takes the next character with it, so an escaped quote does not close the string.
    // When no quote closes it, the last index is returned and the caller's own ++i then ends its
    // scan.
    for (std::size_t j = i + 1; j < list.size(); ++j) {
        if (list[j] == u'\\') ++j;
        else if (list[j] == u'"') return j;
    }
    return list.size() - 1;
}

// The index of the ')' that closes the (nested) comment opening at `i`.
std::size_t SkipComment(std::u16string_view list, std::size_t i) {
    // The loop starts on the opening '(' itself, which brings depth to 1; "(a(b)c)" therefore ends
    // at the second ')'.
    int depth = 0;
    for (std::size_t j = i; j < list.size(); ++j) {
        if (list[j] == u'\\') ++j;
        else if (list[j] == u'(') ++depth;
        else if (list[j] == u')' && --depth == 0) return j;
    }
    return list.size() - 1;
}

// Reads one entry of the list from `i` up to its ending ',' (or the end),
// adding its address range; returns the index of that ','.
std::size_t EntrySpec(std::u16string_view list, std::size_t i, std::vector<TextRange>& out) {
    constexpr std::size_t kNone = std::u16string_view::npos;
    bool angle = false;
    std::optional<TextRange> bare;
    std::size_t word = kNone;
    bool wordHasAt = false;
    const auto endWord = [&](std::size_t end) {
        if (word != kNone && wordHasAt) bare = TextRange{word, end - word};
        word = kNone;
        wordHasAt = false;
    };
    for (; i < list.size() && list[i] != u','; ++i) {
        const char16_t c = list[i];
        if (c == u'"') {
            if (word == kNone) word = i;  // a quoted local part: "john doe"@host
            // The quoted text is jumped over whole, so a ',' in it does not end the entry and an
            // '@' in it does not mark the word as an address.
            i = SkipQuoted(list, i);
        } else if (c == u'(') {
            endWord(i);
            i = SkipComment(list, i);
        } else if (c == u'<') {
            endWord(i);
            const std::size_t close = list.find(u'>', i + 1);
            // Without a closing '>' the rest of the list is given up, along with a bare word seen
            // earlier in this entry.
            if (close == kNone) return list.size();
            out.push_back({i + 1, close - i - 1});
            angle = true;
            i = close;
        } else if (IsBlank(c)) {
            endWord(i);
        } else {
            if (word == kNone) word = i;
            if (c == u'@') wordHasAt = true;
            // The escaped character is skipped unread, so "\," does not end the entry. After a
            // backslash at the very end, i goes one past list.size(), which is why the end of the
            // last word is clamped below.
            if (c == u'\\') ++i;
        }
    }
    endWord(std::min(i, list.size()));
    if (!angle && bare) out.push_back(*bare);
    return i;
}

// The address with its domain in the IDNA ASCII form (as typed when that
// form does not exist: the server then says what it makes of it).
std::u16string AsciiDomain(std::u16string_view address) {
    // The last '@' is the split point because a quoted local part may hold one itself, as in
    // "a@b"@host.
    const std::size_t at = address.rfind(u'@');
    if (at == std::u16string_view::npos || IsAscii(address.substr(at + 1))) return std::u16string(address);
    const std::optional<std::string> ascii = IdnaToAscii(address.substr(at + 1));
    if (!ascii) return std::u16string(address);
    std::u16string out(address.substr(0, at + 1));
    out.append(ascii->begin(), ascii->end());
    return out;
}

}  // namespace

std::optional<std::string> DomainAsciiForm(std::u16string_view domain) {
    // This test must come before the ASCII one: CR, LF and NUL are ASCII too and would be copied
    // straight into the result.
    if (std::any_of(domain.begin(), domain.end(), [](char16_t c) { return c == u'\r' || c == u'\n' || c == 0; }))
        return std::nullopt;
    if (!IsAscii(domain)) return IdnaToAscii(domain);
    std::string out;
    AppendAscii(domain, out);
    return out;
}

bool AddressLocalPartIsUtf8(std::u16string_view address) {
    const std::size_t at = address.rfind(u'@');
    return !IsAscii(at == std::u16string_view::npos ? address : address.substr(0, at));
}

std::optional<std::string> AddressEnvelopeForm(std::u16string_view address, bool utf8, AddressProblem* problem) {
    const auto fail = [problem](AddressProblem why) -> std::optional<std::string> {
        if (problem) *problem = why;
        return std::nullopt;
    };
    if (problem) *problem = AddressProblem::None;
    if (std::any_of(address.begin(), address.end(), [](char16_t c) { return c == u'\r' || c == u'\n' || c == 0; }))
        return fail(AddressProblem::LineBreak);
    const std::size_t at = address.rfind(u'@');
    const std::u16string_view local = at == std::u16string_view::npos ? address : address.substr(0, at);
    std::string out;
    if (IsAscii(local)) {
        AppendAscii(local, out);
    } else if (utf8) {
        Utf16ToUtf8Append(local, out);
    } else {
        return fail(AddressProblem::LocalPartNeedsUtf8);
    }
    if (at == std::u16string_view::npos) return out;
    out += '@';
    const std::u16string_view domain = address.substr(at + 1);
    const std::optional<std::string> ascii = DomainAsciiForm(domain);
    if (!ascii) return fail(AddressProblem::BadDomain);
    // With SMTPUTF8 the whole address goes as typed; the ASCII form only
    // proved the name valid.
    if (utf8) Utf16ToUtf8Append(domain, out);
    else out += *ascii;
    return out;
}

// Ranges come out in list order and do not overlap, which AddressListHeaderEncode relies on. The +
// 1 steps over the ',' that ended the entry.
std::vector<TextRange> BareAddressRanges(std::u16string_view list) {
    std::vector<TextRange> out;
    std::size_t i = 0;
    while (i < list.size()) i = EntrySpec(list, i, out) + 1;
    return out;
}

std::string AddressListHeaderEncode(std::u16string_view list, bool utf8, const MimeOptions& options) {
    const std::vector<TextRange> bareRanges = BareAddressRanges(list);
    // The end of the last range handled; the text from here to the next range's start is what
    // still has to be copied.
    std::size_t done = 0;
    // Here the domains are replaced first and the whole value is encoded in one go, so a local
    // part beyond ASCII passes through HeaderEncode with the rest.
    if (!utf8) {
        std::u16string value;
        for (const TextRange& bare : bareRanges) {
            value.append(list.substr(done, bare.Start - done));
            value += AsciiDomain(list.substr(bare.Start, bare.Length));
            done = bare.Start + bare.Length;
        }
        value.append(list.substr(done));
        return StrToNarrow(HeaderEncode(value, true, options));
    }
    // The text between the addresses (display names, brackets, commas) is
    // encoded as ever; the addresses go as they are.
    std::string out;
    // Each stretch between addresses is encoded by itself, which keeps HeaderEncode from touching
    // the UTF-8 addresses. Empty stretches, such as the one before an address that opens the list,
    // are skipped.
    const auto encodeBetween = [&](std::u16string_view text) {
        if (!text.empty()) out += StrToNarrow(HeaderEncode(text, true, options));
    };
    for (const TextRange& bare : bareRanges) {
        encodeBetween(list.substr(done, bare.Start - done));
        Utf16ToUtf8Append(list.substr(bare.Start, bare.Length), out);
        done = bare.Start + bare.Length;
    }
    encodeBetween(list.substr(done));
    return out;
}

}  // namespace rorur
