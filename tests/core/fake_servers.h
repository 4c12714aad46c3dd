// Scripted POP3 and SMTP servers on one end of a socket pair, and a host whose
// timers the test fires, for driving the cycle without a network.
#pragma once

#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "net/transport.h"

#include "core/cycle.h"

namespace rorur::testing_support {

// One mailbox on the fake server: messages numbered from 1.
struct FakeMailbox {
    // Message text without the closing dot line; the server adds that when it sends one. Message n
    // is messages[n - 1].
    std::vector<std::string> messages;
    bool refuseTop = false;
    bool refuseUidl = false;
    bool refuseDele = false;
    // Given without its line end, which Answer adds. While it is empty the reply is the true count
    // with a fixed size of 1000.
    std::string statReply;              // POP3: the reply to STAT when not the true count
    // Only the greeting is held back; commands that arrive are still answered.
    bool silent = false;                // sends no greeting (for time-outs)
    std::string passReply;              // POP3: the reply to PASS when not "+OK"
    bool smtp = false;                  // speaks SMTP instead
    bool pipelining = false;            // SMTP: EHLO offers PIPELINING
    std::vector<std::string> received;  // SMTP: the DATA of each message
    // SMTP: called with the DATA of a message before the server accepts it.
    std::function<void(const std::string&)> delivered;
    // POP3: the unique id of each message (empty: "uid" and its number), and
    // a server that removes the deleted messages at QUIT, as a real one does,
    // calling `committed` first.
    std::vector<std::string> uids;
    // When false, QUIT leaves messages as they were and the numbers stay in the server's deleted
    // set.
    bool commitAtQuit = false;
    std::function<void()> committed;
};

// Nothing here runs by itself: the client writes, the test calls Serve, and the replies then wait
// in the socket for the client to read. The mailbox is held by reference, so it must outlive the
// server, and a flag changed between two commands takes effect on the next one.
class FakePop3Server {
public:
    explicit FakePop3Server(FakeMailbox& box) : box_(box) {}
    ~FakePop3Server() {
        if (fd_ >= 0) ::close(fd_);
    }
    // The client's end of a new connection.
    std::unique_ptr<SocketConnection> Accept() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return nullptr;
        // A new connection replaces the old one. The commands and deleted members are not reset
        // here, so they carry over from one connection to the next.
        if (fd_ >= 0) ::close(fd_);
        fd_ = fds[1];
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
        // Half a command or an unfinished DATA from the previous connection must not colour how
        // the first line of this one is read.
        buffer_.clear();
        data_ = false;
        // The greeting is already in the socket before the client gets its end, so no Serve call
        // is needed for it.
        if (!box_.silent) Write(box_.smtp ? "220 fake greetWithEhlo\r\n" : "+OK ready <1.2@fake>\r\n");
        return std::make_unique<SocketConnection>(std::make_unique<TcpTransport>(fds[0]));
    }
    // Answers every complete command the client has sent; false when nothing came.
    bool Serve() {
        if (fd_ < 0) return false;
        char buf[4096];
        bool any = false;
        for (;;) {
            // The socket is non-blocking, so an idle client gives -1 and a closed one gives 0;
            // both end the loop rather than hang the test.
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            buffer_.append(buf, static_cast<std::size_t>(n));
            any = true;
        }
        std::size_t at;
        // Pipelined commands are answered in order, and an incomplete line waits for the next
        // call: "STAT\r\nLI" answers STAT and keeps "LI".
        while ((at = buffer_.find("\r\n")) != std::string::npos) {
            const std::string line = buffer_.substr(0, at);
            buffer_.erase(0, at + 2);
            // Checked for each line, not once per call, because DATA and the start of the message
            // can arrive in the same read. Message lines never reach commands.
            if (data_) {
                if (line == ".") {
                    data_ = false;
                    box_.received.push_back(message_);
                    // Runs after the message is in received but before the 250, so the callback
                    // sees the state in which the client does not yet know the message was taken.
                    if (box_.delivered) box_.delivered(message_);
                    message_.clear();
                    Write("250 queued\r\n");
                } else {
                    message_ += line + "\r\n";
                }
                continue;
            }
            commands.push_back(line);
            if (box_.smtp) AnswerSmtp(line);
            else Answer(line);
        }
        return any;
    }
    // Sends raw bytes, as a server that drips or misbehaves would.
    void Push(const std::string& bytes) { Write(bytes); }
    std::vector<std::string> commands;
    // Numbers taken by DELE. UIDL leaves them out; STAT, LIST, TOP and RETR still go by the whole
    // mailbox.
    std::set<int> deleted;

private:
    // MSG_NOSIGNAL turns a write to a client that has hung up into an ignored error; without it
    // SIGPIPE would end the test process.
    void Write(const std::string& s) { (void)!::send(fd_, s.data(), s.size(), MSG_NOSIGNAL); }
    void Answer(const std::string& line) {
        const std::string verb = line.substr(0, line.find(' '));
        // The first argument as a number: "TOP 3 0" gives 3, a bare "UIDL" gives 0, and so does
        // text such as a user name.
        const int n = line.size() > verb.size() ? std::atoi(line.c_str() + verb.size() + 1) : 0;
        const int count = static_cast<int>(box_.messages.size());
        if (verb == "RSET") deleted.clear();
        // Must come before the next branch, which would answer PASS with +OK.
        if (verb == "PASS" && !box_.passReply.empty()) {
            Write(box_.passReply + "\r\n");
        } else if (verb == "USER" || verb == "PASS" || verb == "RSET" || verb == "NOOP") {
            Write("+OK\r\n");
        } else if (verb == "STAT") {
            Write(box_.statReply.empty() ? "+OK " + std::to_string(count) + " 1000\r\n" : box_.statReply + "\r\n");
        } else if (verb == "UIDL" && box_.refuseUidl) {
            // Tested ahead of the other UIDL branches, so it refuses both the full list and a
            // single number.
            Write("-ERR unknown\r\n");
        } else if (verb == "LIST") {
            Write(n >= 1 && n <= count
                      ? "+OK " + std::to_string(n) + " " + std::to_string(box_.messages[n - 1].size()) + "\r\n"
                      : "-ERR no such message\r\n");
        } else if (verb == "UIDL" && n > 0) {
            Write(n <= count && !deleted.count(n) ? "+OK " + std::to_string(n) + " " + Uid(n) + "\r\n"
                                                  : "-ERR no such message\r\n");
        } else if (verb == "UIDL") {
            Write("+OK\r\n");
            for (int i = 1; i <= count; ++i)
                if (!deleted.count(i)) Write(std::to_string(i) + " " + Uid(i) + "\r\n");
            Write(".\r\n");
        } else if ((verb == "TOP" && !box_.refuseTop) || verb == "RETR") {
            // TOP ignores its line count and sends the whole message, as RETR does. With refuseTop
            // set, TOP falls through to the unknown-command reply while RETR keeps working.
            if (n < 1 || n > count) {
                Write("-ERR no such message\r\n");
                return;
            }
            Write("+OK\r\n" + box_.messages[n - 1] + "\r\n.\r\n");
        } else if (verb == "DELE") {
            Write(box_.refuseDele ? "-ERR refused\r\n" : "+OK\r\n");
            if (!box_.refuseDele) deleted.insert(n);
        } else if (verb == "QUIT") {
            // The mailbox changes before the reply goes out, so a client that has read "+OK bye"
            // finds the deletions done.
            if (box_.commitAtQuit) Commit();
            Write("+OK bye\r\n");
            ::shutdown(fd_, SHUT_WR);
        } else {
            Write("-ERR unknown\r\n");
        }
    }
    std::string Uid(int n) const {
        // uids may be shorter than messages. A made-up id follows the number, not the message:
        // once message 1 is removed, the former "uid2" is listed as "uid1". Fill uids where ids
        // must stay with their messages.
        return n <= static_cast<int>(box_.uids.size()) ? box_.uids[static_cast<std::size_t>(n - 1)]
                                                       : "uid" + std::to_string(n);
    }
    void Commit() {
        // Highest number first, so that an erase does not shift those still to come: for {1, 3},
        // index 2 goes and then index 0.
        for (auto it = deleted.rbegin(); it != deleted.rend(); ++it) {
            const auto at = static_cast<std::size_t>(*it - 1);
            // A number outside the mailbox is skipped; 0 wraps to a huge index and fails this test
            // too.
            if (at < box_.messages.size()) box_.messages.erase(box_.messages.begin() + static_cast<long>(at));
            if (at < box_.uids.size()) box_.uids.erase(box_.uids.begin() + static_cast<long>(at));
        }
        deleted.clear();
        // The callback sees the mailbox already shortened, with the QUIT reply still unsent.
        if (box_.committed) box_.committed();
    }

