// Import and export against Python's mailbox module as the other mail
// program: what it writes comes in whole, byte for byte and with read
// states; what Rorur writes it reads back the same.
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "text/codepage.h"

#include "store/mail_export.h"
#include "store/mail_import.h"
#include "store/mail_outside_form.h"
#include "store/mailbox_file.h"

#include "store_test_util.h"

namespace rorur {
namespace {

using test::ReadBytes;
using test::TempDir;

// The fixed path is both what the test looks for before it starts and what RunPeer calls.
constexpr const char* kPython = "/usr/bin/python3";

// Runs the helper script and gives what it printed; empty on failure.
std::string RunPeer(const std::string& arguments, int& status) {
    const std::string script = (std::filesystem::path(RORUR_TEST_SOURCE) / "mailbox_peer.py").string();
    // popen hands the line to a shell, so the script path is quoted against blanks. Callers quote
    // the paths in their own arguments.
    const std::string command = std::string(kPython) + " '" + script + "' " + arguments;
    FILE* pipe = ::popen(command.c_str(), "r");
    // The caller's status is left untouched on this way out.
    if (pipe == nullptr) return {};
    std::string out;
    char buf[65536];
    // Each block is appended by its length, so a zero byte in the output does not cut it short.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    status = ::pclose(pipe);
    return out;
}

// One row for each line, one column for each tab-separated field. An empty field in the middle is
// kept, but one after the last tab is lost, because getline finds nothing left to read there. That
// matters wherever the number of columns is checked.
std::vector<std::vector<std::string>> Rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cols;
        std::istringstream row(line);
        for (std::string col; std::getline(row, col, '\t');) cols.push_back(col);
        rows.push_back(cols);
    }
    return rows;
}

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    // The bytes must be unsigned: as a negative char, 0xC3 would index outside the digits. Here it
    // gives digits[12] and digits[3], "c3".
    for (const unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// Skips empty slots and items without a subject and gives the first match. The box still owns the
// item, so the pointer is good only while the box holds it.
const MailItem* FindBySubject(const MailBox& box, const std::string& subject) {
    for (std::size_t i = 0; i < box.Items.size(); ++i)
        if (const auto& item = box.Items[static_cast<std::size_t>(i)];
            item && item->Subject && StrToNarrow(*item->Subject) == subject)
            return item.get();
    return nullptr;
}

// The pointers are borrowed, so the box must outlive the list. An empty slot becomes a null entry,
// which keeps positions the same as in the box.
std::vector<const MailItem*> ItemsOf(const MailBox& box) {
    std::vector<const MailItem*> items;
    for (std::size_t i = 0; i < box.Items.size(); ++i) items.push_back(box.Items[i].get());
    return items;
}

// The name is passed to the script as a word and also ends the test's name, where googletest
// accepts only letters, digits and underscores.
struct PeerFormat {
    const char* name;
    MailFolderFormat format;
};

class MailMovePeer : public test::Utf8Test, public ::testing::WithParamInterface<PeerFormat> {};

// Python writes, Rorur imports: every message whole, read states kept, the
// second copy of a Message-Id skipped; then Rorur writes mbox and Maildir
// and Python reads every message back the same.
TEST_P(MailMovePeer, RoundTripsWithPythonsMailbox) {
    if (::access(kPython, X_OK) != 0) GTEST_SKIP() << "no python3";
    TempDir dir;
    // Starts as a failure, so a script that could not be launched does not pass the check for 0.
    int status = -1;
    const auto written =
        Rows(RunPeer(std::string("write ") + GetParam().name + " '" + (dir / "py").string() + "'", status));
    ASSERT_EQ(status, 0);
    ASSERT_FALSE(written.empty());

    const auto source = dir / "py" / "source";
    EXPECT_EQ(MailFolderFormatGuess(source), GetParam().format);
    MailBox box;
    std::size_t progressCalls = 0;
    const ImportResult result = MailImport(box, source, GetParam().format, {}, [&](std::size_t, std::size_t) {
        ++progressCalls;
        return true;
    });
    ASSERT_FALSE(result.error) << StrToNarrow(result.error->text);
    EXPECT_EQ(result.imported, written.size());
    // The source folder has one message more than the script printed rows: the repeated
    // Message-Id.
    EXPECT_EQ(result.duplicates, 1u);
    // One call more than there are imported mails, which equals the number of messages in the
    // folder with the skipped one included.
    EXPECT_EQ(progressCalls, written.size() + 1);
    // Column 0 is the subject, which is also the name of the file with the expected bytes; column
    // 1 is "1" for a read message.
    for (const auto& row : written) {
        const MailItem* item = FindBySubject(box, row[0]);
        ASSERT_NE(item, nullptr) << row[0];
        const std::string expected = ReadBytes(dir / "py" / "expected" / row[0].c_str());
        // Starts as true so that the check below proves the call cleared it, meaning that the
        // message went out with its own header and not a made one.
        bool headerMade = true;
        EXPECT_EQ(MailItemOutsideMessage(*item, headerMade), expected) << row[0];
        EXPECT_FALSE(headerMade) << row[0];
        EXPECT_EQ(item->status, row[1] == "1" ? MailStatus::Read : MailStatus::Unread) << row[0];
        EXPECT_TRUE(item->complete);
    }

    // Through the Savebox's file and back: what is exported is what was kept.
    ASSERT_TRUE(MailBoxSave(dir / "SaveBox.dat", box, kSaveWithBody));
    MailBox kept;
    ASSERT_TRUE(MailBoxLoad(dir / "SaveBox.dat", kept));
    ASSERT_EQ(kept.Items.size(), box.Items.size());
    // Each imported format goes out in both forms, so a read state also has to cross from one way
    // of storing it to another.
    for (const PeerFormat out : {PeerFormat{"mbox", MailFolderFormat::Mbox}, {"maildir", MailFolderFormat::Maildir}}) {
        const auto target = dir / (std::string("out-") + out.name).c_str();
        const ExportResult exported = MailExport(ItemsOf(kept), target, out.format, {});
        ASSERT_FALSE(exported.error) << StrToNarrow(exported.error->text);
        EXPECT_EQ(exported.exported, written.size());
        const auto back = Rows(RunPeer(std::string("read ") + out.name + " '" + target.string() + "'", status));
        ASSERT_EQ(status, 0);
        ASSERT_EQ(back.size(), written.size()) << out.name;
        // Looked up by subject, since a folder need not list its messages in the order they were
        // written.
        std::map<std::string, std::vector<std::string>> bySubject;
        for (const auto& row : back) bySubject[row[0]] = row;
        for (const auto& row : written) {
            // A missing subject gives an empty row here, which the check for three columns then
            // reports.
            const auto& got = bySubject[row[0]];
            ASSERT_EQ(got.size(), 3u) << out.name << " " << row[0];
            EXPECT_EQ(got[1], row[1]) << out.name << " " << row[0];
            // Read afresh for each row, since the mbox case may change it: the position after the
            // first of two line breaks is the end of the header, so the Status line goes in last,
            // before the empty line.
            std::string expected = ReadBytes(dir / "py" / "expected" / row[0].c_str());
            // mbox keeps the read state in the header: a read mail from a
            // folder format gains its Status line.
            if (out.format == MailFolderFormat::Mbox && GetParam().format != MailFolderFormat::Mbox && row[1] == "1")
                expected.insert(expected.find("\n\n") + 1, "Status: RO\n");
            // Compared as hex because a message contains line breaks, and may contain tabs, that
            // would split the script's table.
            EXPECT_EQ(got[2], Hex(expected)) << out.name << " " << row[0];
        }
    }
}

// The last argument names each run after its format, so a failure shows "mbox" or "mh" and not a
// number.
INSTANTIATE_TEST_SUITE_P(Formats, MailMovePeer,
                         ::testing::Values(PeerFormat{"mbox", MailFolderFormat::Mbox},
                                           PeerFormat{"maildir", MailFolderFormat::Maildir},
                                           PeerFormat{"mh", MailFolderFormat::Mh}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace rorur
