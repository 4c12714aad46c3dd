/*
 * Builds a message in steps and files it in the Outbox. ComposeNew, ComposeReply or ComposeForward
 * makes the item with its headers and account; ComposeBody then adds the text and needs that
 * account name to find the signature. EditShownBody and EditStoreBody translate between the stored
 * body and the text on screen, and ComposeStore sizes the item and appends it. The address and
 * attachment helpers split header values into lists and join them back.
 */
#include "core/compose.h"

#include <ctime>

#include "text/address.h"
#include "text/body_text.h"
#include "text/codepage.h"
#include "text/multipart.h"
#include "text/strings.h"
#include "text/word_wrap.h"

#include "store/forward_body.h"
#include "store/mail_list.h"

namespace rorur {
namespace {

constexpr char16_t kEditTitle[] = u"Mail Edit";
constexpr std::size_t kTitleLimit = 256;

bool IsEmpty(const std::optional<std::u16string>& s) { return !s || s->empty(); }

std::tm LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm;
}

std::u16string BareAddress(std::u16string_view entry) {
    std::u16string bare;
    AddressExtract(entry, bare);
    return bare;
}

// The account of a reply or forward: the box the source came from when it is
// an account, else the account the source itself names.
std::optional<std::u16string> SourceAccountName(const AppState& app, const MailItem& source, int sourceBox) {
    // An index below kFirstAccountIndex (such as -1 for none) or past the table's end falls
    // through to the name kept in the source, which may be absent.
    if (sourceBox >= kFirstAccountIndex && sourceBox < app.table.Count()) return app.table[sourceBox].Name;
    return source.MailBoxName;
}

MailItemPtr NewComposed(const AppState& app, const MailItem& source, int sourceBox) {
    auto item = std::make_shared<MailItem>();
    item->complete = true;
    item->MailBoxName = SourceAccountName(app, source, sourceBox);
    item->priority = source.priority;
    item->readReceipt = source.readReceipt;
    item->deliveryReceipt = source.deliveryReceipt;
    return item;
}

// Every recipient of the source but the user and the new To, for a reply to all.
std::optional<std::u16string> ReplyAllCc(const AppState& app, const MailItem& source, const MailItem& reply) {
    std::u16string own;
    if (const int account = ComposeAccountIndex(app, reply); account >= 0 && app.table[account].MailAddress)
        own = *app.table[account].MailAddress;
    const std::u16string to = BareAddress(reply.To.value_or(u""));
    std::vector<std::u16string> kept;
    auto take = [&](const std::optional<std::u16string>& list) {
        if (!list) return;
        for (std::u16string& entry : AddressEntries(*list)) {
            const std::u16string bare = BareAddress(entry);
            // Bare addresses are compared, so an entry is dropped whatever display name or letter
            // case it carries; a kept entry goes in as typed. An empty own address filters
            // nothing.
            if ((!own.empty() && StrEqualNoCase(bare, own)) || StrEqualNoCase(bare, to)) continue;
            kept.push_back(std::move(entry));
        }
    };
    take(source.To);
    take(source.Cc);
    // With a Reply-To the reply does not go to From, so the sender would be lost without this; if
    // both are the same address, take drops it.
    if (source.ReplyTo) take(source.From);
    return AddressJoin(kept);
}

std::u16string WithoutTrailingLineEnds(std::u16string_view text) {
    while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n')) text.remove_suffix(1);
    return std::u16string(text);
}

// The source's text as the reader sees it, each line quoted.
std::u16string QuotedSourceText(const Settings& settings, const MailItem& source) {
    std::vector<MimePart> parts;
    const std::u16string shown = MailBodyText(
        {WideOf(source.Body), source.ContentType, source.Encoding, source.hasAttachments}, kMailBodyDecoded, parts);
    // Without a quotation mark the text goes in unquoted, its trailing line ends cut down to one:
    // "Hi\r\n\r\n" becomes "Hi\r\n".
    if (settings.QuotationChar.empty()) return WithoutTrailingLineEnds(shown) + u"\r\n";
    return QuoteText(shown, settings.QuotationChar);
}

// The pointer leads into app.table, so it holds only while that account's entry stays in place;
// null when the item has no account or the signature is empty.
const std::u16string* AccountSignature(const AppState& app, const MailItem& item) {
    const int account = ComposeAccountIndex(app, item);
    if (account < 0 || IsEmpty(app.table[account].Signature)) return nullptr;
    return &*app.table[account].Signature;
}

std::u16string Trimmed(std::u16string s) {
    std::size_t start = 0;
    while (start < s.size() && (s[start] == u' ' || s[start] == u'\t')) ++start;
    s.erase(0, start);
    while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.pop_back();
    return s;
}

}  // namespace

