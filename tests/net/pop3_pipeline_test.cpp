// POP3 pipelining against a model server: the same check or update run with
// commands one at a time and pipelined must leave the same list, the same
// numbers and the same server state, whatever the server refuses or when it
// goes away; and the window is really sent ahead, never beyond its bounds.
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "text/codepage.h"
#include "text/strings.h"

#include "store/mail_list.h"

#include "net/pop3_check.h"
#include "net/pop3_lines.h"
#include "net/pop3_session.h"
#include "net/pop3_update.h"
#include "net/session_script.h"

namespace rorur::test {
namespace {

// Runs check and update sessions against an in-memory POP3 server and compares what each run
// leaves behind. Drive carries the exchange: it feeds reply lines to a session, gathers what the
// session sends meanwhile and hands that to the model as one read, whose answers become the next
// replies. RunScenario prepares a mailbox, first listing known mail with an unpipelined check
// where the scenario needs it, then runs the session under test and collects a RunResult. The
// parameterised test does this twice on fresh state and compares the results. The tests after it
// state which commands share a read and what Stop does inside the window.
std::string Message(int id) {
    std::string text = "Message-Id: <p" + std::to_string(id) + "@example.org>\r\nSubject: Mail " + std::to_string(id) +
                       "\r\nFrom: ann@example.org\r\n\r\n";
    // The third body line is stored as ".body line", so the model has to send it as "..body line".
    // Each line ends in CRLF, which the line search in ModelPop3::Lines relies on.
    for (int line = 1; line <= 5; ++line) text += (line == 3 ? "." : "") + std::string("body line\r\n");
    return text;
}

// A POP3 server in memory: answers each command as Dovecot would.
struct ModelPop3 {
    std::vector<std::string> messages;
    bool capa = true;
    bool pipelining = true;
    bool uidl = true;
    std::set<int> refuseTopOf;  // TOP of these numbers is refused (0: every TOP)
    bool refuseDele = false;
    // Compared with the whole command text, such as "LIST 7", not with the verb alone. The empty
    // default matches no POP3 command, so by default nothing drops.
    std::string dropAt;  // the connection drops when this command arrives
    // DELE puts a number into marked; QUIT copies marked into deleted. A session cut off before
    // its QUIT therefore leaves deleted empty, as a real server would keep its mail.
    std::set<int> marked, deleted;
    std::vector<std::vector<std::string>> reads;  // the commands that arrived together

