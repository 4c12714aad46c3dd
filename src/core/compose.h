// Writing mail without a widget: a new message, a reply, a reply to all or a
// forward filled from the mail it answers, the body with the quoted text and
// the signature, the texts of the edit window, and storing the finished
// message in the Outbox in its ready-to-send form.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/mail_item.h"

#include "core/app_state.h"

namespace rorur {

// How an edit window is opened.
enum class EditMode {
    Existing,  // an Outbox mail, edited in place
    New,       // a new message, blank or filled from a mailto: request
    Reply,     // a reply (to all, when asked) to the source mail
    Forward,   // the source mail forwarded
};

// The index of the account the item is sent from (its MailBoxName, ignoring
// case); -1 when it names none.
int ComposeAccountIndex(const AppState& app, const MailItem& item);

// A new message: a copy of `source` (a filled mailto: request) or a blank
// item, marked as complete.
MailItemPtr ComposeNew(const MailItem* source);
// A reply to `source`, which belongs to the box `sourceBox` (-1: none): the
// account, To (Reply-To, else From), for a reply to all the Cc of every other
// recipient, the subject with ReSubject, In-Reply-To, References, priority and
// receipts. The body is made later by ComposeBody.
MailItemPtr ComposeReply(const AppState& app, const MailItem& source, int sourceBox, bool replyAll);
// A forward of `source`: no To, the subject with FwdSubject; a multipart
// source keeps its type and parts.
MailItemPtr ComposeForward(const AppState& app, const MailItem& source, int sourceBox);
// The subject of a reply or forward: a leading `prefix` (ignoring case) or
// "Re:" and the spaces after it give way to `prefix`.
std::u16string ComposeSubject(const std::optional<std::u16string>& subject, std::u16string_view prefix);

// The body of a new message, reply or forward. `quote`: the source's text
// follows the expanded ReHeader (quoted with QuotationChar for a reply,
// unchanged for a forward); a reply then gets the signature. Without `quote`
// (or without a source body) the body is the signature alone, or absent.
// A new message keeps a body it already has.
void ComposeBody(const AppState& app, MailItem& item, const MailItem* source, EditMode mode, bool quote);

// "UserName <MailAddress>" (or "<MailAddress>") of an account; absent when
// the account has no address.
std::optional<std::u16string> ComposeFromAddress(const MailBox& account);

// The title of the edit window: "Mail Edit - [Subject]" (at most 256
// characters), "Mail Edit" without a subject.
std::u16string EditWindowTitle(const MailItem& item);
// The three summary lines above the text: account, recipients, subject and
// attached files.
std::u16string EditWindowSummary(const MailItem& item);
// The text shown for a stored body: one doubled dot at line starts taken off.
// It is never cut: a long body (a forward with its attachments) must come
// back whole when it is stored again.
std::u16string EditShownText(const std::optional<std::u16string>& body);
// The stored form of the edited text: word-wrapped by WordBreakSize (quoted
// lines by QuotationBreak), leading dots doubled, "from" at line starts escaped.
std::u16string EditStoredText(const Settings& settings, std::u16string_view text);
// The text the edit window shows for `item`: its body, or the first part of
// a forward that carries attachments (store/forward_body.h).
std::u16string EditShownBody(const MailItem& item);
// Stores the edit window's `text` as `item`'s body, or as the first part of
// such a forward, in the form EditStoredText gives.
void EditStoreBody(const Settings& settings, MailItem& item, std::u16string_view text);

// How a store in the Outbox ended.
enum class StoreResult {
    Failed,    // the item could not be appended
    Appended,  // the item is new in the Outbox
    Updated,   // the item was in the Outbox already
};
// Sets Size from the body (bytes in the local code page) and appends the item
// to the Outbox when it is not there yet (marked for sending when
// AutoMarkSend = 1).
StoreResult ComposeStore(AppState& app, const MailItemPtr& item);

// The entries of an address list as typed (display names kept), split at
// commas outside double quotes, each with tabs made spaces, line breaks
// dropped and surrounding spaces trimmed; empty entries are left out.
std::vector<std::u16string> AddressEntries(std::u16string_view list);
// Entries joined for a header value (",\r\n " between them); absent for none.
std::optional<std::u16string> AddressJoin(const std::vector<std::u16string>& entries);

// The paths of an Attach value (separated by U+00A0).
std::vector<std::u16string> AttachPaths(const std::optional<std::u16string>& attach);
// Paths joined into an Attach value; absent for none.
std::optional<std::u16string> AttachJoin(const std::vector<std::u16string>& paths);

}  // namespace rorur
