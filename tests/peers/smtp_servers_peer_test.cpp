// Sending over every SMTP server of the tests: Postfix, and the strict server
// on aiosmtpd that refuses what lenient servers let through (lines over 998
// characters, 8-bit data without 8BITMIME, mail over its SIZE, addresses
// beyond ASCII without SMTPUTF8), once without 8BITMIME and SMTPUTF8 and once
// with both: every login mechanism, refusals, and messages with attachments,
// Cc, Bcc and receipts read back as they arrived, with their envelope.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "text/address_intl.h"
#include "text/base64.h"
#include "text/codepage.h"
#include "text/multipart.h"
#include "text/strings.h"
#include "text/utf8.h"

#include "store/mail_list.h"

#include "net/session_driver.h"
#include "net/smtp_session.h"

#include "peers/peer_test_util.h"
#include "peers/peers_env.h"

namespace rorur::peers {
namespace {

namespace fs = std::filesystem;

struct Server {
    const char* Name;
    const char* PortKey;
    const char* MailDirKey;  // where a strict server keeps what it took; none: Postfix
    bool Utf8 = false;       // offers 8BITMIME and SMTPUTF8
    bool CramMd5 = false;    // offers AUTH CRAM-MD5 besides LOGIN and PLAIN
};

const Server kServers[] = {{"postfix", "SMTP_NOTLS_PORT", nullptr, true, true},
                           {"strict", "STRICT_SMTP_PORT", "STRICT_MAIL_DIR", false},
                           {"strict_utf8", "STRICT_UTF8_SMTP_PORT", "STRICT_UTF8_MAIL_DIR", true}};

void PrintTo(const Server& server, std::ostream* os) { *os << server.Name; }

// An attachment whose name is not ASCII (RFC 2231 on the wire).
const char kFileName[] = "R\xC3\xA9sum\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.bin";

class SmtpServers : public testing::TestWithParam<Server> {
protected:
    void SetUp() override {
        RORUR_REQUIRE_PEERS();
        env = PeersEnv::Get();
        if (env->Value(GetParam().PortKey).empty()) GTEST_SKIP() << GetParam().Name << " not started";
        ASSERT_TRUE(CodePage::SetLocal("UTF-8"));
        Clear();
        account = MailBoxTableAdd(table);
        MailBox& a = table[account];
        a.Name = u"alice";
        a.UserName = u"Alice";
        a.MailAddress = StrToWide(env->Address("alice"));
        a.SmtpServer = StrToWide(env->Host());
        a.SmtpPort = env->Port(GetParam().PortKey);
        a.User = u"alice";
        a.Pass = StrToWide(env->Password("alice"));
        a.SmtpAuth = true;
        a.SmtpAuthType = SMTP_AUTH_TYPE_LOGIN;
    }
    void TearDown() override { CodePage::SetLocal(oldCodePage_); }