    // Message numbers start at 1, so number n is messages[n - 1] and, until a scenario edits the
    // vector, carries the Message-Id p<n>.
    explicit ModelPop3(int count) {
        for (int i = 1; i <= count; ++i) messages.push_back(Message(i));
    }
    int Count() const { return static_cast<int>(messages.size()); }
    // Builds the reply to RETR and TOP. A negative bodyLines sends the whole message; 0 sends the
    // header and its blank line. Lines(1, 2) gives the status line, three header lines, the blank
    // line, two body lines and the closing dot.
    std::string Lines(int no, int bodyLines) const {
        std::string out = "+OK\r\n";
        const std::string& text = messages[static_cast<std::size_t>(no - 1)];
        const std::size_t bodyAt = text.find("\r\n\r\n") + 4;
        std::size_t pos = 0;
        int body = 0;
        while (pos < text.size()) {
            // Needs text whose last line ends in CRLF: without it find returns npos, the addition
            // wraps to 1 and the loop would start over instead of ending.
            const std::size_t end = text.find("\r\n", pos) + 2;
            // The order of the tests matters: body is counted up only once pos is past the header
            // and a limit is set, so header lines do not use up the lines asked for.
            if (pos >= bodyAt && bodyLines >= 0 && body++ >= bodyLines) break;
            // A line that starts with a dot gets a second one, so that it cannot be taken for the
            // lone dot that ends a multi-line reply.
            if (text[pos] == '.') out += '.';
            out += text.substr(pos, end - pos);
            pos = end;
        }
        return out + ".\r\n";
    }
    std::string Answer(const std::string& command) {
        const std::string verb = command.substr(0, command.find(' '));
        const int n = std::atoi(PopWord(command, 1).data());
        // A marked message counts as gone for the rest of the session: a second DELE or a RETR of
        // the same number is refused until RSET clears the marks.
        const bool exists = n >= 1 && n <= Count() && !marked.count(n);
        if (verb == "CAPA") {
            if (!capa) return "-ERR Unknown command\r\n";
            return std::string("+OK\r\nTOP\r\nUIDL\r\nUSER\r\n") + (pipelining ? "PIPELINING\r\n" : "") + ".\r\n";
        }
        if (verb == "USER" || verb == "PASS" || verb == "NOOP") return "+OK\r\n";
        if (verb == "STAT") return "+OK " + std::to_string(Count()) + " 9999\r\n";
        if (verb == "RSET") {
            marked.clear();
            return "+OK\r\n";
        }
        if (verb == "QUIT") {
            // Deletions take effect here and nowhere else, so the set a test compares holds what
            // the session committed, not what it merely marked.
            deleted.insert(marked.begin(), marked.end());
            return "+OK Logging out.\r\n";
        }
        // Stands before the two UIDL branches so that one flag refuses both the whole list and the
        // question about a single number.
        if (verb == "UIDL" && !uidl) return "-ERR Unknown command\r\n";
        if (verb == "UIDL" && command == "UIDL") {
            std::string out = "+OK\r\n";
            for (int i = 1; i <= Count(); ++i) {
                if (!marked.count(i)) out += std::to_string(i) + " uid" + std::to_string(i) + "\r\n";
            }
            return out + ".\r\n";
        }
        // The commands handled above need no message number. From here on one is required, and a
        // number out of range or already marked is answered with a refusal before the verb is
        // looked at.
        if (!exists) return "-ERR There's no message " + std::to_string(n) + ".\r\n";
        const std::string size = std::to_string(messages[static_cast<std::size_t>(n - 1)].size());
        if (verb == "UIDL") return "+OK " + std::to_string(n) + " uid" + std::to_string(n) + "\r\n";
        if (verb == "LIST") return "+OK " + std::to_string(n) + " " + size + "\r\n";
        if (verb == "RETR") return Lines(n, -1);
        if (verb == "TOP") {
            if (refuseTopOf.count(0) || refuseTopOf.count(n)) return "-ERR TOP not supported\r\n";
            return Lines(n, std::atoi(PopWord(command, 2).data()));
        }
        if (verb == "DELE") {
            if (refuseDele) return "-ERR Deleting failed\r\n";
            marked.insert(n);
            return "+OK Marked to be deleted.\r\n";
        }
        return "-ERR Unknown command\r\n";
    }
};

// After a connection drop, error holds the text Drive sets itself, while result still holds what
// the last Step returned. The two maxima are sampled after each Step, so they include what that
// step has just sent.
struct Outcome {
    StepResult result = StepResult::Continue;
    std::u16string error;
    std::size_t maxInFlight = 0;       // commands sent ahead, at most
    std::size_t maxBytesInFlight = 0;  // their bytes, at most
};

// Feeds the server's replies one line at a time; every command the session
// sends meanwhile arrives at the server together, as one read.
Outcome Drive(PopSession& session, ModelPop3& server) {
    // Everything sent between two rounds piles up here. Its content at the end of a round is what
    // the model receives as one read.
    std::string out;
    session.SetSender([&out](const SessionCommand& c) {
        out += c.bytes;
        return true;
    });
    Outcome outcome;
    std::string replies = "+OK Dovecot ready. <1.2@model>\r\n";
    bool dropped = false;
    // The bound turns an exchange that would go on for ever into a failed expectation after the
    // loop instead of a hanging test.
    for (int round = 0; round < 100000; ++round) {
        // Step gets a view into replies. That is sound because the sender appends to out, so
        // replies does not change while its lines are being walked.
        for (std::size_t pos = 0, at; (at = replies.find("\r\n", pos)) != std::string::npos; pos = at + 2) {
            outcome.result = session.Step(std::string_view(replies).substr(pos, at - pos), outcome.error, true);
            outcome.maxInFlight = std::max(outcome.maxInFlight, session.CommandsInFlight());
            outcome.maxBytesInFlight = std::max(outcome.maxBytesInFlight, session.BytesInFlight());
            // Returning at once means that commands sent in the stopping step, such as a closing
            // QUIT, do not reach the model and are not counted in reads.
            if (outcome.result == StepResult::Stop) return outcome;
        }
        replies.clear();
        // Looked at only after the replies have been fed: answers the model gave before the drop
        // still reach the session, as bytes already sent would.
        if (dropped) {
            session.Abort();
            outcome.error = u"Server disconnected";
            return outcome;
        }
        if (out.empty()) break;
        std::vector<std::string>& read = server.reads.emplace_back();
        for (std::size_t pos = 0, at; (at = out.find("\r\n", pos)) != std::string::npos; pos = at + 2) {
            read.push_back(out.substr(pos, at - pos));
        }
        out.clear();
        for (const std::string& command : read) {
            // The command that triggers the drop gets no answer, and neither do those behind it in
            // the same read. With "LIST 7", the commands for messages 1 to 6 have been answered by
            // then in either mode.
            if (command == server.dropAt) {
                dropped = true;
                break;
            }
            replies += server.Answer(command);
        }
    }
    EXPECT_TRUE(session.Finished()) << "the session waits for nothing";
    return outcome;
}

// Everything of the list that a user or the next session sees.
std::string Snapshot(const MailBox& box) {
    // Absent optional values are printed as "-", so a missing unique id differs from an empty one.
    // The body enters by its length in wide characters, or 0 where there is none.
    std::string s = "LastNo=" + std::to_string(box.LastNo) + " LastMessageId=" + box.LastMessageId.value_or("-") +
                    " MailCnt=" + std::to_string(box.MailCnt) + "\n";
    for (std::size_t i = 0; i < box.Items.size(); ++i) {
        const MailItem* item = box.Items[i].get();
        if (!item) continue;
        s += std::to_string(item->serverNumber) + " " + Narrow(item->MessageId.value_or(u"-")) + " " +
             Narrow(item->UIDL.value_or(u"-")) + " " + Narrow(item->Subject.value_or(u"-")) +
             " size=" + Narrow(item->Size.value_or(u"-")) + " download=" + std::to_string(item->complete) +
             " mark=" + std::to_string(static_cast<int>(item->mark)) + " new=" + std::to_string(item->isNew) +
             " body=" + std::to_string(item->Body ? item->Body->Wide().size() : 0) + "\n";
    }
    return s;
}

struct Scenario {
    const char* name;
    int messages = 5;
    int knownBefore = 0;  // messages listed by an earlier check
    std::function<void(ModelPop3&)> server;
    std::function<void(MailBox&)> marks;  // not empty: an update after the first check
    std::function<void(PopOptions&)> options;
    bool sameShown = true;  // the pipelined run shows no commands sent in vain
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Scenario.
void PrintTo(const Scenario& c, std::ostream* os) { *os << c.name; }

using ServerSetup = std::function<void(ModelPop3&)>;

// Arguments follow the order in which scenarios need them. Pass sameShown as false where the
// pipelined run may send commands whose answers it then cannot use, such as a TOP sent ahead to a
// server that refuses it.
Scenario Check(const char* name, int messages, int known = 0, ServerSetup server = {},
               std::function<void(PopOptions&)> options = {}, bool sameShown = true) {
    Scenario c;
    c.name = name;
    c.messages = messages;
    c.knownBefore = known;
    c.server = std::move(server);
    c.options = std::move(options);
    c.sameShown = sameShown;
    return c;
}

// Pipelined, the update reads the unique-id list once instead of asking each
// marked message's id: the commands shown differ.
Scenario Update(const char* name, int messages, std::function<void(MailBox&)> marks, ServerSetup server = {}) {
    Scenario c = Check(name, messages, 0, std::move(server), {}, false);
    c.marks = std::move(marks);
    return c;
}

struct RunResult {
    std::string snapshot;
    Outcome outcome;
    std::set<int> deleted;
    std::vector<std::u16string> shown;
    std::size_t largestRead = 0;
};

RunResult RunScenario(const Scenario& c, bool pipelined) {
    ModelPop3 server(c.messages);
    MailBox box, savebox;
    box.Name = u"Home";
    box.User = u"alice";
    box.Pass = u"secret";
    PopOptions options;
    if (c.options) c.options(options);
    RecordingEvents events;
    // An update needs listed items to put marks on, so it gets the earlier check even with
    // knownBefore at 0. The check runs against its own model, which keeps the scenario's refusals
    // and drops out of the preparation.
    if (c.knownBefore > 0 || c.marks) {
        // An earlier check, one command at a time, lists what is known.
        box.NoPipelining = true;
        // For an update the earlier check lists the full mailbox. For a check it lists the first
        // knownBefore messages: with 8 and 5, numbers 6 to 8 are new to the run under test.
        ModelPop3 earlier(c.marks ? c.messages : c.knownBefore);
        PopCheckSession check(box, savebox, PopOptions{}, events);
        const Outcome first = Drive(check, earlier);
        EXPECT_EQ(first.error, u"");
        if (c.marks) c.marks(box);
        // Assigned in place, so the events of the preparation are forgotten and shown covers the
        // run under test alone.
        events = RecordingEvents();
    }
    if (c.server) c.server(server);
    box.NoPipelining = !pipelined;
    const std::unique_ptr<PopSession> session =
        PopSessionMake(c.marks ? PopKind::Update : PopKind::Check, box, savebox, options, events);
    RunResult run;
    run.outcome = Drive(*session, server);
    run.snapshot = Snapshot(box);
    run.deleted = server.deleted;
    for (const std::u16string& text : events.shown) {
        // The run with NoPipelining set does not ask CAPA, while the other one does. Leaving the
        // command out keeps that expected difference from failing the comparison.
        if (text != u"CAPA\r\n") run.shown.push_back(text);
    }
    // Pipelining changes when a command is sent, not whether, so the texts are compared as a
    // sorted collection without regard to order.
    std::sort(run.shown.begin(), run.shown.end());
    for (const auto& read : server.reads) run.largestRead = std::max(run.largestRead, read.size());
    return run;
}

class PopPipelineSameResult : public ::testing::TestWithParam<Scenario> {};

TEST_P(PopPipelineSameResult, AsOneCommandAtATime) {
    const Scenario& c = GetParam();
    const RunResult single = RunScenario(c, false);
    const RunResult piped = RunScenario(c, true);
    EXPECT_EQ(piped.snapshot, single.snapshot);
    EXPECT_EQ(piped.outcome.error, single.outcome.error);
    EXPECT_EQ(piped.outcome.result, single.outcome.result);
    EXPECT_EQ(piped.deleted, single.deleted);
    if (c.sameShown) {
        EXPECT_EQ(piped.shown, single.shown);
    }
    // Holds even for a refused deletion, where the session sends RSET and QUIT together: that step
    // returns Stop, and Drive leaves before the model reads them.
    EXPECT_EQ(single.largestRead, 1u) << "one at a time";
    EXPECT_LE(piped.outcome.maxBytesInFlight, kPopPipelineBytes);
}

// A later call overwrites an earlier one. Download at step 3 followed by Delete at step 2 leaves
// 3, 9 and 15 to download, while 6 and 12 end up marked for deletion.
void MarkEvery(MailBox& box, int step, MailMark mark) {
    for (std::size_t i = 0; i < box.Items.size(); ++i) {
        if (box.Items[i]->serverNumber % step == 0) box.Items[i]->mark = mark;
    }
}

// A scenario's server setup applies to the run under test alone. ServerWithoutUidl therefore
// starts from three items that were listed with unique ids, and then meets a server that refuses
// UIDL. UpdateDroppedAmongTheDeletions ends before any QUIT, so both runs must leave the model's
// deleted set empty.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, PopPipelineSameResult,
    ::testing::Values(Check("CheckOfNewMail", 5), Check("CheckOfMuchNewMail", 150),
                      Check("CheckAfterTheLastKnown", 8, 5), Check("FewNewInALargeMailboxAskIdsOneByOne", 200, 195),
                      Check("WholeMessagesWithListDownload", 6, 0, {}, [](PopOptions& o) { o.fetchWhole = true; }),
                      Check(
                          "TopRefusedEverywhere", 6, 0, [](ModelPop3& s) { s.refuseTopOf = {0}; }, {}, false),
                      Check(
                          "TopRefusedInsideTheWindow", 9, 0, [](ModelPop3& s) { s.refuseTopOf = {4}; }, {}, false),
                      Check(
                          "LastKnownChangedResynchronises", 8, 5,
                          [](ModelPop3& s) { s.messages.erase(s.messages.begin() + 1); }, {}, false),
                      Check(
                          "DroppedInsideTheWindow", 12, 0, [](ModelPop3& s) { s.dropAt = "LIST 7"; }, {}, false),
                      Check(
                          "DroppedInsideTheFirstWindow", 12, 0, [](ModelPop3& s) { s.dropAt = "TOP 2 100"; }, {},
                          false),
                      Check("ServerWithoutCapa", 5, 0, [](ModelPop3& s) { s.capa = false; }),
                      Check("ServerWithoutPipelining", 5, 0, [](ModelPop3& s) { s.pipelining = false; }),
                      Check(
                          "ServerWithoutUidl", 7, 3, [](ModelPop3& s) { s.uidl = false; }, {}, false),
                      Update("UpdateDownloadsAndDeletes", 40,
                             [](MailBox& b) {
                                 MarkEvery(b, 3, MailMark::Download);
                                 MarkEvery(b, 2, MailMark::Delete);
                             }),
                      Update("UpdateOfFewInALargeMailbox", 300,
                             [](MailBox& b) {
                                 // Four marks among 300 messages: 150 and 300 are downloaded, 101
                                 // and 202 deleted.
                                 MarkEvery(b, 150, MailMark::Download);
                                 MarkEvery(b, 101, MailMark::Delete);
                             }),
                      Update(
                          "UpdateWithoutUniqueIds", 12, [](MailBox& b) { MarkEvery(b, 2, MailMark::Download); },
                          [](ModelPop3& s) { s.uidl = false; }),
                      Update(
                          "UpdateVerifiesWithRetrWhenTopIsRefused", 10,
                          [](MailBox& b) {
                              // With the unique ids gone the update has to read a header to
                              // recognise each message, and the refused TOP forces it to use RETR
                              // for that.
                              for (std::size_t i = 0; i < b.Items.size(); ++i) b.Items[i]->UIDL.reset();
                              MarkEvery(b, 2, MailMark::Delete);
                          },
                          [](ModelPop3& s) { s.refuseTopOf = {0}; }),
                      Update(
                          "UpdateWithDeleRefused", 10, [](MailBox& b) { MarkEvery(b, 2, MailMark::Delete); },
                          [](ModelPop3& s) { s.refuseDele = true; }),
                      Update(
                          "UpdateAfterTheNumberingMoved", 12,
                          [](MailBox& b) {
                              MarkEvery(b, 3, MailMark::Download);
                              MarkEvery(b, 2, MailMark::Delete);
                          },
                          [](ModelPop3& s) { s.messages.erase(s.messages.begin() + 4); }),
                      Update(
                          "UpdateOfAMessageThatChanged", 10,
                          [](MailBox& b) {
                              MarkEvery(b, 3, MailMark::Download);
                              MarkEvery(b, 2, MailMark::Delete);
                          },
                          [](ModelPop3& s) { s.messages[5] = Message(99); }),
                      Update(
                          "UpdateDroppedAmongTheDeletions", 20, [](MailBox& b) { MarkEvery(b, 2, MailMark::Delete); },
                          [](ModelPop3& s) { s.dropAt = "DELE 12"; })),
    [](const ::testing::TestParamInfo<Scenario>& row) { return std::string(row.param.name); });

// --- what arrives together ----------------------------------------------------

TEST(PopPipeline, TheWindowGoesAheadWithinItsBounds) {
    Scenario c = Check("window", 60);
    c.options = [](PopOptions& o) { o.PipelineMessages = 4; };
    const RunResult run = RunScenario(c, true);
    // LIST and TOP of the first message, then of four more ahead of them.
    EXPECT_EQ(run.largestRead, 10u);
    EXPECT_LE(run.outcome.maxInFlight, 10u);
    EXPECT_EQ(run.outcome.error, u"");

    // This replaces the earlier lambda, so PipelineMessages is back at its default and the byte
    // bound decides. "LIST 1" and "TOP 1 100" with their line ends take 8 and 11 bytes, so the
    // four commands for messages 1 and 2 take 38 of the 40.
    c.options = [](PopOptions& o) { o.PipelineBytes = 40; };
    const RunResult small = RunScenario(c, true);
    EXPECT_LE(small.outcome.maxBytesInFlight, 40u);
    EXPECT_GE(small.largestRead, 3u);
    // A narrower window may change the grouping of commands but not the resulting list.
    EXPECT_EQ(small.snapshot, run.snapshot);
}

TEST(PopPipeline, CheckSendsTheNextMessagesAheadInOneRead) {
    ModelPop3 server(3);
    MailBox box, savebox;
    box.User = u"alice";
    box.Pass = u"secret";
    RecordingEvents events;
    PopCheckSession session(box, savebox, PopOptions{}, events);
    ASSERT_EQ(Drive(session, server).error, u"");
    // Each inner list is one read. Login, STAT and UIDL go one at a time because what follows
    // depends on their answers; the three messages then share a single read.
    const std::vector<std::vector<std::string>> expected = {
        {"CAPA"}, {"USER alice"}, {"PASS secret"},
        {"STAT"}, {"UIDL"},       {"LIST 1", "TOP 1 100", "LIST 2", "TOP 2 100", "LIST 3", "TOP 3 100"},
        {"QUIT"},
    };
    EXPECT_EQ(server.reads, expected);
    EXPECT_TRUE(session.Capabilities().Pipelining);
    EXPECT_EQ(box.Items.size(), 3u);
    // Each command is shown when it is sent.
    EXPECT_TRUE(events.WasShown(u"TOP 3 100\r\n"));
}

TEST(PopPipeline, UpdateReadsTheIdsOnceThenDeletesTogether) {
    const auto marks = [](MailBox& b) {
        // Of six messages, 5 is to be downloaded and 2, 4 and 6 deleted; the two steps do not meet
        // below 10.
        MarkEvery(b, 5, MailMark::Download);
        MarkEvery(b, 2, MailMark::Delete);
    };
    ModelPop3 server(6);
    MailBox box, savebox;
    box.User = u"alice";
    box.Pass = u"secret";
    box.NoPipelining = true;
    RecordingEvents events;
    {
        ModelPop3 earlier(6);
        PopCheckSession check(box, savebox, PopOptions{}, events);
        ASSERT_EQ(Drive(check, earlier).error, u"");
    }
    marks(box);
    box.NoPipelining = false;
    PopUpdateSession update(box, savebox, PopOptions{}, events);
    ASSERT_EQ(Drive(update, server).error, u"");
    const std::vector<std::vector<std::string>> expected = {
        {"CAPA"},
        {"USER alice"},
        {"PASS secret"},
        {"UIDL"},
        {"RETR 5"},
        // No deletion goes ahead of an unanswered download.
        {"DELE 2", "DELE 4", "DELE 6"},
        {"QUIT"},
    };
    EXPECT_EQ(server.reads, expected);
    // The model keeps its numbering during a session, so these are the original numbers, although
    // the box has been renumbered by now.
    EXPECT_EQ(server.deleted, (std::set<int>{2, 4, 6}));
    EXPECT_EQ(box.Items.size(), 3u);
}

TEST(PopPipeline, StopInsideTheWindowDeletesNothing) {
    ModelPop3 server(10);
    MailBox box, savebox;
    box.User = u"alice";
    box.Pass = u"secret";
    RecordingEvents events;
    PopCheckSession session(box, savebox, PopOptions{}, events);
    std::u16string error;
    const Transcript start = {
        {"+OK ready", "CAPA\r\n"},
        {"+OK", ""},
        {"PIPELINING", ""},
        {".", "USER alice\r\n"},
        {"+OK", "PASS secret\r\n"},
        {"+OK", "STAT\r\n"},
        {"+OK 10 999", "UIDL\r\n"},
        {"+OK", ""},
        {"1 a", ""},
        {".",
         "LIST 1\r\nTOP 1 100\r\nLIST 2\r\nTOP 2 100\r\nLIST 3\r\nTOP 3 100\r\nLIST 4\r\nTOP 4 100\r\n"
         "LIST 5\r\nTOP 5 100\r\nLIST 6\r\nTOP 6 100\r\nLIST 7\r\nTOP 7 100\r\nLIST 8\r\nTOP 8 100\r\n"
         "LIST 9\r\nTOP 9 100\r\nLIST 10\r\nTOP 10 100\r\n"},
        {"+OK 1 120", ""},
        {"+OK", ""},
        {"Subject: one", ""},
    };
    // Leaves the session in the middle of message 1, with nine more messages asked for and
    // unanswered.
    RunTranscript(session, start);
    std::string out;
    // Installed after the transcript so that out holds nothing but what Stop sends.
    session.SetSender([&out](const SessionCommand& c) {
        out += c.bytes;
        return true;
    });
    EXPECT_TRUE(session.Stop());
    EXPECT_EQ(out, "RSET\r\nQUIT\r\n");
    // The rest of the message in hand and the replies to the window are
    // passed over; the closing replies are shown.
    events.shown.clear();
    // The third line looks like a status line but belongs to the body of message 1. A session that
    // stopped tracking where a reply ends would take it for an answer and lose count of the
    // replies still due.
    std::vector<std::string> rest = {"Message-Id: <x@y>", "", "+OK not a status line", "."};
    for (int no = 2; no <= 9; ++no) {
        for (const char* line : {"+OK 2 120", "+OK", "+OK inside", "."}) rest.emplace_back(line);
    }
    rest.emplace_back("+OK 10 120");
    // A refusal has no closing dot. If the session waited for one here, it would swallow the
    // replies to RSET and QUIT.
    rest.emplace_back("-ERR gone");  // TOP 10 refused: a one-line reply
    for (const char* line : {"+OK reset", "+OK bye"}) rest.emplace_back(line);
    for (const std::string& line : rest) EXPECT_EQ(session.Step(line, error, false), StepResult::Continue);
    EXPECT_EQ(events.shown, (std::vector<std::u16string>{u"+OK reset", u"+OK bye"}));
    // Message 1 was cut short by Stop, so it must not be listed either.
    EXPECT_EQ(box.Items.size(), 0u);
}

}  // namespace
}  // namespace rorur::test