    void AnswerSmtp(const std::string& line) {
        const std::string verb = line.substr(0, line.find(' '));
        if (verb == "EHLO") {
            Write(box_.pipelining ? "250-fake\r\n250-PIPELINING\r\n250 AUTH PLAIN LOGIN\r\n"
                                  : "250-fake\r\n250 AUTH PLAIN LOGIN\r\n");
        } else if (verb == "HELO" || verb == "RSET" || verb == "MAIL") {
            Write("250 ok\r\n");
        } else if (verb == "AUTH") {
            // Accepts whatever credentials follow, in one step and without a 334 challenge.
            Write("235 ok\r\n");
        } else if (verb == "RCPT") {
            // A test picks the refused recipients by putting "reject" anywhere in the address.
            Write(line.find("reject") != std::string::npos ? "550 no such user\r\n" : "250 ok\r\n");
        } else if (verb == "DATA") {
            // From the next line on, Serve collects text instead of calling this method, until a
            // lone dot.
            data_ = true;
            Write("354 go on\r\n");
        } else if (verb == "QUIT") {
            Write("221 bye\r\n");
            ::shutdown(fd_, SHUT_WR);
        } else {
            Write("502 unknown\r\n");
        }
    }

    FakeMailbox& box_;
    int fd_ = -1;
    std::string buffer_;
    bool data_ = false;
    std::string message_;
};