int ComposeAccountIndex(const AppState& app, const MailItem& item) {
    if (!item.MailBoxName) return -1;
    const int index = MailBoxFindByName(app.table, *item.MailBoxName);
    // Lower indexes all become -1, so callers need only test for a negative result before they use
    // it on the table.
    return index >= kFirstAccountIndex ? index : -1;
}

MailItemPtr ComposeNew(const MailItem* source) {
    MailItemPtr item = source ? MailItemCopy(*source) : std::make_shared<MailItem>();
    item->complete = true;
    if (item->priority == MailPriority::None) item->priority = MailPriority::Normal;
    return item;
}

std::u16string ComposeSubject(const std::optional<std::u16string>& subject, std::u16string_view prefix) {
    std::u16string_view rest = subject ? std::u16string_view(*subject) : std::u16string_view();
    // The prefix is tried before "Re:" and only one of them is removed. With the prefix "Fwd: ",
    // both "Fwd: Plan" and "Re: Plan" become "Fwd: Plan", while "Re: Re: Plan" becomes "Fwd: Re:
    // Plan". An empty prefix skips the first test, so "Re: Plan" ends as "Plan".
    if (!prefix.empty() && StrStartsNoCase(rest, prefix)) rest.remove_prefix(std::min(prefix.size(), rest.size()));
    else if (StrStartsNoCase(rest, u"Re:")) rest.remove_prefix(3);
    while (!rest.empty() && rest.front() == u' ') rest.remove_prefix(1);
    std::u16string result(prefix);
    result += rest;
    return result;
}

MailItemPtr ComposeReply(const AppState& app, const MailItem& source, int sourceBox, bool replyAll) {
    MailItemPtr item = NewComposed(app, source, sourceBox);
    item->To = source.ReplyTo ? source.ReplyTo : source.From;
    // Made after To and the account name are set, because ReplyAllCc reads both from the reply to
    // leave those addresses out.
    if (replyAll) item->Cc = ReplyAllCc(app, source, *item);
    // An id that does not begin with '<' is not used for threading. If the source is <m2> and
    // answered <m1>, InReplyTo becomes <m2> and References "<m1> <m2>", the newest last.
    if (source.MessageId && !source.MessageId->empty() && source.MessageId->front() == u'<') {
        item->InReplyTo = source.MessageId;
        if (source.InReplyTo && !source.InReplyTo->empty() && source.InReplyTo->front() == u'<')
            item->References = *source.InReplyTo + u" " + *source.MessageId;
        else item->References = source.MessageId;
    }
    item->Subject = ComposeSubject(source.Subject, app.settings.ReSubject);
    return item;
}

MailItemPtr ComposeForward(const AppState& app, const MailItem& source, int sourceBox) {
    MailItemPtr item = NewComposed(app, source, sourceBox);
    item->To = u"";
    // A multipart source travels whole, with its own type and boundary. A
    // single text body is forwarded as the text the reader sees, so it is
    // labelled by the charset it is sent in, not by the one it came in.
    if (source.hasAttachments) {
        // ComposeBody takes these three back when it falls back to text alone, so the two
        // functions must change together.
        item->ContentType = source.ContentType;
        item->Encoding = source.Encoding;
        item->hasAttachments = true;
    }
    item->Subject = ComposeSubject(source.Subject, app.settings.FwdSubject);
    return item;
}

