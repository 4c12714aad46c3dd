// The fixture of the settings load/save tests: a private ProgramFolder, the
// records a load fills, and an account with every field set.
#pragma once

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "text/codepage.h"

#include "store/safe_file.h"
#include "store/store_test_util.h"

#include "core/settings_io.h"

namespace rorur::testing_settings {

namespace fs = std::filesystem;

using test::ReadBytes;

// Gives the permission bits alone, without the file type. A file that cannot be examined gives 0,
// which no test can mistake for 0600.
inline mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Gives each test its own folder and its own records. Load and Save pass callbacks that note the
// mailbox files they are asked for and report success, so no mailbox file is read or written
// through them.
class SettingsIoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The code page and the environment belong to the process, not to the fixture. Both are
        // reset here, and TearDown puts the code page back after a test that switched it.
        CodePage::SetLocal("UTF-8");
        ::unsetenv("RORUR_PASSWORD_KEY");
    }
    void TearDown() override { CodePage::SetLocal("UTF-8"); }

    fs::path Ini() const { return dir_ / "Zavo.ini"; }
    // A failed assertion leaves this helper but not the test that called it.
    void WriteIni(std::string_view bytes) const { ASSERT_TRUE(FileWriteDurable(Ini(), bytes, WriteOpen::Replace)); }

    // Everything is emptied first, so a value found after a load came from the file or from a
    // default, not from what the test had set before.
    SettingsLoadResult Load() {
        settings_ = Settings();
        table_ = MailBoxTable();
        rasInfo_.clear();
        loaded_.clear();
        return SettingsLoad(dir_, settings_, table_, rasInfo_, [this](MailBox&, const fs::path& file) {
            loaded_.push_back(file);
            return true;
        });
    }
    bool Save(bool withFiles) {
        saved_.clear();
        return SettingsSave(dir_, settings_, table_, rasInfo_, withFiles,
                            [this](const MailBox& box, const fs::path& file, int mode) {
                                // An entry reads file:mode:account, such as "MailBox0.dat:2:Work".
                                // The name is in the local code page and is empty for an account
                                // without one.
                                saved_.push_back(file.filename().string() + ":" + std::to_string(mode) + ":" +
                                                 StrToNarrow(box.Name.value_or(u"")));
                                return true;
                            });
    }
    // Parses the file without SettingsLoad, so tests see the text as stored, before escapes,
    // ranges or passwords are applied.
    ProfileFile Reread() const {
        ProfileFile p;
        ProfileParse(p, ReadBytes(Ini()));
        return p;
    }

    test::TempDir temp_;
    // Initialised from temp_, so it must stay declared after it.
    const fs::path& dir_ = temp_.path();
    Settings settings_;
    MailBoxTable table_;
    RasInfoList rasInfo_;
    std::vector<fs::path> loaded_;
    std::vector<std::string> saved_;
};

// The values include what a profile has to escape or encode: quotes in UserName, line breaks, a
// tab and a backslash in Signature, a non-ASCII letter in Pass. The security and OAuth fields keep
// their defaults, and tests that need them set them.
inline MailBox FullAccount() {
    MailBox b;
    b.Name = u"Work";
    b.Server = u"pop.example.net";
    b.Port = 995;
    b.User = u"ann";
    b.Pass = u"p\u00E4ss";
    b.APOP = true;
    b.MailCnt = 3;
    b.MailSize = 4000;
    b.LastMessageId = "<id@x>";
    b.LastNo = 3;
    b.exemptFromCheckAll = true;
    b.SmtpServer = u"smtp.example.net";
    b.SmtpPort = 465;
    b.UserName = u"Ann \"A\" Bee";
    b.MailAddress = u"ann@example.net";
    b.Signature = u"--\r\n\tAnn\\Bee\r\n";
    b.ReplyTo = u"r@example.net";
    b.bccMyAddress = true;
    b.BccAddr = u"bcc@example.net";
    b.PopBeforeSmtp = true;
    b.SmtpAuth = true;
    b.SmtpAuthType = 2;
    b.smtpOwnLogin = true;
    b.SmtpUser = u"smtp-ann";
    b.SmtpPass = u"s-pass";
    b.filtersOn = true;
    // The two filters differ in Action (4 and 5) and Content1 ("*x0" and "*x1"), so a swapped
    // order is noticed.
    for (int j = 0; j < 2; ++j) {
        auto f = std::make_unique<Filter>();
        f->Enable = 1;
        f->Action = 4 + j;
        f->Header1 = u"Subject:";
        f->Content1 = u"*x" + std::u16string(1, char16_t(u'0' + j));
        f->Header2 = u"From:";
        f->Content2 = u"*@y";
        b.Filters.push_back(std::move(f));
    }
    b.connectMode = ConnectMode::DialUp;
    b.RasEntry = u"Dial";
    b.redialForAccount = true;
    return b;
}