// A host that records what the cycle asks for; the test fires the timers.
class FakeHost : public TimerHost, public DialogHost, public StatusHost, public NoticeHost, public ListHost {
public:
    // One object plays all five roles, so every request ends up in the fields below.
    Host Jobs() { return {*this, *this, *this, *this, *this}; }
    // No clock runs: the map holds the timers now started with their intervals, and starting one
    // again replaces its interval.
    void StartTimer(TimerId id, int intervalMs) override { timers[id] = intervalMs; }
    void StopTimer(TimerId id) override { timers.erase(id); }
    void WatchSocket(int fd) override { watched = fd; }
    void UnwatchSocket() override { watched = -1; }
    void MessageBox(std::u16string_view text, std::u16string_view caption, BoxIcon) override {
        boxes.push_back(std::u16string(caption) + u": " + std::u16string(text));
    }
    bool AskYesNo(std::u16string_view text, std::u16string_view caption, BoxIcon) override {
        questions.push_back(std::u16string(caption) + u": " + std::u16string(text));
        return answerYes;
    }
    std::optional<PasswordAnswer> AskPassword(std::u16string_view caption) override {
        passwordTitles.push_back(std::u16string(caption));
        return typedPassword;
    }
    void SetStatus(StatusPart part, std::u16string_view text) override { status[part] = std::u16string(text); }
    void SetTitle(std::u16string_view t) override { title = std::u16string(t); }
    void SetAccountEntry(int index, std::u16string_view text) override { entries[index] = std::u16string(text); }
    void ShowMailBox(int index) override { shownBox = index; }
    void Beep() override { ++beeps; }
    // The request is recorded even when soundPlays makes it fail.
    bool PlaySound(SoundEvent event, std::u16string_view file) override {
        sounds.push_back({event, std::u16string(file)});
        return soundPlays;
    }
    void NotifyDesktop(const NewMailNotice& notice) override { notices.push_back(notice); }
    void ShowNewMailBox(int first) override { newMailBoxFor = first; }
    bool WindowInFront() override { return inFront; }
    bool WindowVisible() override { return inFront; }
    void ResortList(const ListResort& resort) override { resorts.push_back(resort); }

    std::map<int, int> timers;
    // -1 while no socket is watched.
    int watched = -1;
    std::vector<std::u16string> boxes, questions, passwordTitles;
    bool answerYes = true;
    // Empty until the test sets it, and AskPassword then returns no answer.
    std::optional<PasswordAnswer> typedPassword;
    // Only the latest text for each part or index is kept, unlike the vectors, which keep every
    // call in order.
    std::map<int, std::u16string> status, entries;
    std::u16string title;
    int shownBox = -1, beeps = 0, newMailBoxFor = -1;
    bool inFront = true;
    std::vector<ListResort> resorts;
    std::vector<std::pair<SoundEvent, std::u16string>> sounds;
    bool soundPlays = false;  // false: every sound fails, the cycle beeps
    std::vector<NewMailNotice> notices;
};

}  // namespace rorur::testing_support