void ComposeBody(const AppState& app, MailItem& item, const MailItem* source, EditMode mode, bool quote) {
    if (mode == EditMode::Existing) return;
    // A body that came with the request wins: neither quote nor signature is added to it.
    if (mode == EditMode::New && item.Body) return;
    const std::u16string* signature = AccountSignature(app, item);
    if (quote && source && source->Body) {
        std::u16string body = TemplateExpand(app.settings.ReHeader, TemplateFieldsOf(*source));
        body += u"\r\n";
        if (mode == EditMode::Forward) {
            if (source->hasAttachments) {
                // The source's text quoted in a first part of the user's,
                // its attachments carried after it; a source with nothing
                // to carry is forwarded as its text alone.
                std::vector<MimePart> parts;
                body += MailBodyText({WideOf(source->Body), source->ContentType, source->Encoding, true},
                                     kMailBodyDecoded, parts);
                // A true result ends the work, with the item left as ForwardBodyMake filled it. On
                // false the multipart labels from ComposeForward must go, or the plain text stored
                // below would be announced with a type and boundary it does not have.
                if (ForwardBodyMake(item, *source, SmtpBodyEscape(body), LocalTimeNow())) return;
                item.ContentType.reset();
                item.Encoding.reset();
                item.hasAttachments = false;
            } else {
                std::vector<MimePart> parts;
                body += MailBodyText({WideOf(source->Body), source->ContentType, source->Encoding, false},
                                     kMailBodyDecoded, parts);
            }
        } else {
            body += QuotedSourceText(app.settings, *source);
            // Only a reply gets the signature here; a quoted forward ends with the source's text.
            if (signature) body += u"\r\n" + *signature;
        }
        item.Body = std::move(body);
        return;
    }
    // The line break in front leaves an empty first line above the signature.
    if (signature) item.Body = u"\r\n" + *signature;
    else if (mode != EditMode::New) item.Body.reset();
}

std::optional<std::u16string> ComposeFromAddress(const MailBox& account) {
    if (IsEmpty(account.MailAddress)) return std::nullopt;
    std::u16string from;
    if (!IsEmpty(account.UserName)) from = *account.UserName + u" ";
    from += u"<" + *account.MailAddress + u">";
    return from;
}

std::u16string EditWindowTitle(const MailItem& item) {
    if (!item.Subject) return kEditTitle;
    std::u16string title = std::u16string(kEditTitle) + u" - [" + *item.Subject + u"]";
    // The fixed text takes 14 characters, so a subject of 242 still fits whole; from 243 on the
    // closing bracket is cut off first.
    if (title.size() > kTitleLimit) title.resize(kTitleLimit);
    return title;
}

std::u16string EditWindowSummary(const MailItem& item) {
    std::u16string text = u"Account: " + item.MailBoxName.value_or(u"");
    text += u"\r\nTo: " + item.To.value_or(u"");
    AddressListLabel(u"Cc", item.Cc, text);
    AddressListLabel(u"Bcc", item.Bcc, text);
    text += u"\r\nSubject: " + item.Subject.value_or(u"");
    AttachListLabel(item.Attach, text);
    return text;
}

std::u16string EditShownText(const std::optional<std::u16string>& body) {
    if (!body) return {};
    // Takes back the dot doubling of EditStoredText: a stored line "..end" shows as ".end".
    // Without it each save would add another dot.
    return DotUnstuff(*body);
}