    bool Strict() const { return GetParam().MailDirKey != nullptr; }
    fs::path MailDir() const { return env->Value(GetParam().MailDirKey); }
    void Clear() {
        if (!Strict()) {
            ClearMailbox("alice");
            ClearMailbox("bob");
            return;
        }
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(MailDir(), ec)) fs::remove(entry.path());
    }
    // A strict server's file of the message it took n-th.
    std::string Taken(int n, const char* suffix) const {
        std::ifstream in(MailDir() / (std::to_string(n) + suffix), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The messages the server took, oldest first, as a POP3 server would give
    // them: CR LF line ends, leading dots doubled. Postfix's for `user`, the
    // strict server's whoever they went to.
    std::vector<std::string> Arrived(std::size_t count, std::string_view user = "bob") {
        std::vector<std::string> out;
        if (!Strict()) {
            if (!WaitForMessages(user, count)) return out;
            for (const std::string& m : MailboxMessages(user)) out.push_back(DotStuff(WithCrLf(m)));
            return out;
        }
        for (int n = 1; n <= static_cast<int>(count); ++n) out.push_back(DotStuff(Taken(n, ".eml")));
        return out;
    }
    static std::string WithCrLf(std::string_view raw) {
        std::string out;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r')) out += '\r';
            out += raw[i];
        }
        return out;
    }
    MailItemPtr Mail(std::u16string body) {
        auto item = std::make_shared<MailItem>();
        item->To = StrToWide(env->Address("bob"));
        item->Subject = W("Grüße über alle Server");
        item->Body = std::move(body);
        item->MailBoxName = u"alice";
        item->mark = MailMark::Send;
        MailBoxAppend(table.Outbox(), item);
        return item;
    }
    std::u16string Send(const MailItemPtr& item, SmtpEndMode end = SmtpEndMode::Single) {
        SmtpSession session(table, account, item, end, options, events);
        std::u16string error;
        if (!session.Start(error)) return error;
        const MailBox& a = table[account];
        return SessionRunTo(session, a.SmtpServer, static_cast<std::uint16_t>(a.SmtpPort));
    }
    // The text our own reading shows for a message as it arrived, without
    // the line ends at its end.
    static std::u16string Shown(const std::string& raw) {
        MailItem got;
        MailItemFill(got, raw, nullptr, MailFillOptions{});
        std::vector<MimePart> parts;
        std::u16string text = MailBodyText({WideOf(got.Body), got.ContentType, got.Encoding, got.hasAttachments},
                                           kMailBodyDecoded, parts);
        while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n')) text.pop_back();
        return text;
    }

    const PeersEnv* env = nullptr;
    MailBoxTable table;
    int account = 0;
    SmtpOptions options;
    SessionEvents events;

private:
    std::string oldCodePage_ = CodePage::Local().Name();
};

TEST_P(SmtpServers, EveryMechanismLogsInAndTheMailArrives) {
    std::vector<int> types = {SMTP_AUTH_TYPE_AUTO, SMTP_AUTH_TYPE_LOGIN, SMTP_AUTH_TYPE_PLAIN};
    if (GetParam().CramMd5) types.push_back(SMTP_AUTH_TYPE_CRAM_MD5);
    for (int type : types) {
        table[account].SmtpAuthType = type;
        // Outbox bodies keep their leading dots doubled.
        const MailItemPtr item = Mail(W("Schöne Grüße\r\n..\r\nEnde\r\n"));
        ASSERT_EQ(Send(item), u"") << "SmtpAuthType " << type;
        EXPECT_EQ(item->status, MailStatus::Sent);
    }
    const std::vector<std::string> arrived = Arrived(types.size());
    ASSERT_EQ(arrived.size(), types.size());
    for (const std::string& raw : arrived) {
        MailItem got;
        MailItemFill(got, raw, nullptr, MailFillOptions{});
        EXPECT_EQ(got.Subject, W("Grüße über alle Server"));
        EXPECT_EQ(Shown(raw), W("Schöne Grüße\r\n.\r\nEnde"));
    }
}

TEST_P(SmtpServers, WrongPasswordIsReported) {
    table[account].Pass = u"not-the-password";
    const MailItemPtr item = Mail(u"x\r\n");
    EXPECT_EQ(Send(item).rfind(u"Login to SMTP server failed\n\n535", 0), 0u);
    EXPECT_EQ(item->status, MailStatus::SendError);
}

TEST_P(SmtpServers, RefusedRecipientFailsTheMail) {
    const MailItemPtr item = Mail(u"x\r\n");
    item->To = StrToWide("reject-me@" + env->Value("MAIL_DOMAIN"));
    const std::u16string error = Send(item);
    EXPECT_EQ(error.rfind(u"RCPT TO failed\nPlease check destination address\n\n5", 0), 0u) << StrToNarrow(error);
    // Postfix offers ENHANCEDSTATUSCODES: the box says what the code means.
    if (!Strict()) {
        EXPECT_TRUE(error.ends_with(u"\n5.7.1 Delivery not authorized, message refused (permanent failure)"))
            << StrToNarrow(error);
    }
    EXPECT_EQ(item->status, MailStatus::SendError);
}

// Two messages over one connection: the first with Cc, priority, both
// receipts, non-ASCII headers and an attachment with a non-ASCII name, the
// second with Bcc, which only the envelope carries.
TEST_P(SmtpServers, TwoMessagesOverOneConnectionWithEverything) {
    const fs::path file = fs::path(testing::TempDir()) / kFileName;
    std::string bytes;
    for (int i = 0; i < 3000; ++i) bytes += static_cast<char>(i * 7 % 256);
    std::ofstream(file, std::ios::binary) << bytes;
    const std::u16string subject = W("Gr\u00fc\u00dfe aus K\u00f6ln \u2013 \u65e5\u672c");
    const MailItemPtr first = Mail(W("Sch\u00f6ne Gr\u00fc\u00dfe\r\n..\r\nEnde\r\n"));
    first->To = W("Zo\u00eb <") + StrToWide(env->Address("bob")) + u">";
    first->Subject = subject;
    first->Cc = StrToWide("Alice <" + env->Address("alice") + ">");
    first->priority = MailPriority::Highest;
    first->readReceipt = true;
    first->deliveryReceipt = true;
    first->Attach = StrToWide(file.string());
    const MailItemPtr second = Mail(u"Hello\r\n");
    second->Subject = u"second";
    second->Bcc = StrToWide(env->Address("alice"));
    second->priority = MailPriority::Lowest;
    ASSERT_EQ(Send(first, SmtpEndMode::Continue), u"");
    EXPECT_EQ(first->status, MailStatus::Sent);
    EXPECT_EQ(second->status, MailStatus::Sent);  // the same connection went on with it
    fs::remove(file);

    const std::vector<std::string> arrived = Arrived(2);
    ASSERT_EQ(arrived.size(), 2u);
    // Postfix may deliver the two in either order.
    const bool inOrder = arrived[0].find("Subject: second") == std::string::npos;
    MailItem one, two;
    MailFillOptions fill;
    fill.withHeader = true;
    MailItemFill(one, arrived[inOrder ? 0 : 1], nullptr, fill);
    MailItemFill(two, arrived[inOrder ? 1 : 0], nullptr, fill);
    EXPECT_EQ(one.Subject, subject);
    EXPECT_EQ(one.From, StrToWide("Alice <" + env->Address("alice") + ">"));
    EXPECT_EQ(one.To, first->To);
    EXPECT_EQ(one.Cc, first->Cc);
    EXPECT_EQ(one.MessageId, first->MessageId);
    const std::u16string head1 = WideOf(one.Body).value_or(u"");
    for (const char16_t* field : {u"X-Priority: 1", u"Disposition-Notification-To:", u"Return-Receipt-To:"})
        EXPECT_NE(head1.find(field), std::u16string::npos) << StrToNarrow(field);
    std::vector<MimePart> parts;
    ASSERT_EQ(MultipartParse(one.ContentType, WideOf(one.Body), parts), 2u);
    EXPECT_EQ(parts[1].FileName, W(kFileName));
    EXPECT_EQ(Base64Decode(StrToNarrow(MimePartText(parts[1], one.Body->Wide()))), bytes);
    std::vector<MimePart> shownParts;
    EXPECT_NE(MailBodyText({WideOf(one.Body), one.ContentType, one.Encoding, true}, kMailBodyDecoded, shownParts)
                  .find(W("Sch\u00f6ne Gr\u00fc\u00dfe\r\n.\r\nEnde")),
              std::u16string::npos);
    EXPECT_EQ(two.Subject, u"second");
    const std::u16string head2 = WideOf(two.Body).value_or(u"");
    EXPECT_NE(head2.find(u"X-Priority: 5"), std::u16string::npos);
    EXPECT_EQ(head2.find(u"Bcc:"), std::u16string::npos);  // never in the header

    // The Cc of the first and the Bcc of the second reached Alice too.
    const std::string from = env->Address("alice"), bob = env->Address("bob");
    if (Strict()) {
        const int firstNo = inOrder ? 1 : 2;
        EXPECT_EQ(Taken(firstNo, ".env"), from + "\n" + bob + "\n" + from + "\n");
        EXPECT_EQ(Taken(3 - firstNo, ".env"), from + "\n" + bob + "\n" + from + "\n");
    } else {
        EXPECT_EQ(Arrived(2, "alice").size(), 2u);
    }
}

// A line of 1,500 characters (a long link; a quoted line word wrap leaves
// alone) goes quoted-printable, whatever BodyEncoding says, and arrives whole.
TEST_P(SmtpServers, LongLineIsSentIntact) {
    const std::string line = "https://example.com/" + std::string(1480, 'a');
    for (int encoding : {ENCODING_NONE, ENCODING_8BIT, ENCODING_QP}) {
        options.Mime.BodyEncoding = encoding;
        for (const std::string& text : {line, line + " é"}) {
            const MailItemPtr item = Mail(StrToWide("Link:\r\n" + text + "\r\nEnd\r\n"));
            ASSERT_EQ(Send(item), u"") << encoding;
        }
    }
    const std::vector<std::string> arrived = Arrived(6);
    ASSERT_EQ(arrived.size(), 6u);
    // Postfix may deliver them in another order: three of each.
    int plain = 0, eightBit = 0;
    for (const std::string& raw : arrived) {
        const std::u16string shown = Shown(raw);
        plain += shown == StrToWide("Link:\r\n" + line + "\r\nEnd");
        eightBit += shown == StrToWide("Link:\r\n" + line + " é\r\nEnd");
    }
    EXPECT_EQ(plain, 3);
    EXPECT_EQ(eightBit, 3);
}

// An 8-bit body meant to go as 8bit: with BODY=8BITMIME where the server
// offers it, else quoted-printable; never refused for it, and read back whole.
TEST_P(SmtpServers, EightBitBodyArrivesIntact) {
    options.Mime.BodyCharset = u"UTF-8";
    for (int encoding : {ENCODING_NONE, ENCODING_8BIT}) {
        options.Mime.BodyEncoding = encoding;
        const MailItemPtr item = Mail(W("Schöne Grüße aus Köln\r\n"));
        ASSERT_EQ(Send(item), u"") << encoding;
        EXPECT_EQ(item->status, MailStatus::Sent);
    }
    for (const std::string& raw : Arrived(2)) {
        EXPECT_EQ(Shown(raw), W("Schöne Grüße aus Köln"));
        const char* sent =
            GetParam().Utf8 ? "Content-Transfer-Encoding: 8bit\r\n" : "Content-Transfer-Encoding: quoted-printable\r\n";
        EXPECT_NE(raw.find(sent), std::string::npos) << raw;
    }
}

// A forwarded multipart mail goes whole: its 8-bit part as 8bit where the
// server takes it, else quoted-printable; the parts read back as they were.
TEST_P(SmtpServers, ForwardedMultipartArrivesWithItsParts) {
    const MailItemPtr item = Mail(u"");
    item->hasAttachments = true;
    item->ContentType = u"multipart/mixed; boundary=\"fw\"";
    item->Body =
        W("Ann wrote:\r\n\r\n--fw\r\nContent-Type: text/plain; charset=UTF-8\r\n"
          "Content-Transfer-Encoding: 8bit\r\n\r\nSchöne Grüße\r\n--fw\r\n"
          "Content-Type: application/octet-stream; name=\"a.bin\"\r\nContent-Transfer-Encoding: base64\r\n"
          "\r\nAAECAw==\r\n--fw--\r\n");
    ASSERT_EQ(Send(item), u"");
    const std::vector<std::string> arrived = Arrived(1);
    ASSERT_EQ(arrived.size(), 1u);
    MailItem got;
    MailItemFill(got, arrived[0], nullptr, MailFillOptions{});
    std::vector<MimePart> parts;
    const std::optional<std::u16string> body = WideOf(got.Body);
    EXPECT_EQ(MailBodyText({body, got.ContentType, got.Encoding, got.hasAttachments}, kMailBodyDecoded, parts),
              W("Schöne Grüße"));
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(MimePartDecode(parts[1], *body), std::string("\0\1\2\3", 4));
}

// A mail larger than the SIZE the server states is refused before anything
// of it goes out, naming both sizes; the mail is marked as failed.
TEST_P(SmtpServers, MailLargerThanSizeIsRefusedUpFront) {
    if (!Strict()) GTEST_SKIP() << "Postfix states a limit of 10 MB";
    const std::uint64_t limit = std::stoull(env->Value("STRICT_SMTP_SIZE"));
    std::u16string body;
    for (std::uint64_t n = 0; n < limit / 70 + 10; ++n) body += std::u16string(68, u'a') + u"\r\n";
    const MailItemPtr item = Mail(body);
    const std::u16string error = Send(item);
    EXPECT_EQ(error.rfind(u"Mail too large for the server\nThe mail is ", 0), 0u) << StrToNarrow(error);
    EXPECT_NE(error.find(u"the server takes at most " + StrToWide(std::to_string(limit)) + u" bytes"),
              std::u16string::npos);
    EXPECT_EQ(item->mark, MailMark::SendError);
    // The next mail goes as ever over a new session.
    ASSERT_EQ(Send(Mail(u"small\r\n")), u"");
    EXPECT_EQ(Arrived(1).size(), 1u);
    EXPECT_EQ(Taken(2, ".eml"), "") << "only one mail was taken";
}

// An address whose local part is beyond ASCII goes with SMTPUTF8, as typed
// (its domain too), or is refused before anything is sent; a domain beyond
// ASCII alone goes in its IDNA ASCII form to every server.
TEST_P(SmtpServers, InternationalAddressesAreSentAsTypedOrRefusedUpFront) {
    if (!Strict()) GTEST_SKIP() << "Postfix delivers only to the test users";
    const struct {
        const char* to;
        const char* envelope;  // the recipient the server took
        const char* header;    // the To line that arrived
        const char* shown;     // the To of the mail read back
    } cases[] = {
        {"José <josé@rorur.test>", "josé@rorur.test", "To: =?ISO-8859-1?Q?Jos=E9?=\r\n <josé@rorur.test>\r\n",
         "José <josé@rorur.test>"},
        {"José <josé@例え.jp>", "josé@例え.jp", "To: =?ISO-8859-1?Q?Jos=E9?=\r\n <josé@例え.jp>\r\n",
         "José <josé@例え.jp>"},
        {"Bob <bob@例え.jp>", "bob@xn--r8jz45g.jp", "To: Bob <bob@xn--r8jz45g.jp>\r\n", "Bob <bob@xn--r8jz45g.jp>"},
    };
    int taken = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        const MailItemPtr item = Mail(u"Hello\r\n");
        item->To = W(c.to);
        const std::u16string error = Send(item);
        if (!GetParam().Utf8 && AddressLocalPartIsUtf8(W(c.envelope))) {
            EXPECT_EQ(error.rfind(W("Address not accepted by the server\n") + W(c.envelope), 0), 0u)
                << StrToNarrow(error);
            EXPECT_EQ(item->mark, MailMark::SendError);
            continue;
        }
        ASSERT_EQ(error, u"");
        ++taken;
        EXPECT_EQ(Taken(taken, ".env"), env->Address("alice") + "\n" + c.envelope + "\n");
        const std::string raw = Taken(taken, ".eml");
        EXPECT_NE(raw.find(c.header), std::string::npos) << raw;
        // Read back, the address is the one typed.
        MailItem got;
        MailItemFill(got, DotStuff(raw), nullptr, MailFillOptions{});
        EXPECT_EQ(got.To, W(c.shown));
    }
    EXPECT_EQ(Taken(taken + 1, ".eml"), "");
}

INSTANTIATE_TEST_SUITE_P(Servers, SmtpServers, testing::ValuesIn(kServers),
                         [](const testing::TestParamInfo<Server>& row) { return std::string(row.param.Name); });

}  // namespace
}  // namespace rorur::peers
