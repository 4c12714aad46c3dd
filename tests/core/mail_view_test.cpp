/*
 * Checks what the mail view shows and saves: header summary, title, file names and the start of an
 * external viewer, along with the search for the next or previous row to read. The fixture gives
 * each test one account named Home with its own address, and a mail item_ that the test then
 * alters. Whether To is shown depends on comparing it with that account's address. The local code
 * page is UTF-8 while a test runs.
 */
#include "core/mail_view.h"

#include <gtest/gtest.h>

#include "text/codepage.h"

#include "store/mail_list.h"

namespace rorur {
namespace {

class MailView : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so no test goes on under another
        // code page.
        ASSERT_TRUE(CodePage::SetLocal("UTF-8"));
        MailBox& home = app_.table[MailBoxTableAdd(app_.table)];
        home.Name = u"Home";
        home.MailAddress = u"joe@example.com";
        app_.current = kFirstAccountIndex;
        item_.From = u"Ann <ann@example.org>";
        item_.Subject = u"Dinner";
        item_.Date = u"21/12/2026 18:42";
    }
    void TearDown() override { CodePage::SetLocal(old_); }

    AppState app_;
    MailItem item_;

private:
    // Filled when the fixture is constructed, before SetUp switches the code page, so TearDown can
    // restore the earlier one.
    std::string old_ = CodePage::Local().Name();
};

TEST_F(MailView, TheSummaryShowsToOnlyWhenItNamesMoreThanTheUser) {
    struct Case {
        const char* name;
        std::optional<std::u16string> to;
        int shownBox;
        std::u16string subjectLine;
    };
    // The own address is recognised in any case and with a name before it. A second address makes
    // the whole To text appear.
    const Case cases[] = {
        {"only the own address", u"Joe <JOE@example.com>", kFirstAccountIndex, u"Subject: Dinner"},
        {"two addresses", u"joe@example.com, sam@example.net", kFirstAccountIndex,
         u"Subject: Dinner (To: joe@example.com, sam@example.net)"},
        {"another address", u"sam@example.net", kFirstAccountIndex, u"Subject: Dinner (To: sam@example.net)"},
        {"the Savebox knows the account by the mail's box name", u"joe@example.com", kSaveboxIndex, u"Subject: Dinner"},
        {"no To", std::nullopt, kFirstAccountIndex, u"Subject: Dinner"},
    };
    // The Savebox row needs this name to find the account's address; the other rows find it
    // through the box on show.
    item_.MailBoxName = u"Home";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        item_.To = c.to;
        const std::u16string summary = ViewHeaderSummary(app_, c.shownBox, item_);
        EXPECT_EQ(summary, u"From: Ann <ann@example.org>\r\n" + c.subjectLine);
    }
    item_.To = u"joe@example.com";
    item_.Cc = u"Sam <sam@example.net>";
    item_.priority = MailPriority::Highest;
    app_.settings.ViewShowDate = true;
    // To names only the user and is left out, so Cc stands alone in the brackets, reduced to its
    // bare address. Highest is shown as High.
    EXPECT_EQ(ViewHeaderSummary(app_, kFirstAccountIndex, item_),
              u"From: Ann <ann@example.org>\r\nSubject: Dinner (Cc: sam@example.net)\r\nDate: 21/12/2026 18:42\r\n"
              u"Priority: High");
    // A stored field cannot add a line or hide text.
    item_.Subject = u"Dinner\r\nPriority: Low\u202E\x1b[2J";
    item_.Cc = u"Sam <sam@example.net>\u2066";
    // Removing the line end joins the two parts to DinnerPriority: Low, so the added priority
    // stays inside the subject line.
    EXPECT_EQ(ViewHeaderSummary(app_, kFirstAccountIndex, item_),
              u"From: Ann <ann@example.org>\r\nSubject: DinnerPriority: Low (Cc: sam@example.net)\r\n"
              u"Date: 21/12/2026 18:42\r\nPriority: High");
}