std::u16string EditStoredText(const Settings& settings, std::u16string_view text) {
    WordWrapOptions wrap;
    wrap.Prefix = settings.QuotationChar;
    wrap.Width = settings.WordBreakSize;
    wrap.QuotationBreak = settings.QuotationBreak;
    wrap.wideNotAtLineEnd = settings.wideNotAtLineEnd;
    wrap.wideMayHang = settings.wideMayHang;
    wrap.narrowNotAtLineEnd = settings.narrowNotAtLineEnd;
    wrap.narrowMayHang = settings.narrowMayHang;
    // Wrapping comes first because it makes new line starts, and each of those may begin with a
    // dot or "from" that needs escaping.
    return SmtpBodyEscape(WordWrap(text, wrap));
}

std::u16string EditShownBody(const MailItem& item) {
    // Only the text part goes to the editor, not the attachments behind it. EditStoreBody makes
    // the same test, so the text returns to where it came from.
    if (ForwardBodyIs(item)) return DotUnstuff(ForwardBodyText(item));
    return EditShownText(WideOf(item.Body));
}

void EditStoreBody(const Settings& settings, MailItem& item, std::u16string_view text) {
    if (ForwardBodyIs(item)) ForwardBodySetText(item, EditStoredText(settings, text));
    else item.Body = EditStoredText(settings, text);
}

StoreResult ComposeStore(AppState& app, const MailItemPtr& item) {
    // Set before the Outbox check, so an edited mail already there gets its new size too; no body
    // gives "0".
    item->Size = StrToWide(std::to_string(item->Body ? CompactToLocal(*item->Body).size() : 0));
    MailBox& outbox = app.table.Outbox();
    if (MailBoxContains(outbox, item.get())) return StoreResult::Updated;
    // The item enters the Outbox already marked. Its old mark is kept aside because the caller
    // still holds the item after a failed append, and it must not stay marked for sending then.
    const MailMark mark = item->mark;
    if (app.settings.AutoMarkSend) item->mark = MailMark::Send;
    if (!MailBoxAppend(outbox, item)) {
        item->mark = mark;
        return StoreResult::Failed;
    }
    return StoreResult::Appended;
}

std::vector<std::u16string> AddressEntries(std::u16string_view list) {
    std::vector<std::u16string> entries;
    while (!list.empty()) {
        std::u16string entry;
        // The result is the index of the separating comma; at or past the list's length there is
        // no further entry. The list "a, ,b" yields "a", an empty entry that is dropped, and "b".
        const std::size_t end = AddressSplitNext(list, entry);
        entry = Trimmed(std::move(entry));
        if (!entry.empty()) entries.push_back(std::move(entry));
        list = end < list.size() ? list.substr(end + 1) : std::u16string_view();
    }
    return entries;
}

std::optional<std::u16string> AddressJoin(const std::vector<std::u16string>& entries) {
    if (entries.empty()) return std::nullopt;
    std::u16string joined;
    for (const std::u16string& entry : entries) {
        // The line break and space fold a long header over several lines; AddressEntries takes
        // them off again when it splits the value.
        if (!joined.empty()) joined += u",\r\n ";
        joined += entry;
    }
    return joined;
}

std::vector<std::u16string> AttachPaths(const std::optional<std::u16string>& attach) {
    std::vector<std::u16string> paths;
    if (!attach) return paths;
    std::u16string_view rest = *attach;
    while (!rest.empty()) {
        std::u16string path;
        const std::size_t next = StrCopyUntil(rest, kAttachSeparator, path);
        // Empty pieces, as between two separators in a row, are left out.
        if (!path.empty()) paths.push_back(std::move(path));
        rest = rest.substr(next);
    }
    return paths;
}

std::optional<std::u16string> AttachJoin(const std::vector<std::u16string>& paths) {
    if (paths.empty()) return std::nullopt;
    std::u16string joined;
    for (const std::u16string& path : paths) {
        // Paths must not hold the separator themselves, or AttachPaths would split them.
        if (!joined.empty()) joined += kAttachSeparator;
        joined += path;
    }
    return joined;
}

}  // namespace rorur
