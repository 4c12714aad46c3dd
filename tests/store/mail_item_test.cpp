/*
 * Turns raw message text into mail items and checks what becomes of headers, identity, priority,
 * receipt requests, parent links, date and body. Fill is the common way in and makes a fresh item
 * for each call. Some tests follow the body further, through a saved mailbox file or the decoding
 * for display, because a dot at the start of a line is treated differently at each stage. The last
 * test copies an item and checks what stays behind.
 */
#include "store/mail_item.h"

#include "text/multipart.h"

#include "store/mail_list.h"
#include "store/mailbox_file.h"

#include "store_test_util.h"

namespace rorur {
namespace {

class MailItemTest : public test::Utf8Test {
protected:
    // The size is handed over as text and not counted from raw, so Size reads "321" whatever the
    // message. With withHeader set, the header text becomes part of Body.
    MailItem Fill(const std::string& raw, bool withHeader = false) {
        MailItem item;
        MailFillOptions options;
        options.withHeader = withHeader;
        const std::u16string size = u"321";
        MailItemFill(item, raw, &size, options);
        return item;
    }
};

// A mailbox file of empty items is read into as many items: an item whose
// fields are all absent must cost little more than its numbers.
TEST(MailItemLayout, AbsentHeaderFieldsTakeOnePointerEach) {
    // A change to a wider type stops the build here instead of quietly costing memory in each item
    // of a large box.
    static_assert(sizeof(OptionalText) == sizeof(void*));
    // 256 is a ceiling, not the exact size. With 8-byte pointers the 15 texts take 120 bytes of
    // it.
    static_assert(sizeof(MailItem) <= 256, "an empty item holds 15 absent texts, a body and 12 numbers");
}

// Unfolding removes the line break and keeps the blank or tab after it. Repeated headers are
// joined by a bare comma in the order they come, even with another header between them, as with
// the two To lines around Cc.
TEST_F(MailItemTest, HeaderValuesAreUnfoldedJoinedAndDecoded) {
    const MailItem item = Fill(
        "Subject: a\r\n b\r\nTo: x\r\nCc: c1\r\nTo: y\r\nFrom: =?UTF-8?B?R3LDvMOfZQ==?= <g@example.com>\r\n"
        "Reply-To: r@example.com\r\n\r\n");
    EXPECT_EQ(item.Subject, u"a b");
    EXPECT_EQ(item.To, u"x,y");
    EXPECT_EQ(item.Cc, u"c1");
    EXPECT_EQ(item.From, u"Grüße <g@example.com>");
    EXPECT_EQ(item.ReplyTo, u"r@example.com");
    EXPECT_EQ(item.Size, u"321");
    EXPECT_FALSE(item.Bcc.has_value());
    EXPECT_EQ(Fill("Subject: a\r\n\tb\r\n\r\n").Subject, u"a\tb");
    // Folded before an encoded word: the blank stays; between two words it goes.
    EXPECT_EQ(Fill("Subject: Meeting about\r\n =?UTF-8?Q?caf=C3=A9?=\r\n =?UTF-8?Q?_au_lait?=\r\n\r\n").Subject,
              u"Meeting about café au lait");
    // The first value starts on its folded line; the blank in front of it is not kept, so none
    // appears in the joined text.
    EXPECT_EQ(Fill("To:\r\n a@x\r\nTo: b@x\r\n\r\n").To, u"a@x,b@x");
    // The names are compared without regard to case, and the search ends at the empty line, so the
    // "To:" in the body is not a third value.
    EXPECT_EQ(GetHeaderValues("To: a\r\nX: 1\r\nto: b\r\n\r\nTo: body\r\n", "To:"), "a,b");
    EXPECT_FALSE(GetHeaderValues("X: 1\r\n", "To:").has_value());
}

// The first bracketed id of Message-Id is tried, then X-UIDL, then Date and From joined by a dot.
// An id without a closed pair of brackets counts as missing, and so does an empty X-UIDL. The last
// form leaves out what is absent but keeps the dot, so messages with neither header share the
// identity ".".
TEST_F(MailItemTest, IdentityFallsBackFromMessageIdToUidlToDateAndFrom) {
    const struct {
        const char* raw;
        const char* identity;
    } cases[] = {
        {"Message-Id: junk <a@b> <c@d>\r\nX-UIDL: u1\r\n\r\n", "<a@b>"},
        {"Message-Id: no brackets\r\nX-UIDL: u1\r\n\r\n", "u1"},
        {"Message-Id: <open\r\nDate: Mon, 1 Jan 2024\r\nFrom: f@x\r\n\r\n", "Mon, 1 Jan 2024.f@x"},
        {"X-UIDL: \r\nFrom: f@x\r\n\r\n", ".f@x"},
        // Identities stored before folds kept their blank still match.
        {"Date: Mon, 1 Jan 2024\r\nFrom: Long Name\r\n <f@x>\r\n\r\n", "Mon, 1 Jan 2024.Long Name<f@x>"},
        {"Subject: s\r\n\r\n", "."},
        {"", "."},
    };
    // In the folded From the identity loses the blank that the From field of an item keeps. It
    // therefore cannot be built from the filled fields without changing stored identities.
    for (const auto& c : cases) EXPECT_EQ(MailItemIdentity(c.raw), c.identity) << c.raw;
    EXPECT_EQ(Fill(cases[0].raw).MessageId, u"<a@b>");
    EXPECT_EQ(Fill(cases[0].raw).UIDL, u"u1");
}

// Priorities are grouped: 2 already counts as Highest, 4 and 5 both as Lowest, and text after the
// number is ignored. A missing header means Normal, which is not the same as an explicit 0.
TEST_F(MailItemTest, PriorityAndReceipts) {
    const struct {
        const char* line;
        MailPriority priority;
    } cases[] = {{"X-Priority: 2 (High)\r\n", MailPriority::Highest},
                 {"X-Priority: 4\r\n", MailPriority::Lowest},
                 {"", MailPriority::Normal},
                 {"X-Priority: 0\r\n", MailPriority::None},
                 {"X-Priority: 5\r\n", MailPriority::Lowest}};
    for (const auto& c : cases) EXPECT_EQ(Fill(std::string(c.line) + "\r\n").priority, c.priority) << c.line;
    const MailItem asked = Fill("Disposition-Notification-To: a@b\r\nReturn-Receipt-To: a@b\r\n\r\n");
    EXPECT_TRUE(asked.readReceipt);
    EXPECT_TRUE(asked.deliveryReceipt);
    EXPECT_TRUE(Fill("X-Confirm-Reading-To: a@b\r\n\r\n").readReceipt);
    EXPECT_FALSE(Fill("\r\n").readReceipt);
}

// InReplyTo takes the In-Reply-To id, or else the last id of References. References then keeps one
// id, the last that differs from InReplyTo. For <a> <b> <c> that is <b> when the parent is <c>,
// and <c> when the parent is <x>. With no other id left it stays absent and does not repeat the
// parent.
TEST_F(MailItemTest, ParentLinksPreferAnAncestorOtherThanTheParent) {
    const struct {
        const char* header;
        std::optional<std::u16string> inReplyTo, references;
    } cases[] = {
        {"References: <a> <b> <c>\r\n", u"<c>", u"<b>"},
        {"In-Reply-To: <c>\r\nReferences: <a> <b> <c>\r\n", u"<c>", u"<b>"},
        {"In-Reply-To: <x>\r\nReferences: <a> <b> <c>\r\n", u"<x>", u"<c>"},
        {"References: <a>\r\n", u"<a>", std::nullopt},
        {"In-Reply-To: text only\r\n", std::nullopt, std::nullopt},
        {"In-Reply-To: Re <p> (x)\r\n", u"<p>", std::nullopt},
    };
    for (const auto& c : cases) {
        const MailItem item = Fill(std::string(c.header) + "\r\n");
        EXPECT_EQ(item.InReplyTo, c.inReplyTo) << c.header;
        EXPECT_EQ(item.References, c.references) << c.header;
    }
}

// Encoding names a transfer encoding that Body still carries. Text is decoded while filling and
// leaves it absent, or a later reader would decode twice; the binary type stays as received and
// keeps it. The multipart flag comes from the type alone, since the body "x" contains no parts.
TEST_F(MailItemTest, MultipartAndTransferEncoding) {
    const MailItem multi =
        Fill("Content-Type: Multipart/Mixed; boundary=b\r\nContent-Transfer-Encoding: 7bit\r\n\r\nx");
    EXPECT_TRUE(multi.hasAttachments);
    EXPECT_FALSE(multi.Encoding.has_value());

    const MailItem text = Fill("Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\naGVsbG8=\r\n");
    EXPECT_EQ(text.Body, u"hello");
    EXPECT_FALSE(text.Encoding.has_value());

    const MailItem binary =
        Fill("Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\naGVsbG8=\r\n");
    EXPECT_EQ(binary.Body, u"aGVsbG8=\r\n");
    EXPECT_EQ(binary.Encoding, u"base64");
}

// Nothing after the empty line means an absent Body, not an empty one. With the header included
// there is text to show, so the same message counts as Unread instead of HeaderOnly.
TEST_F(MailItemTest, BodyAndTheWithHeaderRule) {
    const std::string topZero = "Subject: s\r\n\r\n";
    const MailItem noBody = Fill(topZero);
    EXPECT_FALSE(noBody.Body.has_value());
    EXPECT_EQ(noBody.status, MailStatus::HeaderOnly);
    const MailItem headerBody = Fill(topZero, true);
    EXPECT_EQ(headerBody.Body, u"Subject: s\r\n\r\n");
    EXPECT_EQ(headerBody.status, MailStatus::Unread);
    EXPECT_EQ(headerBody.mark, MailMark::Unread);

    const std::string raw =
        "Subject: s\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\na=3Db\r\n";
    EXPECT_EQ(Fill(raw).Body, u"a=b\r\n");
    // Decoding applies to the part after the empty line only. The header goes in front unchanged
    // and still names quoted-printable, although "a=3Db" has become "a=b".
    EXPECT_EQ(Fill(raw, true).Body,
              u"Subject: s\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\na=b\r\n");
    EXPECT_FALSE(Fill("Subject: no empty line").Body.has_value());
    EXPECT_EQ(Fill("Subject: no empty line", true).Body, u"Subject: no empty line");
}

// The display form drops the seconds. A date that cannot be read is kept as it came, and a missing
// one stays absent.
TEST_F(MailItemTest, DateIsShownInTheDisplayForm) {
    EXPECT_EQ(Fill("Date: Tue, 22 Dec 2026 03:04:05 +0000\r\n\r\n").Date, u"22/12/2026 03:04");
    EXPECT_EQ(Fill("Date: whenever\r\n\r\n").Date, u"whenever");
    EXPECT_FALSE(Fill("\r\n").Date.has_value());
}

// A Base64 text body may decode to a line that is exactly "."; it must come
// back whole from the mailbox file.
TEST_F(MailItemTest, DecodedBodyWithALoneDotLineSurvivesTheMailboxFile) {
    // "first\r\n.\r\nlast\r\n" in Base64.
    const MailItem item = Fill(
        "Subject: dot\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: "
        "base64\r\n\r\nZmlyc3QNCi4NCmxhc3QNCg==\r\n");
    ASSERT_EQ(item.Body, u"first\r\n..\r\nlast\r\n");  // stored with the dot doubled, as received
    test::TempDir dir;
    MailBox box;
    MailBoxAppend(box, std::make_shared<MailItem>(item));
    // The second item shows where the first one ended: if the dot line closed the body early,
    // "last" would spill into what is read next.
    MailBoxAppend(box, test::Item(u"next", MailStatus::HeaderOnly));
    ASSERT_TRUE(MailBoxSave(dir / "MailBox0.dat", box, kSaveWithBody));
    MailBox back;
    ASSERT_TRUE(MailBoxLoad(dir / "MailBox0.dat", back));
    ASSERT_EQ(back.Items.size(), 2u);
    // Loading does not undo the doubled dot; it is part of the stored form.
    EXPECT_EQ(back.Items[0]->Body, item.Body);
    EXPECT_EQ(back.Items[1]->Subject, u"next");
}

// The server doubles a dot that starts a line of the encoded text; that is
// undone once, on the text as received, before any transfer decoding.
TEST_F(MailItemTest, ServerDotsAreUndoneOnceBeforeDecoding) {
    const auto shown = [](const MailItem& item) {
        std::vector<MimePart> parts;
        return MailBodyText({WideOf(item.Body), item.ContentType, item.Encoding, item.hasAttachments}, kMailBodyDecoded,
                            parts);
    };
    // "Hi", CR LF, ".NET rocks", CR LF in Base64: no line of it starts with a dot.
    const MailItem base64 =
        Fill("Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\nSGkNCi5ORVQgcm9ja3MNCg==\r\n");
    // The encoded text had no dot to undo, so the one before NET belongs to the message and must
    // not be taken away after decoding.
    EXPECT_EQ(shown(base64), u"Hi\r\n.NET rocks\r\n");
    const MailItem qp =
        Fill("Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n=2ENET\r\n..x\r\n");
    // "=2E" becomes a dot only by decoding and stays, while "..x" began with a dot as received and
    // loses one.
    EXPECT_EQ(shown(qp), u".NET\r\n.x\r\n");

    const MailItem multi = Fill(
        "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
        "--b\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\nSGkNCi5ORVQgcm9ja3MNCg==\r\n"
        "--b\r\nContent-Type: text/plain; name=\"a.txt\"\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
        "..gitignore=\r\n is here\r\n"
        "--b\r\nContent-Type: application/octet-stream; name=\"b\"\r\nContent-Transfer-Encoding: 7bit\r\n\r\n"
        "..gitignore\r\n...\r\n"
        "--b--\r\n");
    std::vector<MimePart> parts;
    EXPECT_EQ(MailBodyText({WideOf(multi.Body), multi.ContentType, multi.Encoding, true}, kMailBodyDecoded, parts),
              u"Hi\r\n.NET rocks\r\n");
    ASSERT_EQ(parts.size(), 3u);
    // One dot goes first, then the = at the line end joins the next line to it. The part is
    // decoded from the text passed along, so this must be the body that the parts were found in.
    EXPECT_EQ(MimePartDecode(parts[1], multi.Body->Wide()), ".gitignore is here");
    // With 7bit there is nothing to decode, yet the dots are still undone line by line: "..."
    // becomes "..". The line break before the closing boundary belongs to the boundary.
    EXPECT_EQ(MimePartDecode(parts[2], multi.Body->Wide()), ".gitignore\r\n..");
}

TEST_F(MailItemTest, CopyDropsServerStateAndPendingMarks) {
    MailItem source = Fill("Subject: s\r\nX-UIDL: u\r\n\r\nbody");
    // These fields get values that the copy must not have, so a plain member-by-member copy would
    // fail the checks below.
    source.serverNumber = 9;
    source.isNew = true;
    source.mark = MailMark::Delete;
    const MailItemPtr copy = MailItemCopy(source);
    EXPECT_EQ(copy->mark, MarkOfStatus(source.status));
    EXPECT_EQ(copy->serverNumber, 0);
    EXPECT_FALSE(copy->isNew);
    EXPECT_FALSE(copy->UIDL.has_value());
    EXPECT_EQ(copy->Body, source.Body);
    EXPECT_EQ(copy->Subject, source.Subject);
}

}  // namespace
}  // namespace rorur
