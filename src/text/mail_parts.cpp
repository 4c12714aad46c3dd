/*
 * Works on a mail already split into parts: it picks the part to show as text, builds the
 * attachment menu from the others, decodes a part's text, finds a part by Content-ID and scans
 * HTML for content fetched over the network. The index chosen by ShownTextChoose can be passed to
 * AttachmentMenuBuild, which then gives that part no item; without one the menu falls back to the
 * first text part. No state is kept between calls, and every index refers to the vector passed in.
 */
#include "text/mail_parts.h"

#include "text/codepage.h"
#include "text/mime_body.h"
#include "text/mime_type.h"
#include "text/strings.h"

namespace rorur {
namespace {

constexpr std::u16string_view kHtmlType = u"text/html";
constexpr std::u16string_view kMessageType = u"message/rfc822";

// A part without a Content-Type counts as text, which is the MIME default. HTML parts pass this
// test as well.
bool IsText(const MimePart& part) { return !part.ContentType || StrStartsNoCase(*part.ContentType, u"text"); }
bool IsHtml(const MimePart& part) { return part.ContentType && StrStartsNoCase(*part.ContentType, kHtmlType); }
// A text part that is not an attached file (which would be offered for saving).
bool IsInlineText(const MimePart& part) { return IsText(part) && (!part.FileName || part.FileName->empty()); }

}  // namespace

// The result is a view into the string held by `type` and must not outlive it. "text/html;
// charset=utf-8" gives "text/html"; an absent type gives an empty view.
std::u16string_view MimeTypeOnly(const std::optional<std::u16string>& type) {
    if (!type) return {};
    std::u16string_view t = *type;
    t = t.substr(0, t.find(u';'));
    while (!t.empty() && (t.front() == u' ' || t.front() == u'\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == u' ' || t.back() == u'\t')) t.remove_suffix(1);
    return t;
}

namespace {

std::u16string_view BareId(std::u16string_view id) {
    while (!id.empty() && (id.front() == u' ' || id.front() == u'\t' || id.front() == u'<')) id.remove_prefix(1);
    while (!id.empty() && (id.back() == u' ' || id.back() == u'\t' || id.back() == u'>')) id.remove_suffix(1);
    return id;
}

}  // namespace

// One pass records the first text part of any kind, attached files included, and the first inline
// plain and inline HTML parts. The first text part is the default, and the preference can only
// swap it for an inline part of the other kind. For a plain part 0 and an HTML part 1, preferPlain
// false gives Part 1 with Html set, and true keeps Part 0.
ShownText ShownTextChoose(const std::vector<MimePart>& parts, bool preferPlain) {
    ShownText shown;
    std::optional<std::size_t> first, plain, html;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!IsText(parts[i])) continue;
        if (!first) first = i;
        if (!IsInlineText(parts[i])) continue;
        if (IsHtml(parts[i])) {
            if (!html) html = i;
        } else if (!plain) {
            plain = i;
        }
    }
    shown.HasAlternative = plain && html;
    if (!first) return shown;
    shown.Part = first;
    if (IsHtml(parts[*first]) && preferPlain && plain) shown.Part = plain;
    // Requiring first == plain means that a named text file standing first is not replaced by the
    // HTML part.
    if (!IsHtml(parts[*first]) && !preferPlain && html && first == plain) shown.Part = html;
    shown.Html = IsHtml(parts[*shown.Part]);
    return shown;
}

std::u16string MimePartShownText(const MimePart& part, std::u16string_view body) {
    // The order matters: the transfer encoding has to be undone before the charset can be
    // converted, and the dots are unstuffed on the final wide text.
    return DotUnstuff(StrToWide(BodyCharsetConvert(MimePartDecode(part, body), part.ContentType)));
}

AttachmentMenu AttachmentMenuBuild(const std::vector<MimePart>& parts, bool multipart, int mode,
                                   std::optional<std::size_t> shown) {
    AttachmentMenu menu;
    if (parts.size() == 1) {
        const MimePart& only = parts.front();
        // A single text part that starts at 0 and has no end is the whole body, so there is
        // nothing to list and the menu stays empty.
        if (only.DataStart == 0 && !only.DataEnd && only.ContentType && StrStartsNoCase(*only.ContentType, u"text"))
            return menu;
        if (mode == kMailBodySource) {
            menu.ViewText = true;
            return menu;
        }
    }
    if (!shown) {
        for (std::size_t i = 0; i < parts.size() && !shown; ++i)
            if (IsText(parts[i])) shown = i;
    }
    bool added = false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const MimePart& part = parts[i];
        if (shown && i == *shown) {
            // The shown part gets no item, but a multipart mail with just this part still offers
            // its source.
            if (parts.size() == 1 && multipart) menu.ViewSource = true;
            continue;
        }
        // The first part that gets an item also switches on the entries for the whole mail;
        // deleting is offered only when there is more than one part.
        if (!added) {
            menu.ViewSource = true;
            menu.DeleteAttach = parts.size() > 1;
            added = true;
        }
        AttachmentItem item;
        item.Part = i;
        if (part.FileName && !part.FileName->empty()) item.Label = std::u16string(PathFileName(*part.FileName));
        else item.Label = std::u16string(MimeTypeOnly(part.ContentType));
        if (item.Label.empty()) item.Label = u"Attach";
        // A part after the first without a recorded end is listed but disabled.
        item.Enabled = i == 0 || part.DataEnd.has_value();
        item.Message = StrEqualNoCase(MimeTypeOnly(part.ContentType), kMessageType);
        menu.Items.push_back(std::move(item));
    }
    return menu;
}

