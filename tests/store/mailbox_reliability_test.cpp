// The mailbox file under stress: a writer killed at any moment, a full disk,
// damaged files.
#include <chrono>
#include <random>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "store/mail_list.h"
#include "store/mailbox_file.h"
#include "store/safe_file.h"

#include "store_test_util.h"

namespace rorur {
namespace {

using test::ReadBytes;
using test::TempDir;

// Each item has a body of over 3000 characters, which brings a list of 1500 items to more than 4
// MB and keeps a save busy long enough to be interrupted. The tag goes into the subject and the
// id, so two lists can be told apart.
MailBox BigBox(int items, const char16_t* tag) {
    MailBox box;
    EXPECT_TRUE(MailBoxReserve(box, static_cast<std::size_t>(items)));
    for (int i = 0; i < items; ++i) {
        auto item = test::Item(tag);
        item->From = u"Sender <sender@example.com>";
        item->To = u"rcpt@example.com";
        // The letter repeats after 26 items, so ids are not unique within a list; the server
        // number is.
        item->MessageId =
            u"<" + std::u16string(tag) + u"." + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u">";
        item->serverNumber = i + 1;
        // The dot line in the body makes every item use the dot escape.
        item->Body = std::u16string(3000, static_cast<char16_t>(u'a' + i % 26)) + u"\r\n.\r\nend";
        MailBoxAppend(box, item);
    }
    return box;
}

// At -1 the countdown does not arrive at zero, so the hook kills only after a test has set a
// positive number. Both counters are changed in child processes, whose memory is a copy, so the
// parent's values stay as they are.
int g_stepsLeft = -1;
int g_steps = 0;

void CountStep() { ++g_steps; }
void KillAtStep() {
    // The count is lowered first, so a value of 1 dies at the first step. SIGKILL cannot be
    // caught, so no cleanup code runs.
    if (--g_stepsLeft == 0) ::raise(SIGKILL);
}

// Runs f in a child process and returns its wait status.
template <class F>
int InChild(F f) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child leaves through _exit, which skips destructors and exit handlers; otherwise it
        // could remove the temporary folder that the parent still uses.
        f();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

class MailBoxReliabilityTest : public test::Utf8Test {
protected:
    void SetUp() override {
        test::Utf8Test::SetUp();
        path = dir / "MailBox0.dat";
        // The expected texts are built once, since the loops compare against them many times.
        oldText = MailBoxText(oldBox, kSaveWithBody);
        newText = MailBoxText(newBox, kSaveWithBody);
    }
    void StartFromOld() {
        // A killed save may leave a backup, and the next save would keep that as the old list, so
        // each round begins without one.
        std::filesystem::remove(BackupPath(path));
        ASSERT_TRUE(MailBoxSave(path, oldBox, kSaveWithBody));
    }
    // The list in the file is the old one or the new one, complete.
    void ExpectOldOrNew(const std::string& what) {
        // The load may first put a backup in place, so this checks what a user gets at the next
        // start, not the raw file. Comparing the whole text also catches a list that is cut short
        // or mixed.
        MailBox loaded;
        ASSERT_TRUE(MailBoxLoad(path, loaded)) << what;
        const std::string text = MailBoxText(loaded, kSaveWithBody);
        EXPECT_TRUE(text == oldText || text == newText)
            << what << ": " << loaded.Items.size() << " items, " << text.size() << " bytes";
    }

