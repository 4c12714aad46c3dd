/*
 * Checks how a mail is made, edited and stored. ComposeReply, ComposeForward and ComposeNew fill
 * the header fields of a new item; ComposeBody then writes the quote and the signature into it, so
 * it has to come second: it picks the signature by the account name already set on the item.
 * EditShownBody and EditStoreBody turn the body into the text of the edit window and back. The
 * later tests take the helpers by themselves: window title and summary, line wrapping, dot
 * escaping, the Outbox and the address and attachment lists.
 */
#include "core/compose.h"

#include <gtest/gtest.h>

#include "text/address.h"
#include "text/codepage.h"
#include "text/multipart.h"

#include "store/forward_body.h"
#include "store/mail_list.h"

namespace rorur {
namespace {

// GoogleTest builds a new fixture for each test, so a test may change the accounts, the settings
// or source_ without affecting the next one.
class ComposeTest : public testing::Test {
protected:
    // Home is the account behind kFirstAccountIndex and has a signature; Work has none, which the
    // body tests use. Home is filled in completely before Work is added, so its reference need not
    // outlive the second add.
    ComposeTest() {
        MailBox& home = app_.table[MailBoxTableAdd(app_.table)];
        home.Name = u"Home";
        home.UserName = u"Joe Miller";
        home.MailAddress = u"joe@example.com";
        home.Signature = u"-- \r\nJoe";
        MailBox& work = app_.table[MailBoxTableAdd(app_.table)];
        work.Name = u"Work";
        work.MailAddress = u"joe@work.example";
        // The source is built from awkward values: the user's own address in another case, a
        // display name with a comma inside quotes, an upper-case reply prefix and a body that ends
        // in an empty line.
        source_.From = u"Anna Berg <anna@example.org>";
        source_.To = u"Joe <JOE@example.com>, \"Smith, Bob\" <bob@example.net>";
        source_.Cc = u"carol@example.net";
        source_.Subject = u"RE: Dinner";
        source_.Date = u"21/12/2026 18:42";
        source_.MessageId = u"<m2@example.org>";
        source_.InReplyTo = u"<m1@example.com>";
        source_.priority = MailPriority::Highest;
        source_.readReceipt = true;
        source_.Body = u"Hi Joe,\r\n\r\ncome at seven.\r\n\r\n";
    }
    AppState app_;
    MailItem source_;
};

// A prefix already there is replaced, not stacked, whatever its case: "Re: Hello" forwarded
// becomes "Fwd: Hello", and the extra spaces after "fwd:" go too. A missing subject gives the bare
// prefix, and "R", shorter than any prefix, must come through whole.
TEST_F(ComposeTest, SubjectPrefixes) {
    struct Case {
        const char* name;
        std::optional<std::u16string> subject;
        const char16_t* prefix;
        const char16_t* expected;
    } cases[] = {
        {"prefix in another case", u"RE: Hello", u"Re: ", u"Re: Hello"},
        {"forward of a reply", u"Re: Hello", u"Fwd: ", u"Fwd: Hello"},
        {"forward again", u"fwd:   Hello", u"Fwd: ", u"Fwd: Hello"},
        {"plain", u"Hello", u"Re: ", u"Re: Hello"},
        {"missing", std::nullopt, u"Re: ", u"Re: "},
        {"short", u"R", u"Re: ", u"Re: R"},
    };
    for (const Case& c : cases) EXPECT_EQ(ComposeSubject(c.subject, c.prefix), c.expected) << c.name;
}

TEST_F(ComposeTest, ReplyFillsHeaderFields) {
    const MailItemPtr reply = ComposeReply(app_, source_, kFirstAccountIndex, false);
    EXPECT_EQ(reply->MailBoxName, u"Home");
    EXPECT_EQ(reply->To, source_.From);
    EXPECT_FALSE(reply->Cc);
    EXPECT_EQ(reply->Subject, u"Re: Dinner");
    EXPECT_EQ(reply->InReplyTo, u"<m2@example.org>");
    // The thread chain is the source's own In-Reply-To followed by its Message-Id, parent first.
    EXPECT_EQ(reply->References, u"<m1@example.com> <m2@example.org>");
    EXPECT_EQ(reply->priority, MailPriority::Highest);
    EXPECT_TRUE(reply->readReceipt);
    EXPECT_TRUE(reply->complete);

    // A Reply-To takes the place of From as the recipient. The Savebox is no account, so the reply
    // gets no account name.
    source_.ReplyTo = u"list@example.org";
    source_.InReplyTo.reset();
    source_.MessageId = u"uidl-made";  // not an angle id: no thread links
    const MailItemPtr toList = ComposeReply(app_, source_, kSaveboxIndex, false);
    EXPECT_EQ(toList->To, u"list@example.org");
    EXPECT_FALSE(toList->InReplyTo);
    EXPECT_FALSE(toList->MailBoxName);
}

TEST_F(ComposeTest, ReplyToAllLeavesOutTheUserAndTheNewTo) {
    const MailItemPtr reply = ComposeReply(app_, source_, kFirstAccountIndex, true);
    EXPECT_EQ(reply->To, u"Anna Berg <anna@example.org>");
    EXPECT_EQ(reply->Cc, u"\"Smith, Bob\" <bob@example.net>,\r\n carol@example.net");

    // With a Reply-To, the sender joins the others; nobody left gives no Cc.
    source_.ReplyTo = u"anna@example.org";
    // Joe is the user, and Anna as sender has the same address as the new To, so both drop out. Cc
    // must then be absent rather than empty.
    source_.To = u"joe@example.com";
    source_.Cc.reset();
    const MailItemPtr second = ComposeReply(app_, source_, kFirstAccountIndex, true);
    EXPECT_FALSE(second->Cc);
}

TEST_F(ComposeTest, ReplyBodyQuotesTheShownTextAndAddsTheSignature) {
    MailItemPtr reply = ComposeReply(app_, source_, kFirstAccountIndex, false);
    ComposeBody(app_, *reply, &source_, EditMode::Reply, true);
    // The empty line inside the source is quoted as "> ", but the one at its end is not. The
    // signature follows after one empty line.
    EXPECT_EQ(*reply->Body,
              u"\r\nAnna Berg <anna@example.org> wrote:\r\n(21/12/2026 18:42)\r\n\r\n"
              u"> Hi Joe,\r\n> \r\n> come at seven.\r\n\r\n-- \r\nJoe");

    // Not quoted: only the signature; an account without one: no body.
    ComposeBody(app_, *reply, &source_, EditMode::Reply, false);
    // ComposeBody replaces the body on each call: the quote written above is gone.
    EXPECT_EQ(*reply->Body, u"\r\n-- \r\nJoe");
    // The signature is looked up by account name at the time of the call, so changing the name is
    // enough to lose it.
    reply->MailBoxName = u"Work";
    ComposeBody(app_, *reply, &source_, EditMode::Reply, false);
    EXPECT_FALSE(reply->Body);
}

TEST_F(ComposeTest, ReplyQuotesDecodedTextOfAGermanMail) {
    source_.ContentType = u"text/plain; charset=iso-8859-1";
    // The literal is split after \xdf because a hex escape takes in every hex digit that follows,
    // and the next letter is an e.
    source_.Body = StrToWide(
        "Gr\xfc\xdf"
        "e aus M\xfcnchen\r\n");  // the stored bytes, Latin-1
    MailItemPtr reply = ComposeReply(app_, source_, kFirstAccountIndex, false);
    // %f stands for the sender. ComposeBody adds one more line break after this header, which
    // makes the empty line before the quote.
    app_.settings.ReHeader = u"%f:\r\n";
    ComposeBody(app_, *reply, &source_, EditMode::Reply, true);
    EXPECT_EQ(*reply->Body,
              u"Anna Berg <anna@example.org>:\r\n\r\n> Gr\u00fc\u00dfe aus M\u00fcnchen\r\n\r\n-- \r\nJoe");
}

// A mail with a text, a PDF and an inline picture, as a list keeps it.
constexpr char16_t kPdfPart[] =
    u"Content-Type: application/pdf; name=\"invoice.pdf\"\r\n"
    u"Content-Disposition: attachment; filename=\"invoice.pdf\"\r\n"
    u"Content-Transfer-Encoding: base64\r\n\r\n"
    u"JVBERi0xLjQKJcfsj6IKNSAwIG9iago8PC9MZW5ndGggNiAwIFI+PgpzdHJlYW0K\r\n"
    u"..dot line as stored\r\n";
// This part has no file name and is recognised by its Content-ID. Its data ends without a line
// break, since the break before a boundary belongs to the boundary.
constexpr char16_t kPicturePart[] =
    u"Content-Type: image/png\r\nContent-ID: <logo@example.org>\r\n"
    u"Content-Transfer-Encoding: base64\r\n\r\niVBORw0KGgo=";

// The source body is a text part, the PDF part and the picture part, with a preamble in front that
// must not be carried over.
TEST_F(ComposeTest, ForwardQuotesTheTextAndCarriesTheAttachments) {
    source_.hasAttachments = true;
    source_.ContentType = u"multipart/mixed; boundary=\"b\"";
    source_.Body = std::u16string(
                       u"This is a multi-part message.\r\n--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
                       u"Please find the invoice.\r\n--b\r\n") +
                   kPdfPart + u"\r\n--b\r\n" + kPicturePart + u"\r\n--b--\r\n";
    const MailItemPtr forward = ComposeForward(app_, source_, kFirstAccountIndex);
    EXPECT_EQ(forward->To, u"");
    EXPECT_EQ(forward->Subject, u"Fwd: Dinner");
    EXPECT_FALSE(forward->InReplyTo);
    ComposeBody(app_, *forward, &source_, EditMode::Forward, true);

    // The edit window shows the source's text under the reply header, never its MIME.
    ASSERT_TRUE(ForwardBodyIs(*forward));
    EXPECT_EQ(EditShownBody(*forward),
              u"\r\nAnna Berg <anna@example.org> wrote:\r\n(21/12/2026 18:42)\r\n\r\nPlease find the invoice.");
    // What the user writes is the first part; the attachments follow as they came.
    EditStoreBody(app_.settings, *forward, u"FYI - see the invoice below.\r\n" + EditShownBody(*forward));
    EXPECT_EQ(EditShownBody(*forward).rfind(u"FYI - see the invoice below.\r\n", 0), 0u);
    std::vector<MimePart> parts;
    // The parts refer to positions in this string, so the same string goes to the parser, to
    // substr and to MimePartText.
    const std::u16string body = forward->Body->Wide();
    MultipartParse(forward->ContentType, body, parts);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].ContentType.value_or(u"").rfind(u"text/plain", 0), 0u);
    EXPECT_NE(MimePartText(parts[0], body).find(u"FYI - see the invoice below."), std::u16string::npos);
    EXPECT_EQ(parts[1].FileName, u"invoice.pdf");
    // Compares headers and data of the PDF part character by character. The doubled dot in its
    // last line shows that the part is not unescaped or escaped a second time.
    EXPECT_EQ(body.substr(parts[1].HeaderStart, std::u16string_view(kPdfPart).size()), kPdfPart);
    EXPECT_EQ(parts[2].ContentId, u"<logo@example.org>");
    EXPECT_EQ(MimePartText(parts[2], body), u"iVBORw0KGgo=");
    EXPECT_EQ(body.find(u"This is a multi-part message."), std::u16string::npos);
}

