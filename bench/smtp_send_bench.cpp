// The SMTP session alone, in the continuing mode: 200 Outbox mails over one
// connection, pipelined and one command at a time side by side, each sent
// mail recorded in "SendBox.sent" as the program records it. Against
// - a scripted sink on loopback that answers at once (offering PIPELINING):
//   the client's own rate and the round trips it waits for;
// - the test Postfix (tests/peers/servers start build/peers first), when it
//   runs: the rate a real server allows. Its queue is flushed to disk before
//   each 250; servers started in a folder on a tmpfs (/dev/shm, named by
//   RORUR_PEERS_ENV) take that wait away.
// The journal goes to $TMPDIR. Items are mails.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "text/codepage.h"

#include "store/mail_list.h"
#include "store/sent_journal.h"

#include "net/session_driver.h"
#include "net/smtp_session.h"

#include "peers/peers_env.h"

namespace rorur::bench {
namespace {

constexpr int kMails = 200;

// A server that answers every command at once: the replies to one read go
// out in one write, as a pipelining server sends them.
class SmtpSink {
public:
    SmtpSink() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~SmtpSink() { ::close(listener_); }
    std::uint16_t Port() const { return port_; }

    // Serves one connection to its QUIT; the number of messages it took.
    int ServeOne() {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return -1;
        std::string in, out = "220 sink\r\n";
        bool data = false, quit = false;
        int messages = 0;
        char buf[65536];
        while (!quit) {
            if (!out.empty() && ::send(fd, out.data(), out.size(), MSG_NOSIGNAL) < 0) break;
            out.clear();
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            in.append(buf, static_cast<std::size_t>(n));
            std::size_t start = 0, end;
            while ((end = in.find("\r\n", start)) != std::string::npos) {
                const std::string_view line(in.data() + start, end - start);
                start = end + 2;
                if (data) {
                    if (line == ".") {
                        data = false;
                        ++messages;
                        out += "250 2.0.0 queued\r\n";
                    }
                } else if (line.substr(0, 4) == "EHLO") {
                    out += "250-sink\r\n250 PIPELINING\r\n";
                } else if (line == "DATA") {
                    data = true;
                    out += "354 go ahead\r\n";
                } else if (line == "QUIT") {
                    out += "221 bye\r\n";
                    quit = true;
                } else {
                    out += "250 ok\r\n";
                }
            }
            in.erase(0, start);
        }
        if (!out.empty()) (void)!::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
        ::close(fd);
        return messages;
    }

private:
    int listener_ = -1;
    std::uint16_t port_ = 0;
};

// Records each sent mail as the program does: room made before the message
// goes, one write at once, flushed to disk once the commands answering the
// same reply are out.
class JournalEvents : public SessionEvents {
public:
    explicit JournalEvents(std::filesystem::path journal) : journal_(std::move(journal)) {}
    bool MailSending(const MailItem& item, std::u16string& /*error*/) override {
        return writer_.Flush() && writer_.Reserve(journal_, item);
    }
    bool MailSent(const MailItem& item, std::u16string& /*error*/) override { return writer_.Append(journal_, item); }
    void CommandsSent() override { (void)writer_.Flush(); }

private:
    std::filesystem::path journal_;
    SentJournalWriter writer_;
};

// An account with kMails short mails marked for sending.
struct SendSetUp {
    MailBoxTable table;
    int account = 0;
    MailItemPtr first;

    SendSetUp(const std::string& from, const std::string& to, int noPipelining) {
        account = MailBoxTableAdd(table);
        MailBox& box = table[account];
        box.Name = u"Bench";
        box.MailAddress = StrToWide(from);
        box.NoPipelining = noPipelining;
        for (int n = 1; n <= kMails; ++n) {
            auto mail = std::make_shared<MailItem>();
            mail->To = StrToWide(to);
            mail->Subject = StrToWide("bench " + std::to_string(n));
            mail->Body = u"A short message for the send run.\r\n";
            mail->MailBoxName = u"Bench";
            mail->mark = MailMark::Send;
            MailBoxAppend(table.Outbox(), mail);
            if (!first) first = mail;
        }
    }
    int Sent() {
        int sent = 0;
        const MailBox& outbox = table.Outbox();
        for (std::size_t i = 0; i < outbox.Items.size(); ++i) sent += outbox.Items[i]->status == MailStatus::Sent;
        return sent;
    }
};

// One session of kMails mails; false (with the reason given) when it failed.
bool SendAll(benchmark::State& state, const std::string& host, std::uint16_t port, const std::string& from,
             const std::string& to, int noPipelining) {
    state.PauseTiming();
    SendSetUp setUp(from, to, noPipelining);
    const auto journal = std::filesystem::temp_directory_path() / "rorur-smtp-bench.sent";
    std::filesystem::remove(journal);
    JournalEvents events(journal);
    SmtpOptions options;
    options.greetWithEhlo = true;
    SmtpSession session(setUp.table, setUp.account, setUp.first, SmtpEndMode::Continue, options, events);
    std::u16string error;
    state.ResumeTiming();
    if (session.Start(error)) error = SessionRunTo(session, StrToWide(host), port);
    state.PauseTiming();
    std::filesystem::remove(journal);
    const bool ok = error.empty() && setUp.Sent() == kMails;
    if (!ok) state.SkipWithError(("the send failed: " + StrToNarrow(error)).c_str());
    state.ResumeTiming();
    return ok;
}

void BM_SmtpSendToSink(benchmark::State& state, int noPipelining) {
    SmtpSink sink;
    if (sink.Port() == 0) {
        state.SkipWithError("no loopback listener");
        return;
    }
    for (auto _ : state) {
        std::thread server([&sink] { sink.ServeOne(); });
        const bool ok = SendAll(state, "127.0.0.1", sink.Port(), "alice@rorur.test", "bob@rorur.test", noPipelining);
        server.join();
        if (!ok) return;
    }
    state.SetItemsProcessed(state.iterations() * kMails);
}
BENCHMARK_CAPTURE(BM_SmtpSendToSink, pipelined, 0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK_CAPTURE(BM_SmtpSendToSink, one_at_a_time, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void BM_SmtpSendToPostfix(benchmark::State& state, int noPipelining) {
    const peers::PeersEnv* env = peers::PeersEnv::Get();
    if (!env) {
        state.SkipWithError("test mail servers not started (tests/peers/servers start)");
        return;
    }
    for (auto _ : state) {
        if (!SendAll(state, env->Host(), env->Port("SMTP_NOTLS_PORT"), env->Address("alice"), env->Address("bob"),
                     noPipelining))
            return;
    }
    state.SetItemsProcessed(state.iterations() * kMails);
    peers::ClearMailbox("bob");
}
BENCHMARK_CAPTURE(BM_SmtpSendToPostfix, pipelined, 0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(BM_SmtpSendToPostfix, one_at_a_time, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
}  // namespace rorur::bench

BENCHMARK_MAIN();
