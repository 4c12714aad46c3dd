// Driving a session from a transcript: each row is a server line and the
// exact bytes the client must send in answer (several commands joined, or
// nothing). Shared by the POP3 and SMTP session tests.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "text/codepage.h"

#include "net/session.h"

namespace rorur::test {

struct Exchange {
    std::string server;
    std::string client;
};
using Transcript = std::vector<Exchange>;

// Records what the session reports.
struct RecordingEvents : SessionEvents {
    std::vector<std::u16string> shown;
    std::vector<std::u16string> progress;
    int statusChanges = 0;
    int cleared = 0;
    int expected = -1;
    std::vector<MailItemPtr> added;
    std::vector<const MailItem*> changed;
    int removed = 0;
    int newMail = 0;
    int mailsSent = 0;
    std::vector<MailItemPtr> unlisted;  // handed over by MailNoLongerOnServer
    bool unacknowledged = false;

    void Show(std::u16string_view text) override { shown.emplace_back(text); }
    void Progress(std::u16string_view text) override { progress.emplace_back(text); }
    void StatusChanged() override { ++statusChanges; }
    void ListCleared() override { ++cleared; }
    void ListExpect(int rows) override { expected = rows; }
    void ListAddReceived(const MailItemPtr& item, bool, bool) override { added.push_back(item); }
    void ListItemChanged(const MailItem& item) override { changed.push_back(&item); }
    void ListItemRemoved(const MailItem&) override { ++removed; }
    void NewMailCounted() override { ++newMail; }
    bool NewMailUnacknowledged() override { return unacknowledged; }
    bool MailSent(const MailItem&, std::u16string&) override {
        ++mailsSent;
        return true;
    }
    void MailNoLongerOnServer(const MailItemPtr& item) override { unlisted.push_back(item); }

    bool WasShown(std::u16string_view text) const {
        for (const auto& s : shown) {
            if (s == text) return true;
        }
        return false;
    }
};

// What a transcript run ended with.
struct ScriptEnd {
    StepResult result = StepResult::Continue;  // the last step's answer
    std::u16string error;                      // its error text
    std::size_t rows = 0;                      // rows fed
};

// Feeds the rows in order and compares what was sent after each. Stops at
// the first row that the session answers with 0 (the rows after it must not
// exist: the test says where the session ends).
inline ScriptEnd RunTranscript(Session& session, const Transcript& rows, bool shown = false) {
    std::string sent;
    session.SetSender([&sent](const SessionCommand& command) {
        sent += command.bytes;
        return true;
    });
    ScriptEnd end;
    for (const Exchange& row : rows) {
        sent.clear();
        end.error.clear();
        end.result = session.Step(row.server, end.error, shown);
        ++end.rows;
        EXPECT_EQ(sent, row.client) << "after server line " << end.rows << ": " << row.server;
        if (end.result == StepResult::Stop) break;
    }
    EXPECT_EQ(end.rows, rows.size()) << "the session stopped early";
    return end;
}

inline std::string Narrow(std::u16string_view text) { return StrToNarrow(text); }

}  // namespace rorur::test