// hasAttachments is set, yet the two parts are versions of one text. The plain one is quoted, the
// HTML one is dropped, and the multipart type and the flag go with it.
TEST_F(ComposeTest, ForwardOfAMultipartWithNothingToCarryIsItsText) {
    source_.hasAttachments = true;
    source_.ContentType = u"multipart/alternative; boundary=\"b\"";
    source_.Body =
        u"--b\r\nContent-Type: text/plain\r\n\r\nplain\r\n--b\r\nContent-Type: text/html\r\n\r\n"
        u"<p>html</p>\r\n--b--\r\n";
    const MailItemPtr forward = ComposeForward(app_, source_, kFirstAccountIndex);
    ComposeBody(app_, *forward, &source_, EditMode::Forward, true);
    EXPECT_FALSE(ForwardBodyIs(*forward));
    EXPECT_FALSE(forward->hasAttachments);
    EXPECT_FALSE(forward->ContentType);
    EXPECT_EQ(EditShownBody(*forward), u"\r\nAnna Berg <anna@example.org> wrote:\r\n(21/12/2026 18:42)\r\n\r\nplain");

    // A header-only source keeps its type: there is nothing to quote yet.
    MailItem headerOnly = source_;
    // With no body the parts cannot be examined, so the type and the flag must survive both
    // ComposeForward and ComposeBody.
    headerOnly.Body.reset();
    const MailItemPtr later = ComposeForward(app_, headerOnly, kFirstAccountIndex);
    ComposeBody(app_, *later, &headerOnly, EditMode::Forward, true);
    EXPECT_EQ(later->ContentType, source_.ContentType);
    EXPECT_TRUE(later->hasAttachments);

    // A single text body goes as the text, labelled when it is sent.
    MailItem text = source_;
    // ComposeBody is not called here: ComposeForward itself drops the source's charset label.
    text.hasAttachments = false;
    text.ContentType = u"text/plain; charset=iso-2022-jp";
    const MailItemPtr plain = ComposeForward(app_, text, kFirstAccountIndex);
    EXPECT_FALSE(plain->ContentType);
    EXPECT_FALSE(plain->hasAttachments);
}

