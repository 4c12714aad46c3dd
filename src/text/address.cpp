/*
 * Takes comma-separated address lists apart and builds short display labels from address and
 * attachment lists. The parsers are templates shared by the narrow and wide overloads. Each call
 * consumes one entry and returns the index of the comma that ended it, or the length at the end,
 * so a caller continues at that index plus one. AddressExtract reduces an entry to its bare
 * address, while AddressSplitNext keeps the display name, quotes and brackets.
 */
#include "text/address.h"

#include "text/strings.h"

namespace rorur {
namespace {

// Index just past the closing `close` of a group opened before `i`; honours
// backslash escapes and skips quoted strings nested inside.
template <class Ch>
std::size_t SkipGroup(std::basic_string_view<Ch> s, std::size_t i, Ch close) {
    while (i < s.size()) {
        const Ch c = s[i];
        if (c == Ch('\\')) {
            // Steps over the escaped character too, so \" does not close a string. A backslash at
            // the very end moves `i` past the size, which ends the loop.
            i += 2;
            continue;
        }
        if (c == close) return i + 1;
        // In (a ")" b) the quoted parenthesis must not end the group. The recursion goes one level
        // deep at most, because a quoted string opens no further group.
        if (c == Ch('"') && close != Ch('"')) {
            i = SkipGroup(s, i + 1, Ch('"'));
            continue;
        }
        ++i;
    }
    // An unclosed group swallows the rest of the text.
    return s.size();
}

template <class Ch>
std::size_t NextComma(std::basic_string_view<Ch> s, std::size_t i) {
    const std::size_t at = s.find(Ch(','), i);
    return at == s.npos ? s.size() : at;
}

// One pass over an entry; `copyQuoted` keeps quoted strings with their quotes.
template <class Ch>
std::size_t ExtractPass(std::basic_string_view<Ch> s, std::basic_string<Ch>& dst, bool copyQuoted, bool& skippedQuote,
                        bool& sawAngle) {
    dst.clear();
    bool inAngle = false;
    std::size_t i = 0;
    while (i < s.size()) {
        const Ch c = s[i];
        if (c == Ch(',')) return i;
        // White space outside quotes is dropped wherever it stands, so "a @ b" becomes "a@b".
        if (c == Ch(' ') || c == Ch('\t') || c == Ch('\r') || c == Ch('\n')) {
            ++i;
        } else if (c == Ch('(')) {
            i = SkipGroup(s, i + 1, Ch(')'));
        } else if (c == Ch('"')) {
            const std::size_t end = SkipGroup(s, i + 1, Ch('"'));
            if (copyQuoted) dst.append(s.substr(i, end - i));
            // Set in both modes; Extract uses it to learn that the first pass left something out.
            skippedQuote = true;
            i = end;
        } else if (c == Ch('<')) {
            sawAngle = inAngle = true;
            // What was collected before the bracket was the display name: John <j@x> first gathers
            // "John", then starts again and ends with "j@x".
            dst.clear();
            ++i;
        } else if (c == Ch('>') && inAngle) {
            // Text after the closing bracket is ignored up to the next comma.
            return NextComma(s, i + 1);
        } else {
            dst.push_back(c);
            ++i;
        }
    }
    return s.size();
}

template <class Ch>
std::size_t Extract(std::basic_string_view<Ch> list, std::basic_string<Ch>& dst) {
    bool skippedQuote = false, sawAngle = false;
    const std::size_t end = ExtractPass(list, dst, false, skippedQuote, sawAngle);
    // A quoted string before an angle address is a display name and stays out. Without angle
    // brackets it may be part of the address: "john doe"@x gives only "@x" in the first pass, so a
    // second pass keeps the quotes. The flags of that pass are not needed.
    if (skippedQuote && !sawAngle) {
        bool q = false, a = false;
        return ExtractPass(list, dst, true, q, a);
    }
    return end;
}

template <class Ch>
std::size_t SplitNext(std::basic_string_view<Ch> list, std::basic_string<Ch>& dst) {
    dst.clear();
    std::size_t i = 0;
    while (i < list.size() && list[i] == Ch(' ')) ++i;
    bool quoted = false;
    for (; i < list.size(); ++i) {
        const Ch c = list[i];
        // A comma within quotes belongs to the name, so "Doe, John" <j@x> stays one entry.
        if (c == Ch(',') && !quoted) break;
        if (c == Ch('"')) quoted = !quoted;
        if (c == Ch('\\')) {
            dst.push_back(c);
            // The escaped character is copied along with its backslash, so an escaped quote does
            // not toggle `quoted`.
            if (i + 1 < list.size()) dst.push_back(list[++i]);
            continue;
        }
        if (c == Ch('\t') || c == Ch('\r') || c == Ch('\n')) continue;
        dst.push_back(c);
    }
    while (!dst.empty() && dst.back() == Ch(' ')) dst.pop_back();
    return i;
}

}  // namespace

// The result keeps its brackets: "x <a@b> y" gives "<a@b>". It is empty when either bracket is
// missing.
std::string AngleAddress(std::string_view s) {
    const std::size_t open = s.find('<');
    if (open == s.npos) return {};
    const std::size_t close = s.find('>', open + 1);
    if (close == s.npos) return {};
    return std::string(s.substr(open, close - open + 1));
}

std::string ReferencesPick(std::string_view refs, int which) {
    // Split on white space and take the last or the one before the last.
    std::string_view ids[2];
    int count = 0;
    std::size_t i = 0;
    while (i < refs.size()) {
        while (i < refs.size() && (refs[i] == ' ' || refs[i] == '\t' || refs[i] == '\r' || refs[i] == '\n')) ++i;
        const std::size_t start = i;
        while (i < refs.size() && !(refs[i] == ' ' || refs[i] == '\t' || refs[i] == '\r' || refs[i] == '\n')) ++i;
        if (i > start) {
            // A window of the last two ids slides along: after "<a> <b> <c>" it holds <b> and <c>.
            ids[0] = ids[1];
            ids[1] = refs.substr(start, i - start);
            ++count;
        }
    }
    if (count == 0) return {};
    // With `which` 1 that example gives <b>; any other value gives <c>. A lone id is returned for
    // either choice.
    const std::string_view pick = (which == 1 && count > 1) ? ids[0] : ids[1];
    return AngleAddress(pick);
}

std::size_t AddressExtract(std::u16string_view list, std::u16string& dst) { return Extract(list, dst); }
std::size_t AddressExtract(std::string_view list, std::string& dst) { return Extract(list, dst); }
std::size_t AddressSplitNext(std::u16string_view list, std::u16string& dst) { return SplitNext(list, dst); }
std::size_t AddressSplitNext(std::string_view list, std::string& dst) { return SplitNext(list, dst); }

// Replaces the characters that would end an entry or open an address when the list is parsed
// again: "Doe, John" becomes "Doe_ John".
std::u16string DisplayNameSanitize(std::u16string_view src) {
    std::u16string out(src);
    for (char16_t& c : out)
        if (c == u',' || c == u'<' || c == u'>') c = u'_';
    return out;
}

void AddressListLabel(std::u16string_view label, const std::optional<std::u16string>& list, std::u16string& dst) {
    // An absent list adds nothing, while a present but empty one still adds the label in
    // parentheses, without a colon.
    if (!list) return;
    dst += u" (";
    dst += label;
    std::u16string_view rest = *list;
    bool first = true;
    std::u16string address;
    while (!rest.empty()) {
        const std::size_t end = AddressExtract(rest, address);
        dst += first ? u": " : u", ";
        dst += address;
        first = false;
        // Steps over the comma. For label "To" and list "a@x, b@y" the text added is " (To: a@x,
        // b@y)".
        rest = end < rest.size() ? rest.substr(end + 1) : std::u16string_view();
    }
    dst += u')';
}

void AttachListLabel(const std::optional<std::u16string>& list, std::u16string& dst) {
    if (!list || list->empty()) return;
    dst += u" (";
    std::u16string_view rest = *list;
    bool first = true;
    std::u16string path;
    for (;;) {
        const std::size_t next = StrCopyUntil(rest, kAttachSeparator, path);
        if (!first) dst += u"  ";
        dst += PathFileName(path);
        first = false;
        if (next >= rest.size()) break;
        // Unlike the address loop, this one adds nothing to the returned index before continuing.
        rest = rest.substr(next);
    }
    dst += u')';
}

}  // namespace rorur
