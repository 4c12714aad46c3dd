// The batch program with TLS accounts end to end: STLS for the check, SMTPS
// for the send, and a send to a server without STARTTLS refused before AUTH.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "text/utf8.h"

#include "store/mail_list.h"
#include "store/mailbox_file.h"

#include "core/settings_io.h"

#include "peers/peer_test_util.h"
#include "peers/peers_env.h"
#include "peers/scoped_cert_file.h"

namespace rorur::peers {
namespace {

class TlsBatchPeer : public testing::Test {
protected:
    // TearDown runs even when this method skips, so dir stays empty until the skips are behind it.
    void SetUp() override {
        RORUR_REQUIRE_PEERS();
#ifndef RORUR_PROGRAM
        GTEST_SKIP() << "built without the desktop program";
#endif
        env = PeersEnv::Get();
        trust.emplace(env->Value("CA_FILE"));
        // The process id keeps test processes that run side by side apart. Tests within one
        // process share the name, so the folder is emptied first; otherwise a log or stderr.txt
        // from the previous test could satisfy the searches below.
        dir = std::filesystem::temp_directory_path() / ("rorur-tls-batch-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        // After a failure the folder stays, with the program's output and log in it.
        if (!HasFailure() && !dir.empty()) std::filesystem::remove_all(dir);
    }

    // Alice with STLS for POP3 and SMTP over `smtpPortKey` with `smtpSecurity`.
    void WriteProfile(const char* smtpPortKey, int smtpSecurity) {
        Settings settings;
        // The tests read the dialogue with the server from Zavo.log, so replies have to be logged.
        settings.logServerReplies = true;
        settings.dialAtCheck = false;
        MailBoxTable table;
        MailBox& box = table[MailBoxTableAdd(table)];
        box.Name = u"Alice";
        box.Server = u"localhost";
        box.Port = env->Port("POP3_PORT");
        // POP3 uses STLS in each test; only the SMTP side varies with the arguments.
        box.PopSecurity = SECURITY_STARTTLS;
        box.User = u"alice";
        box.Pass = W(env->Password("alice"));
        box.SmtpServer = u"localhost";
        box.SmtpPort = env->Port(smtpPortKey);
        box.SmtpSecurity = smtpSecurity;
        box.MailAddress = W(env->Address("alice"));
        box.SmtpAuth = true;
        // ASSERT_TRUE returns from the function it stands in, which is why this helper is void.
        ASSERT_TRUE(SettingsSave(dir, settings, table, {}, false));
    }
    void QueueMail() {
        ASSERT_TRUE(QueueMailFromAlice(dir, W(env->Address("bob")), u"sent over TLS", u"Hello Bob.\r\n"));
    }
    int RunBatch(const std::string& action) { return RunBatchProgram(dir, action); }

    const PeersEnv* env = nullptr;
    std::optional<ScopedCertFile> trust;
    std::filesystem::path dir;
};

TEST_F(TlsBatchPeer, CheckOverStlsAndSendOverSmtps) {
    ClearMailbox("alice");
    ClearMailbox("bob");
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(DeliverMessage("alice", MakeMessage("tls " + std::to_string(i), "x")));
    WriteProfile("SMTPS_PORT", SECURITY_TLS);
    ASSERT_EQ(RunBatch("check"), 0) << ReadFile(dir / "stderr.txt");
    EXPECT_NE(ReadFile(dir / "stdout.txt").find("Alice: 3 listed"), std::string::npos) << ReadFile(dir / "stdout.txt");
    const std::string log = ReadFile(dir / "Zavo.log");
    // The positions of these texts in the log stand for the order of events: STLS, then the
    // handshake, then the password.
    const std::size_t stls = log.find("STLS");
    const std::size_t pass = log.find("PASS ****");
    ASSERT_NE(stls, std::string::npos) << log;
    ASSERT_NE(pass, std::string::npos) << log;
    // If "Starting TLS..." were missing, find would give npos, the largest size_t. This comparison
    // would then pass, but the next one would fail, so the pair also proves that the line is
    // there.
    EXPECT_LT(stls, log.find("Starting TLS..."));
    EXPECT_LT(log.find("Starting TLS..."), pass);

    QueueMail();
    ASSERT_EQ(RunBatch("send"), 0) << ReadFile(dir / "stderr.txt");
    // Delivery can lag behind the program's exit, so the test waits before it indexes the first
    // message.
    ASSERT_TRUE(WaitForMessages("bob", 1));
    EXPECT_NE(MailboxMessages("bob")[0].find("Subject: sent over TLS"), std::string::npos);
}

TEST_F(TlsBatchPeer, SendToAServerWithoutStartTlsIsRefusedBeforeAuth) {
    WriteProfile("SMTP_NOTLS_PORT", SECURITY_STARTTLS);
    QueueMail();
    EXPECT_NE(RunBatch("send"), 0);
    EXPECT_NE(ReadFile(dir / "stderr.txt").find("Server does not offer STARTTLS"), std::string::npos)
        << ReadFile(dir / "stderr.txt");
    // The server's EHLO lines name its AUTH mechanisms; no AUTH command went out.
    EXPECT_EQ(ReadFile(dir / "Zavo.log").find("\r\nAUTH"), std::string::npos) << ReadFile(dir / "Zavo.log");
    // The refused mail must still be in the send box on disk, marked as failed, not dropped or
    // left as waiting.
    MailBox outbox;
    ASSERT_TRUE(MailBoxLoad(dir / "SendBox.dat", outbox));
    ASSERT_EQ(outbox.Items.size(), 1u);
    EXPECT_EQ(outbox.Items[0]->status, MailStatus::SendError);
}

TEST_F(TlsBatchPeer, UntrustedCertificateEndsTheCheckWithItsFingerprint) {
    // The authority from SetUp is given up first, so that the missing file named next is the one
    // in force during the run.
    trust.reset();
    ScopedCertFile nothing(env->Value("PEERS_DIR") + "/no-such-authority.pem");
    // The check talks to POP3 only, so the refusal comes from the certificate shown after STLS;
    // the SMTP values play no part.
    WriteProfile("SMTPS_PORT", SECURITY_TLS);
    EXPECT_NE(RunBatch("check"), 0);
    const std::string errors = ReadFile(dir / "stderr.txt");
    EXPECT_NE(errors.find("Server certificate not trusted: it is issued by an unknown authority"), std::string::npos)
        << errors;
    EXPECT_NE(errors.find("SHA-256 fingerprint: "), std::string::npos) << errors;
    // Not even a masked PASS line may appear, since the session has to end at the certificate.
    EXPECT_EQ(ReadFile(dir / "Zavo.log").find("PASS"), std::string::npos);
}

}  // namespace
}  // namespace rorur::peers