// The signature goes in only where the request brings no body; a given body stays exactly as it
// is. New quotes nothing, so the source may be null.
TEST_F(ComposeTest, NewMessageKeepsItsBodyOrGetsTheSignature) {
    MailItem request;
    request.To = u"a@example.org";
    request.MailBoxName = u"Home";
    MailItemPtr item = ComposeNew(&request);
    ComposeBody(app_, *item, nullptr, EditMode::New, false);
    EXPECT_EQ(item->Body, u"\r\n-- \r\nJoe");
    EXPECT_TRUE(item->complete);
    request.Body = u"from the link";
    item = ComposeNew(&request);
    ComposeBody(app_, *item, nullptr, EditMode::New, false);
    EXPECT_EQ(item->Body, u"from the link");
}

TEST_F(ComposeTest, WindowTexts) {
    MailItem item;
    EXPECT_EQ(EditWindowTitle(item), u"Mail Edit");
    // The limit covers the whole title, with "Mail Edit - [" included, not the subject alone.
    item.Subject = std::u16string(300, u'x');
    EXPECT_EQ(EditWindowTitle(item).size(), 256u);
    item.Subject = u"Hello";
    item.MailBoxName = u"Home";
    item.To = u"Anna <anna@example.org>";
    item.Cc = u"\"B, C\" <b@example.net>,\r\n d@example.net";
    item.Bcc = u"";
    item.Attach = std::u16string(u"/tmp/a.pdf") + kAttachSeparator + u"/home/joe/b c.png";
    EXPECT_EQ(EditWindowTitle(item), u"Mail Edit - [Hello]");
    // To is shown in full, Cc as bare addresses, and the comma inside "B, C" does not split its
    // entry. Bcc is set but empty, which still shows as "(Bcc)". Attachments lose their folders
    // but keep spaces in their names.
    EXPECT_EQ(EditWindowSummary(item),
              u"Account: Home\r\nTo: Anna <anna@example.org> (Cc: b@example.net, d@example.net) (Bcc)\r\n"
              u"Subject: Hello (a.pdf  b c.png)");
}

