// mailto: URLs and address texts.
#include "text/mailto.h"

#include "text/strings.h"
#include "text/url_escape.h"

namespace rorur {
namespace {

// Strips U+0020 only, so a tab stays. The result is a view into the caller's text and lives no
// longer than it.
std::u16string_view SkipSpaces(std::u16string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == u' ') ++i;
    return s.substr(i);
}

std::u16string SingleLine(std::u16string s) {
    StrSingleLine(s);
    return s;
}

// Every line end (CR LF, a lone CR or a lone LF) as CR LF.
std::u16string CrLfLines(std::u16string_view s) {
    std::u16string out;
    out.reserve(s.size() + 8);
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u'\r' || s[i] == u'\n') {
            // Steps over the LF of a CR LF pair so that the pair gives one line end, not two:
            // "a\r\n\rb" becomes "a\r\n\r\nb".
            if (s[i] == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') ++i;
            out += u"\r\n";
        } else {
            out += s[i];
        }
    }
    return out;
}

struct QueryField {
    std::u16string_view name;
    std::optional<std::u16string> MailtoFields::*field;
};

// In this order each query piece is tried.
constexpr QueryField kQueryFields[] = {
    {u"in-reply-to", &MailtoFields::InReplyTo},
    {u"to", &MailtoFields::To},
    {u"cc", &MailtoFields::Cc},
    {u"bcc", &MailtoFields::Bcc},
    {u"replyto", &MailtoFields::ReplyTo},
    {u"subject", &MailtoFields::Subject},
    {u"body", &MailtoFields::Body},
    {u"mailbox", &MailtoFields::MailBoxName},
};

// Reads one "name=value" piece. A name matches only when '=' follows it, blanks allowed, so
// "topic=x" passes "to" and changes nothing. A repeated field overwrites the earlier value.
void QueryPiece(std::u16string_view piece, MailtoFields& f) {
    piece = SkipSpaces(piece);
    for (const QueryField& q : kQueryFields) {
        if (!StrStartsNoCase(piece, q.name)) continue;
        std::u16string_view rest = SkipSpaces(piece.substr(q.name.size()));
        if (rest.empty() || rest[0] != u'=') continue;
        // Spaces are skipped before decoding, so a leading "%20" stays in the value.
        const std::u16string value = UrlDecodeWide(SkipSpaces(rest.substr(1)));
        // Line ends are treated after decoding because "%0D%0A" becomes a real line break only
        // then.
        f.*q.field = q.field == &MailtoFields::Body ? CrLfLines(value) : SingleLine(value);
        return;
    }
}

}  // namespace

MailtoFields MailtoParse(std::u16string_view text) {
    MailtoFields f;
    text = SkipSpaces(text);
    if (!StrStartsNoCase(text, u"mailto:")) {
        if (StrStartsNoCase(text, u"-to \"")) {
            // Without a closing quote, find gives npos and the whole rest is taken.
            const std::u16string_view rest = text.substr(5);
            f.To = SingleLine(std::u16string(rest.substr(0, rest.find(u'"'))));
        } else {
            f.To = SingleLine(std::u16string(text));
        }
        return f;
    }
    text.remove_prefix(7);
    const std::size_t q = text.find(u'?');
    const std::u16string_view address = text.substr(0, q);
    // "mailto:?to=a" leaves To to the query, while a bare "mailto:" sets it to empty text.
    if (q == text.npos || !address.empty()) f.To = SingleLine(UrlDecodeWide(address));
    if (q == text.npos) return f;
    std::u16string_view query = text.substr(q + 1);
    while (true) {
        const std::size_t amp = query.find(u'&');
        // The query is split before decoding, so "%26" inside a value does not end it.
        QueryPiece(query.substr(0, amp), f);
        if (amp == query.npos) break;
        query.remove_prefix(amp + 1);
    }
    return f;
}

}  // namespace rorur