// Compares field by field. A field added to MailBox goes unchecked until it is added here as well.
inline void ExpectSameAccount(const MailBox& a, const MailBox& b) {
    EXPECT_EQ(a.Name, b.Name);
    EXPECT_EQ(a.Server, b.Server);
    EXPECT_EQ(a.Port, b.Port);
    EXPECT_EQ(a.User, b.User);
    EXPECT_EQ(a.Pass, b.Pass);
    EXPECT_EQ(a.APOP, b.APOP);
    EXPECT_EQ(a.MailCnt, b.MailCnt);
    EXPECT_EQ(a.MailSize, b.MailSize);
    EXPECT_EQ(a.LastMessageId, b.LastMessageId);
    EXPECT_EQ(a.LastNo, b.LastNo);
    EXPECT_EQ(a.exemptFromCheckAll, b.exemptFromCheckAll);
    EXPECT_EQ(a.SmtpServer, b.SmtpServer);
    EXPECT_EQ(a.SmtpPort, b.SmtpPort);
    EXPECT_EQ(a.UserName, b.UserName);
    EXPECT_EQ(a.MailAddress, b.MailAddress);
    EXPECT_EQ(a.Signature, b.Signature);
    EXPECT_EQ(a.ReplyTo, b.ReplyTo);
    EXPECT_EQ(a.bccMyAddress, b.bccMyAddress);
    EXPECT_EQ(a.BccAddr, b.BccAddr);
    EXPECT_EQ(a.PopBeforeSmtp, b.PopBeforeSmtp);
    EXPECT_EQ(a.SmtpAuth, b.SmtpAuth);
    EXPECT_EQ(a.SmtpAuthType, b.SmtpAuthType);
    EXPECT_EQ(a.smtpOwnLogin, b.smtpOwnLogin);
    EXPECT_EQ(a.SmtpUser, b.SmtpUser);
    EXPECT_EQ(a.SmtpPass, b.SmtpPass);
    EXPECT_EQ(a.filtersOn, b.filtersOn);
    // Stops at differing sizes, as the loop indexes both lists by the size of the first.
    ASSERT_EQ(a.Filters.size(), b.Filters.size());
    // The filters are held by pointer, so their contents are compared, not the pointers.
    for (std::size_t j = 0; j < a.Filters.size(); ++j) {
        EXPECT_EQ(a.Filters[j]->Enable, b.Filters[j]->Enable);
        EXPECT_EQ(a.Filters[j]->Action, b.Filters[j]->Action);
        EXPECT_EQ(a.Filters[j]->Header1, b.Filters[j]->Header1);
        EXPECT_EQ(a.Filters[j]->Content1, b.Filters[j]->Content1);
        EXPECT_EQ(a.Filters[j]->Header2, b.Filters[j]->Header2);
        EXPECT_EQ(a.Filters[j]->Content2, b.Filters[j]->Content2);
    }
    EXPECT_EQ(a.connectMode, b.connectMode);
    EXPECT_EQ(a.RasEntry, b.RasEntry);
    EXPECT_EQ(a.redialForAccount, b.redialForAccount);
}

}  // namespace rorur::testing_settings