// Storing doubles a dot at the start of a line and puts ">" before "From ". Showing takes away one
// dot but leaves the ">", so the second step does not fully undo the first.
TEST_F(ComposeTest, StoredTextRoundTrip) {
    const std::u16string typed = u".hidden\r\nFrom me\r\n..two";
    const std::u16string stored = EditStoredText(app_.settings, typed);
    EXPECT_EQ(stored, u"..hidden\r\n>From me\r\n...two");
    EXPECT_EQ(EditShownText(stored), u".hidden\r\n>From me\r\n..two");
    // A single line of 40000 characters must come back without being cut.
    EXPECT_EQ(EditShownText(std::u16string(40000, u'a')).size(), 40000u);
}

TEST_F(ComposeTest, StoredTextIsWrapped) {
    app_.settings.WordBreakSize = 10;
    // "aaaa bbbb " fills the 10 columns, its last space included, so the break falls before
    // "cccc". The quoted line has 21 characters and is still not wrapped.
    EXPECT_EQ(EditStoredText(app_.settings, u"aaaa bbbb cccc\r\n> quoted line is kept"),
              u"aaaa bbbb \r\ncccc\r\n> quoted line is kept");
    // Japanese: two columns a character.
    EXPECT_EQ(EditStoredText(app_.settings, u"\u65e5\u672c\u8a9e\u306e\u6587\u7ae0\u3067\u3059\u3002"),
              u"\u65e5\u672c\u8a9e\u306e\u6587\r\n\u7ae0\u3067\u3059\u3002");
}

// Storing the same item again updates it in place, so the Outbox still holds one. Size is the byte
// count of the narrowed body as text, not its character count: in UTF-8 "Grüße" has 5 characters
// but 7 bytes.
TEST_F(ComposeTest, StoreAppendsOnceAndMarksWhenAsked) {
    app_.settings.AutoMarkSend = true;
    auto item = std::make_shared<MailItem>();
    item->Body = u"Gr\u00fc\u00dfe";
    EXPECT_EQ(ComposeStore(app_, item), StoreResult::Appended);
    EXPECT_EQ(item->mark, MailMark::Send);
    EXPECT_EQ(item->Size, StrToWide(std::to_string(StrToNarrow(item->Body->Wide()).size())));
    EXPECT_EQ(ComposeStore(app_, item), StoreResult::Updated);
    EXPECT_EQ(app_.table.Outbox().Items.size(), 1u);
}

TEST_F(ComposeTest, AddressEntriesAndAttachPaths) {
    // Entries are trimmed, empty ones between commas are skipped, and a comma inside quotes does
    // not split.
    EXPECT_EQ(AddressEntries(u" a@x,  \"Smith, Bob\" <b@y> ,,\r\n c@z "),
              (std::vector<std::u16string>{u"a@x", u"\"Smith, Bob\" <b@y>", u"c@z"}));
    // Joining an empty list gives no value rather than an empty string, so the header field stays
    // absent; AttachJoin below does the same.
    EXPECT_FALSE(AddressJoin({}));
    EXPECT_EQ(AddressJoin({u"a", u"b"}), u"a,\r\n b");
    const auto joined = AttachJoin({u"/a b/c.txt", u"/d.png"});
    EXPECT_EQ(AttachPaths(joined), (std::vector<std::u16string>{u"/a b/c.txt", u"/d.png"}));
    EXPECT_FALSE(AttachJoin({}));
}

}  // namespace
}  // namespace rorur
