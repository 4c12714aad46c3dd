// Sessions over a real socket against a scripted server that fails on
// purpose: the connection dropped in the middle of a message or of the DATA
// phase, and a server line that never ends.
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "store/mail_list.h"

#include "net/pop3_check.h"
#include "net/pop3_session.h"
#include "net/session_driver.h"
#include "net/smtp_session.h"

namespace rorur {
namespace {

// Answers each command line by its verb; an answer of "" drops the
// connection, one starting with '!' is written and then the connection dropped.
class ScriptedServer {
public:
    // The server thread starts as the last step, once greeting_ and answers_ are set, because
    // Serve reads them without a lock. It gets its end of the socket pair by value, as fds is gone
    // when the constructor returns.
    ScriptedServer(std::string greeting, std::map<std::string, std::string> answers)
        : greeting_(std::move(greeting)), answers_(std::move(answers)) {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        client_ = fds[0];
        thread_ = std::thread([this, fd = fds[1]] { Serve(fd); });
    }
    // Waits for Serve to return, so the thread does not outlive the members it uses. Serve returns
    // after a scripted drop, or when the client's end is closed and read gives 0.
    ~ScriptedServer() {
        if (thread_.joinable()) thread_.join();
    }
    std::unique_ptr<SocketConnection> Connection() {
        return std::make_unique<SocketConnection>(std::make_unique<TcpTransport>(client_));
    }
    std::vector<std::string> commands;

private:
    void Serve(int fd) {
        Write(fd, greeting_);
        std::string buffer;
        char chunk[4096];
        bool data = false;
        for (;;) {
            const ssize_t n = read(fd, chunk, sizeof chunk);
            if (n <= 0) break;
            buffer.append(chunk, static_cast<std::size_t>(n));
            std::size_t at;
            // One read may bring several commands or only part of one: each full line is taken
            // out, and the rest stays in buffer for the next read.
            while ((at = buffer.find("\r\n")) != std::string::npos) {
                const std::string line = buffer.substr(0, at);
                buffer.erase(0, at + 2);
                if (data) continue;  // the message itself
                commands.push_back(line);
                // For a command without a space, such as QUIT, find gives npos and substr takes
                // the whole line as the verb.
                const std::string verb = line.substr(0, line.find(' '));
                auto it = answers_.find(verb);
                // A verb outside the map still gets +OK, so a script names only the verbs whose
                // answers matter to it.
                const std::string answer = it == answers_.end() ? "+OK\r\n" : it->second;
                if (answer.empty() || answer[0] == '!') {
                    if (!answer.empty()) Write(fd, answer.substr(1));
                    close(fd);
                    return;
                }
                Write(fd, answer);
                // rfind with position 0 is a prefix test: only a 354 answer to DATA counts as the
                // start of the message.
                data = verb == "DATA" && answer.rfind("354", 0) == 0;
                if (data) {
                    // Drop while the message is still coming.
                    close(fd);
                    return;
                }
            }
        }
        close(fd);
    }
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; with SIGPIPE the whole
    // test process would end. The result is dropped, since a client that has gone away is an
    // expected end here.
    static void Write(int fd, const std::string& s) { (void)!send(fd, s.data(), s.size(), MSG_NOSIGNAL); }

    std::string greeting_;
    std::map<std::string, std::string> answers_;
    int client_ = -1;
    std::thread thread_;
};

// Runs one POP3 check to its end and returns the session's error text. The timeout bounds the wait
// for a server that says nothing, and connection is local, so it is gone before the caller
// destroys the server.
std::u16string RunPop(ScriptedServer& server, MailBox& box) {
    MailBox savebox;
    box.User = u"joe";
    box.Pass = u"pw";
    box.NoPipelining = true;
    SessionEvents events;
    PopCheckSession session(box, savebox, PopOptions{}, events);
    auto connection = server.Connection();
    SessionRunOptions options;
    options.Timeout = std::chrono::seconds(5);
    return SessionRun(session, *connection, options);
}

TEST(SessionFailure, Pop3DroppedInTheMiddleOfAMessage) {
    // The answer to TOP lacks the closing line with a single dot, so the message is still open
    // when the connection drops.
    ScriptedServer server("+OK ready\r\n", {{"STAT", "+OK 1 500\r\n"},
                                            {"UIDL", "+OK\r\n1 a\r\n.\r\n"},
                                            {"LIST", "+OK 1 500\r\n"},
                                            {"TOP", "!+OK\r\nSubject: half\r\n"},
                                            {"QUIT", ""}});
    // After the first lines of the message the server goes away.
    MailBox box;
    EXPECT_EQ(RunPop(server, box), u"Server disconnected");
    EXPECT_EQ(box.Items.size(), 0u);  // nothing half-received is listed
    EXPECT_EQ(box.LastNo, 0);
}

TEST(SessionFailure, Pop3LineWithoutEnd) {
    // 1100 * 1024 is 1,126,400 bytes, above the 1,048,576 of 1 MiB. The server needs no answers,
    // as the session has to give up on the greeting itself.
    std::string endless = "+OK " + std::string(1100 * 1024, 'x');  // more than 1 MiB, no CR LF
    ScriptedServer server(endless, {});
    MailBox box;
    EXPECT_EQ(RunPop(server, box), u"Line too long");
}

TEST(SessionFailure, SmtpDroppedDuringData) {
    ScriptedServer server("220 ready\r\n", {{"HELO", "250 ok\r\n"},
                                            {"RSET", "250 ok\r\n"},
                                            {"MAIL", "250 ok\r\n"},
                                            {"RCPT", "250 ok\r\n"},
                                            {"DATA", "354 go on\r\n"}});
    MailBoxTable table;
    const int account = MailBoxTableAdd(table);
    table[account].Name = u"A";
    table[account].MailAddress = u"a@example.com";
    auto item = std::make_shared<MailItem>();
    item->To = u"b@example.com";
    item->Subject = u"s";
    item->Body = std::u16string(200000, u'x');  // long enough to be cut off
    // The same name as the account's: it ties the mail in the outbox to that account.
    item->MailBoxName = u"A";
    item->mark = MailMark::Send;
    MailBoxAppend(table.Outbox(), item);
    SessionEvents events;
    SmtpSession session(table, account, item, SmtpEndMode::Single, SmtpOptions{}, events);
    std::u16string error;
    ASSERT_TRUE(session.Start(error));
    auto connection = server.Connection();
    error = SessionRun(session, *connection);
    // Timing decides which text comes: the client may meet the closed socket while it writes the
    // body, or only when it reads the reply.
    EXPECT_TRUE(error == u"Send error" || error == u"Server disconnected") << std::string(error.begin(), error.end());
    EXPECT_EQ(item->status, MailStatus::SendError);
    EXPECT_EQ(item->mark, MailMark::SendError);
}

}  // namespace
}  // namespace rorur
