// Outgoing Subjects and display names sent through Postfix, delivered by
// Dovecot, and read back by Python's email package and by our own check:
// both must see exactly what the user typed.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

#include "text/codepage.h"
#include "text/utf8.h"

#include "store/mail_list.h"

#include "net/pop3_check.h"
#include "net/pop3_session.h"
#include "net/session_driver.h"
#include "net/smtp_session.h"

#include "peers/peer_test_util.h"
#include "peers/peers_env.h"

namespace rorur::peers {
namespace {

// One mail of the test: what goes in, how its headers are to be encoded, and what the readers must
// give back. DisplayName is put into To as typed, and our own check has to return it quotes and
// all. Python's parser takes off the quotes and the backslashes, so its answer has a field of its
// own: "Doe, Jöhn" typed in quotes comes back without them.
struct Row {
    const char* Name;
    const char* Subject;
    const char* DisplayName;  // as typed, quotes and all
    const char* PythonName;   // the display name as Python's address parser gives it
    int HeadEncoding;
    const char* HeadCharset;
};

// The charset asked for need not cover the text: the first row names ISO-8859-1 yet has an emoji
// in its Subject, and still expects the exact text back. The number of rows is also the number of
// messages expected in the Maildir, from Python and over POP3, so a new row needs no other change.
const Row kRows[] = {
    {"emoji between words", "Party 🎉 tonight", "Zoë Ünal", "Zoë Ünal", 3, "ISO-8859-1"},
    {"comma in a quoted name", "Meeting about café", "\"Doe, Jöhn\"", "Doe, Jöhn", 3, "ISO-8859-1"},
    {"quotes in a quoted name", "Ünïcode “quotes” and 'apostrophes'", "\"Jöhn \\\"JJ\\\" Doe\"", "Jöhn \"JJ\" Doe", 3,
     "UTF-8"},
    {"long run folded many times",
     "Überweisung für nächstes Jahr: bitte prüfen, ob die Beträge für März, April und Mai stimmen — danke!",
     "Fräulein Müller-Lüdenscheidt von der Buchhaltung", "Fräulein Müller-Lüdenscheidt von der Buchhaltung", 3,
     "ISO-8859-1"},
    {"double spaces kept", "Two  spaces  ü  here", "Zoë Ünal-Weiß", "Zoë Ünal-Weiß", 2, "UTF-8"},
    {"japanese in base64", "Re: 日本語の件名とテストのための長めの文章です", "山田 太郎", "山田 太郎", 2,
     "ISO-2022-JP"},
    {"emoji runs", "😀😃😄😁😆😅😂🤣 all of them", "\"Smiley, 😀\"", "Smiley, 😀", 3, "UTF-8"},
    {"text that looks encoded", "a =?x?q?y?= b and ä", "Plain Name", "Plain Name", 3, "UTF-8"},
    {"plain long ascii",
     "A plain ASCII subject that is long enough to pass the usual line length of seventy-eight characters",
     "\"Doe, John\"", "Doe, John", 3, "ISO-8859-1"},
};

// Decodes one column of the script's output, two hex digits to a byte: "4869" gives "Hi". A "-"
// becomes a visible word, so a missing header cannot pass for an empty one. Empty text is written
// "=", since the split by getline would lose an empty last column.
std::string Hex(std::string_view hex) {
    if (hex == "-") return "(absent)";
    if (hex == "=") return "";
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

// Python's reading of each message file: Message-ID -> {Subject, name, address}.
std::map<std::string, std::vector<std::string>> PythonReads(const std::vector<std::string>& messages) {
    // One folder per run: test runs of other builds share the temporary folder.
    const std::filesystem::path dir =
        std::filesystem::path(testing::TempDir()) / ("rorur-header-roundtrip-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string script = (std::filesystem::path(RORUR_TEST_SOURCE) / "header_oracle.py").string();
    // The single quotes keep a path with spaces in one piece for the shell that popen starts.
    std::string command = "/usr/bin/python3 '" + script + "'";
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const std::filesystem::path file = dir / (std::to_string(i) + ".eml");
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // on disk before the script is started. Binary mode leaves the line ends as they were
        // delivered.
        std::ofstream(file, std::ios::binary) << messages[i];
        command += " '" + file.string() + "'";
    }
    std::map<std::string, std::vector<std::string>> out;
    FILE* pipe = ::popen(command.c_str(), "r");
    // An empty map makes the caller's comparison with the number of rows fail.
    if (pipe == nullptr) return out;
    std::string text;
    char buf[4096];
    // Reads until the script closes its output, and only then is the pipe closed. The buffer has
    // no ending zero, so each piece is added with its length.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) text.append(buf, n);
    ::pclose(pipe);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cols;
        std::istringstream row(line);
        for (std::string col; std::getline(row, col, '\t');) cols.push_back(Hex(col));
        // A line without exactly four columns is left out, and a repeated Message-ID replaces the
        // earlier entry. Either way the map ends up smaller than the number of rows, which the
        // test notices.
        if (cols.size() == 4) out[cols[0]] = {cols[1], cols[2], cols[3]};
    }
    std::filesystem::remove_all(dir);
    return out;
}

// Each row goes out in an SMTP session of its own. The stored files are then read by Python, and
// the same messages are fetched over POP3. The Message-Id ties a row to both readings, so nothing
// depends on the order of delivery.
TEST(HeaderRoundTrip, SubjectsAndNamesReadBackAsTyped) {
    RORUR_REQUIRE_PEERS();
    const PeersEnv* env = PeersEnv::Get();
    // Kept so that the last line of the test can put the code page back for the tests that run
    // after it in this process.
    const std::string old = CodePage::Local().Name();
    ASSERT_TRUE(CodePage::SetLocal("UTF-8"));
    // The counts below are exact, so a message left by an earlier test would break them.
    ClearMailbox("bob");
    MailBoxTable table;
    const int account = MailBoxTableAdd(table);
    MailBox& a = table[account];
    a.Name = u"alice";
    a.MailAddress = StrToWide(env->Address("alice"));
    a.SmtpServer = StrToWide(env->Host());
    a.SmtpPort = env->Port("SMTP_NOTLS_PORT");
    a.User = u"alice";
    a.Pass = StrToWide(env->Password("alice"));
    a.SmtpAuth = true;
    SessionEvents events;

    const std::string bob = env->Address("bob");
    // The values point into kRows, which lives as long as the program, so they stay valid after
    // the sending loop.
    std::map<std::u16string, const Row*> sent;  // by Message-Id
    for (const Row& row : kRows) {
        auto item = std::make_shared<MailItem>();
        item->To = StrToWide(std::string(row.DisplayName) + " <" + bob + ">");
        item->Subject = StrToWide(row.Subject);
        item->Body = u"Hello\r\n";
        item->MailBoxName = u"alice";
        item->mark = MailMark::Send;
        MailBoxAppend(table.Outbox(), item);
        SmtpOptions options;
        options.Mime.HeadEncoding = row.HeadEncoding;
        options.Mime.HeadCharset = StrToWide(row.HeadCharset);
        SmtpSession session(table, account, item, SmtpEndMode::Single, options, events);
        std::u16string error;
        ASSERT_TRUE(session.Start(error)) << row.Name;
        ASSERT_EQ(SessionRunTo(session, a.SmtpServer, static_cast<std::uint16_t>(a.SmtpPort)), u"") << row.Name;
        // The test sets no Message-Id itself. It must have been filled in by now, or the row could
        // not be found again in what the readers return.
        ASSERT_TRUE(item->MessageId) << row.Name;
        sent[*item->MessageId] = &row;
    }
    // The server may accept a mail before it is in the Maildir; reading at once could miss the
    // last ones.
    ASSERT_TRUE(WaitForMessages("bob", std::size(kRows)));

    const auto python = PythonReads(MailboxMessages("bob"));
    // Checked before the rows, so that a script that did not run is reported as such and not as a
    // wrong Subject.
    ASSERT_EQ(python.size(), std::size(kRows)) << "the Python reader failed";
    for (const auto& [id, row] : sent) {
        const auto it = python.find(StrToNarrow(id));
        ASSERT_NE(it, python.end()) << row->Name;
        // The columns after the id are Subject, display name and address, in the order PythonReads
        // stores them.
        EXPECT_EQ(it->second[0], row->Subject) << row->Name << " (Python)";
        EXPECT_EQ(it->second[1], row->PythonName) << row->Name << " (Python)";
        EXPECT_EQ(it->second[2], bob) << row->Name << " (Python)";
    }

    MailBox inbox, savebox;
    inbox.User = u"bob";
    inbox.Pass = StrToWide(env->Password("bob"));
    PopOptions popOptions;
    PopCheckSession check(inbox, savebox, popOptions, events);
    ASSERT_EQ(SessionRunTo(check, StrToWide(env->Host()), env->Port("POP3_PORT")), u"");
    ASSERT_EQ(inbox.Items.size(), static_cast<int>(std::size(kRows)));
    for (std::size_t i = 0; i < inbox.Items.size(); ++i) {
        const MailItem& got = *inbox.Items[i];
        ASSERT_TRUE(got.MessageId);
        const auto it = sent.find(*got.MessageId);
        ASSERT_NE(it, sent.end());
        const Row& row = *it->second;
        EXPECT_EQ(got.Subject, StrToWide(row.Subject)) << row.Name << " (ours)";
        // Compared with the typed form, quotes and backslashes included, unlike the Python name
        // above.
        EXPECT_EQ(got.To, StrToWide(std::string(row.DisplayName) + " <" + bob + ">")) << row.Name << " (ours)";
    }
    CodePage::SetLocal(old);
}

}  // namespace
}  // namespace rorur::peers