    TempDir dir;
    std::filesystem::path path;
    MailBox oldBox = BigBox(1500, u"old");
    MailBox newBox = BigBox(2100, u"new");
    std::string oldText, newText;
};

TEST_F(MailBoxReliabilityTest, KilledAtEveryStepOfASaveLeavesTheOldOrTheNewList) {
    StartFromOld();
    // How many steps a save takes.
    const int status = InChild([&] {
        SafeFileSetStepHook(CountStep);
        MailBoxSave(path, newBox, kSaveWithBody);
        ::_exit(g_steps);
    });
    ASSERT_TRUE(WIFEXITED(status));
    // The count comes back as the exit status, which carries 8 bits, so it arrives whole only up
    // to 255.
    const int steps = WEXITSTATUS(status);
    ASSERT_GT(steps, 20);  // many writes, so many different points
    for (int kill = 1; kill <= steps; ++kill) {
        StartFromOld();
        const int killed = InChild([&] {
            g_stepsLeft = kill;
            SafeFileSetStepHook(KillAtStep);
            MailBoxSave(path, newBox, kSaveWithBody);
        });
        // Every run but the last must die by the signal; at the last step the child may also end
        // normally.
        ASSERT_TRUE(WIFSIGNALED(killed) || kill == steps) << kill;
        ExpectOldOrNew("killed at step " + std::to_string(kill));
    }
}

TEST_F(MailBoxReliabilityTest, KilledAtRandomMomentsLeavesTheOldOrTheNewList) {
    // The fixed seed repeats the same delays, though where a save is hit still depends on
    // scheduling.
    std::mt19937 random(12345);
    for (int round = 0; round < 25; ++round) {
        StartFromOld();
        const pid_t pid = ::fork();
        if (pid == 0) {
            MailBoxSave(path, newBox, kSaveWithBody);
            ::_exit(0);
        }
        // The wait is below 40 ms. If the child has finished by then, its pid stays reserved until
        // waitpid, so the kill cannot reach another process.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ExpectOldOrNew("round " + std::to_string(round));
    }
}

TEST_F(MailBoxReliabilityTest, AFullDiskFailsTheSaveAndKeepsTheOldList) {
    StartFromOld();
    const int status = InChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // A write beyond the limit fails with an error because SIGXFSZ is ignored; by default the
        // signal would end the child. The old list is also larger than half of the new one, so no
        // full copy of it could be written under this limit.
        const rlimit limit{static_cast<rlim_t>(newText.size() / 2), static_cast<rlim_t>(newText.size() / 2)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Twice: a second failing save must not lose the old list either.
        const bool first = MailBoxSave(path, newBox, kSaveWithBody);
        const bool second = MailBoxSave(path, newBox, kSaveWithBody);
        ::_exit(first || second ? 1 : 0);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a save reported success on a full disk";
    MailBox loaded;
    ASSERT_TRUE(MailBoxLoad(path, loaded));
    EXPECT_EQ(MailBoxText(loaded, kSaveWithBody), oldText);
}

// Parses `bytes` from a buffer of exactly their size, so that a read past the
// end is caught by the address sanitizer.
int ParseExact(const std::string& bytes) {
    // Spare capacity or a closing zero byte in the string could hide a read past the end.
    std::vector<char> exact(bytes.begin(), bytes.end());
    MailBox box;
    EXPECT_TRUE(MailBoxParse(std::string_view(exact.data(), exact.size()), box));
    int items = 0;
    for (std::size_t i = 0; i < box.Items.size(); ++i) items += box.Items[i] != nullptr;
    return items;
}

TEST_F(MailBoxReliabilityTest, TruncatedFilesLoadWhatIsThere) {
    for (const char* name : {"golden_mode2.dat", "golden_utf16.dat", "dot_lines.dat"}) {
        const std::string whole = ReadBytes(test::DataFile(name));
        const int all = ParseExact(whole);
        // Every length from zero up is tried, so the UTF-16 file is also cut in the middle of a
        // character.
        for (std::size_t cut = 0; cut < whole.size(); ++cut) {
            const int items = ParseExact(whole.substr(0, cut));
            EXPECT_LE(items, all) << name << " cut at " << cut;
        }
    }
}

TEST_F(MailBoxReliabilityTest, RandomBytesAndOddUtf16Load) {
    std::mt19937 random(777);
    for (int round = 0; round < 300; ++round) {
        std::string bytes(random() % 2000, '\0');
        // Mostly the characters that matter to the reader.
        const char alphabet[] = {'\r', '\n', '.', ':', ' ', '\t', 'X', '-', 'S', '\0'};
        // About three bytes in four come from the alphabet and the others are arbitrary. No item
        // count is expected; the parse must succeed and stay within the buffer.
        for (char& c : bytes) c = random() % 4 ? alphabet[random() % sizeof alphabet] : static_cast<char>(random());
        ParseExact(bytes);
    }
    std::string odd = ReadBytes(test::DataFile("golden_utf16.dat"));
    odd += 'x';
    // The stray last byte is half a UTF-16 unit and must not add an item.
    EXPECT_EQ(ParseExact(odd), 3);
    odd.resize(odd.size() - 4);  // an odd length cutting the last terminator
    EXPECT_EQ(ParseExact(odd), 3);
}

TEST_F(MailBoxReliabilityTest, ACutInsideAHeaderLineKeepsTheEarlierItems) {
    const std::string whole = ReadBytes(test::DataFile("golden_mode2.dat"));
    const std::size_t third = whole.find("To: x@example.com");
    ASSERT_NE(third, std::string::npos);
    // "To: x@" is six characters, so the file ends inside the address and the part that was read
    // is kept.
    test::WriteBytes(path, whole.substr(0, third + 6));
    MailBox box;
    ASSERT_TRUE(MailBoxLoad(path, box));
    ASSERT_EQ(box.Items.size(), 3u);
    EXPECT_EQ(box.Items[1]->MessageId, u"<b2@example.com>");
    EXPECT_EQ(box.Items[2]->To, u"x@");
    EXPECT_FALSE(box.Items[2]->Body.has_value());
}

}  // namespace
}  // namespace rorur