TEST_F(MailView, TheTitleNamesTheShownBoxAndTheMail) {
    item_.serverNumber = 7;
    EXPECT_EQ(ViewTitle(app_, kFirstAccountIndex, item_), u"Mail View - Home - [No.7]");
    item_.MailBoxName = u"Work";
    // For the Savebox the mail's own box name is shown in brackets, and the server number 7 is
    // left out.
    EXPECT_EQ(ViewTitle(app_, kSaveboxIndex, item_), u"Mail View - Untitled (Work)");
    app_.table[kFirstAccountIndex].Name = std::u16string(300, u'x');
    // The box name alone has 300 letters, so the title is cut at 256.
    EXPECT_EQ(ViewTitle(app_, kFirstAccountIndex, item_).size(), 256u);
}

TEST_F(MailView, OpeningMarksReadButKeepsPendingMarks) {
    const std::tuple<MailStatus, MailMark, MailStatus, MailMark> cases[] = {
        // status, mark -> status, mark
        {MailStatus::Unread, MailMark::Unread, MailStatus::Read, MailMark::Read},
        {MailStatus::Unread, MailMark::Delete, MailStatus::Read, MailMark::Delete},
        {MailStatus::Unread, MailMark::Download, MailStatus::Read, MailMark::Download},
        {MailStatus::Sent, MailMark::Sent, MailStatus::Sent, MailMark::Sent},
    };
    for (const auto& [status, mark, wantStatus, wantMark] : cases) {
        item_.status = status;
        item_.mark = mark;
        ViewMarkRead(item_);
        EXPECT_EQ(item_.status, wantStatus);
        EXPECT_EQ(item_.mark, wantMark);
    }
}

TEST_F(MailView, TheRowHelpersSkipMailWithoutBodies) {
    MailItem a, b, c, d;
    a.Body = u"a";
    c.Body = u"c";
    c.status = MailStatus::Unread;
    d.Body = u"d";
    d.status = MailStatus::Read;
    b.status = MailStatus::Unread;  // no body: not a mail to read
    const MailRows rows = {&a, &b, &c, &d};
    EXPECT_EQ(MailListFindItem(rows, &c), 2);
    EXPECT_EQ(MailListFindItem(rows, &item_), -1);
    EXPECT_EQ(MailListNextWithBody(rows, 0), 2);
    // Both searches leave out the row they start from. -1 means before the first row for Next but
    // behind the last row for Prev, which therefore gives 3.
    EXPECT_EQ(MailListNextWithBody(rows, -1), 0);
    EXPECT_EQ(MailListNextWithBody(rows, 3), -1);
    EXPECT_EQ(MailListPrevWithBody(rows, 2), 0);
    EXPECT_EQ(MailListPrevWithBody(rows, -1), 3);
    EXPECT_EQ(MailListPrevWithBody(rows, 0), -1);
    EXPECT_EQ(MailListFirstUnread(rows, -1, 4), 2);
    EXPECT_EQ(MailListFirstUnread(rows, 3, 4), -1);
    // The end is exclusive: the search stops before c at 2, and b at 1 is unread but has no body.
    EXPECT_EQ(MailListFirstUnread(rows, 0, 2), -1);
    // New mail counts whether or not its body is here.
    EXPECT_EQ(MailListFirstNew(rows), -1);
    b.isNew = true;
    d.isNew = true;
    EXPECT_EQ(MailListFirstNew(rows), 1);
}