std::optional<std::size_t> MimePartFindByContentId(const std::vector<MimePart>& parts, std::u16string_view id) {
    const std::u16string_view wanted = BareId(id);
    // Without this test an empty id would match a part whose Content-ID is blank or just "<>".
    if (wanted.empty()) return std::nullopt;
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (parts[i].ContentId && BareId(*parts[i].ContentId) == wanted) return i;
    return std::nullopt;
}

namespace {

// Changes only A to Z, so the length and all positions stay the same as in the input.
std::u16string AsciiLower(std::u16string_view s) {
    std::u16string out(s);
    for (char16_t& c : out)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    return out;
}

std::size_t SkipBlanks(std::u16string_view s, std::size_t pos) {
    while (pos < s.size() && (s[pos] == u' ' || s[pos] == u'\t' || s[pos] == u'\r' || s[pos] == u'\n')) ++pos;
    return pos;
}

// Whether the value at `pos` (after '=' or '(') names a resource by a
// network address. Entity-escaped and CSS-escaped forms count too.
bool RemoteAt(std::u16string_view lower, std::size_t pos) {
    pos = SkipBlanks(lower, pos);
    while (pos < lower.size() && (lower[pos] == u'"' || lower[pos] == u'\'' || lower[pos] == u'\\')) ++pos;
    pos = SkipBlanks(lower, pos);
    const std::u16string_view value = lower.substr(pos);
    for (std::u16string_view scheme : {u"http:", u"https:", u"ftp:", u"//", u"&#", u"\\"})
        if (value.substr(0, scheme.size()) == scheme) return true;
    return false;
}

// `name` followed by optional blanks and '=' (an attribute), or by '(' when
// the name ends in '(' itself.
bool AttributeNamesRemote(std::u16string_view lower, std::u16string_view name) {
    // The search resumes one character after each hit, so a name that is not followed by '=' does
    // not hide a later one. "src" also hits inside "srcset", where the missing '=' rejects it.
    for (std::size_t at = lower.find(name); at != std::u16string_view::npos; at = lower.find(name, at + 1)) {
        std::size_t pos = at + name.size();
        if (name.back() != u'(') {
            pos = SkipBlanks(lower, pos);
            if (pos >= lower.size() || lower[pos] != u'=') continue;
            ++pos;
        }
        if (RemoteAt(lower, pos)) return true;
    }
    return false;
}

}  // namespace

bool HtmlHasRemoteContent(std::u16string_view html) {
    const std::u16string lower = AsciiLower(html);
    for (std::u16string_view name : {u"src", u"background", u"poster", u"srcset", u"url(", u"@import"}) {
        if (name == u"@import") {
            // The value of @import follows directly, with neither '=' nor '(' before it, so it is
            // tested right after the name. The form "@import url(...)" is found through "url("
            // instead.
            for (std::size_t at = lower.find(name); at != std::u16string::npos; at = lower.find(name, at + 1))
                if (RemoteAt(lower, at + name.size())) return true;
        } else if (AttributeNamesRemote(lower, name)) {
            return true;
        }
    }
    for (std::size_t at = lower.find(u"<link"); at != std::u16string::npos; at = lower.find(u"<link", at + 1)) {
        const std::size_t end = lower.find(u'>', at);
        // Only href inside a <link tag is tested, because an ordinary anchor loads nothing until
        // it is followed. When '>' is missing, the oversized count makes substr run to the end of
        // the text.
        if (AttributeNamesRemote(std::u16string_view(lower).substr(at, end - at), u"href")) return true;
    }
    return false;
}

}  // namespace rorur
