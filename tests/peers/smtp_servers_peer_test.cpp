// Sending over every SMTP server of the tests: Postfix, and the strict server
// on aiosmtpd that refuses what lenient servers let through (lines over 998
// characters, 8-bit data without 8BITMIME).
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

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
};

const Server kServers[] = {{"postfix", "SMTP_NOTLS_PORT"}, {"strict", "STRICT_SMTP_PORT"}};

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
        a.SmtpAuth = 1;
        a.SmtpAuthType = SMTP_AUTH_TYPE_LOGIN;
    }
    void TearDown() override { CodePage::SetLocal(oldCodePage_); }

    bool Strict() const { return std::string(GetParam().Name) == "strict"; }
    void Clear() {
        if (!Strict()) {
            ClearMailbox("bob");
            return;
        }
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(env->Value("STRICT_MAIL_DIR"), ec)) fs::remove(entry.path());
    }
    // The messages the server took, oldest first, as a POP3 server would give
    // them: CR LF line ends, leading dots doubled.
    std::vector<std::string> Arrived(std::size_t count) {
        std::vector<std::string> out;
        if (!Strict()) {
            if (!WaitForMessages("bob", count)) return out;
            for (const std::string& m : MailboxMessages("bob")) out.push_back(DotStuff(WithCrLf(m)));
            return out;
        }
        for (int n = 1; n <= static_cast<int>(count); ++n) {
            std::ifstream in(fs::path(env->Value("STRICT_MAIL_DIR")) / (std::to_string(n) + ".eml"), std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            out.push_back(DotStuff(s.str()));
        }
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
        item->Mark = MAIL_MARK_SEND;
        MailBoxAppend(table.Outbox(), item);
        return item;
    }
    std::u16string Send(const MailItemPtr& item) {
        SmtpSession session(table, account, item, SMTP_END_SINGLE, options, events);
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
        std::u16string text =
            MailBodyText({got.Body, got.ContentType, got.Encoding, got.Multipart == 1}, kMailBodyDecoded, parts);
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

TEST_P(SmtpServers, LoginAndPlainSendAndTheMailArrives) {
    for (int type : {SMTP_AUTH_TYPE_LOGIN, SMTP_AUTH_TYPE_PLAIN}) {
        table[account].SmtpAuthType = type;
        // Outbox bodies keep their leading dots doubled.
        const MailItemPtr item = Mail(W("Schöne Grüße\r\n..\r\nEnde\r\n"));
        ASSERT_EQ(Send(item), u"") << "SmtpAuthType " << type;
        EXPECT_EQ(item->Status, MAIL_SENT);
    }
    const std::vector<std::string> arrived = Arrived(2);
    ASSERT_EQ(arrived.size(), 2u);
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
    EXPECT_EQ(item->Status, MAIL_SEND_ERROR);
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

INSTANTIATE_TEST_SUITE_P(Servers, SmtpServers, testing::ValuesIn(kServers),
                         [](const testing::TestParamInfo<Server>& row) { return std::string(row.param.Name); });

}  // namespace
}  // namespace rorur::peers