TEST_F(MailView, SavedTextAndNames) {
    item_.To = u"joe@example.com";
    item_.MessageId = u"<d@example.org>";
    item_.Body = u"Hi Joe,\r\n..and more\r\n";
    // An absent Cc still gets an empty line. A doubled dot at the start of a body line is the form
    // mail protocols send, so one dot is removed.
    EXPECT_EQ(ViewSaveText(kSaveAsTemplate, item_),
              u"From: Ann <ann@example.org>\r\nTo: joe@example.com\r\nCc: \r\nSubject: Dinner\r\n"
              u"Date: 21/12/2026 18:42\r\nMessage-ID: <d@example.org>\r\n\r\nHi Joe,\r\n.and more\r\n");
    item_.Subject = u"Re: a/b: c?";
    EXPECT_EQ(ViewSaveAsName(item_), u"Re_ a_b_ c_.txt");
    item_.Subject = u"../.bashrc";
    // The leading dots are dropped and the slash becomes an underscore, so the dot before bashrc
    // is no longer first.
    EXPECT_EQ(ViewSaveAsName(item_), u"_.bashrc.txt");
    item_.Subject.reset();
    EXPECT_EQ(ViewSaveAsName(item_), u"Untitled.txt");

    struct Case {
        std::optional<std::u16string> type, fileName;
        std::u16string name, extension;
    };
    // The name is what follows the last slash or backslash, minus leading dots. If nothing is
    // left, as for .., it becomes attachment with an extension taken from the content type.
    // Otherwise the extension comes from the name: notes.v2 gives v2, and bashrc gives none. A tab
    // becomes an underscore, while an escape sequence and a line end vanish.
    const Case cases[] = {
        {u"image/gif", std::nullopt, u"attachment.gif", u"gif"},
        {u"application/pdf; name=x", u"../../etc/report.pdf", u"report.pdf", u"pdf"},
        {u"application/x-unknown", u"notes.v2", u"notes.v2", u"v2"},
        {u"application/x-unknown", u"a:b*.zz", u"a_b_.zz", u"zz"},
        {std::nullopt, std::nullopt, u"attachment", u""},
        // No hidden file, no path, no override that turns ".exe" round.
        {u"application/octet-stream", u"../../.bashrc", u"bashrc", u""},
        {u"application/x-unknown", u"..\\..\\..profile", u"profile", u""},
        {u"text/plain", u"..", u"attachment.txt", u"txt"},
        {u"application/x-unknown", u"invoice\u202Etxt.exe", u"invoicetxt.exe", u"exe"},
        {u"application/x-unknown", u"a\x1b[2Jb\tc\r\n.d", u"ab_c.d", u"d"},
        {u"image/gif", u"", u"attachment.gif", u"gif"},
    };
    for (const Case& c : cases) {
        MimePart part;
        part.ContentType = c.type;
        part.FileName = c.fileName;
        const PartSaveName save = PartSaveNameMake(part);
        EXPECT_EQ(save.Name, c.name) << StrToNarrow(c.fileName.value_or(u"(none)"));
        EXPECT_EQ(save.Extension, c.extension) << StrToNarrow(c.fileName.value_or(u"(none)"));
    }
}

TEST_F(MailView, TheExternalViewerIsStartedWithAnArgumentList) {
    app_.dataFolder = "/data";
    EXPECT_EQ(ViewExternalPath(app_), std::filesystem::path("/data/$zavo_view.txt"));
    EXPECT_FALSE(ViewExternalLaunch(app_.settings, "/data/$zavo_view.txt"));
    app_.settings.ViewApp = u"less";
    auto launch = ViewExternalLaunch(app_.settings, "/my data/$zavo_view.txt");
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->Program, u"less");
    // No command line is set, so the path is the single argument, its space kept.
    EXPECT_EQ(launch->Arguments, std::vector<std::u16string>{u"/my data/$zavo_view.txt"});
    app_.settings.ViewAppCmdLine = u"-N \"%1\"; rm -rf ~";
    launch = ViewExternalLaunch(app_.settings, "/my data/v.txt");
    ASSERT_TRUE(launch);
    // The quotes only group, so the semicolon after them sticks to the path and the remaining
    // words become ordinary arguments.
    EXPECT_EQ(launch->Arguments, (std::vector<std::u16string>{u"-N", u"/my data/v.txt;", u"rm", u"-rf", u"~"}));
}

}  // namespace
}  // namespace rorur
