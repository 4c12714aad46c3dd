/*
 * Runs small MIME bodies through MailBodyText and checks what the mail view builds from the
 * resulting part list: which part is shown as text, which ones become menu items, and how a
 * picture is found by its content id. The Parts helper keeps the body in the fixture, because
 * reading a part later needs that same body next to the part list. The last test needs no parts;
 * it scans HTML strings for addresses that would be fetched from the network.
 */
#include "text/mail_parts.h"

#include <gtest/gtest.h>

#include "text/codepage.h"
#include "text/utf8.h"

namespace rorur {
namespace {

using WideOpt = std::optional<std::u16string>;

// The local code page belongs to the process, not to the test, so the fixture switches it to UTF-8
// and puts the earlier one back. GoogleTest builds a new fixture object per test, so old_ is read
// again each time.
class MailParts : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs and restores the code
    // page.
    void SetUp() override { ASSERT_TRUE(CodePage::SetLocal("UTF-8")); }
    void TearDown() override { CodePage::SetLocal(old_); }

    // The parts MailBodyText finds in a body of that type.
    std::vector<MimePart> Parts(const std::u16string& type, const std::u16string& body, int mode = kMailBodyDecoded,
                                bool multipart = true) {
        // The body stays in the member after the return, since callers pass *body_ to
        // MimePartShownText and MimePartDecode. The next call overwrites it, so parts from an
        // earlier call must not be read against *body_ any more.
        body_ = body;
        type_ = type;
        std::vector<MimePart> parts;
        // No test sets encoding_, so the mail as a whole has no transfer encoding; only the parts
        // may name one in their own headers.
        MailBodyText({body_, type_, encoding_, multipart}, mode, parts);
        return parts;
    }

    WideOpt body_, type_, encoding_;

private:
    // Initialised when the fixture is constructed, which is before SetUp changes the code page;
    // reading it later would only give "UTF-8".
    std::string old_ = CodePage::Local().Name();
};

// Two versions of one text: part 0 is plain, part 1 is HTML. The line break before a "--b" line
// belongs to the boundary, so the HTML text is expected without a trailing CRLF.
const char16_t kAlternative[] =
    u"--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nplain words\r\n"
    u"--b\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>html words</p>\r\n--b--\r\n";

// The HTML refers to the picture as "logo@x" while the header has it in angle brackets. "iVBORw=="
// is base64 for four bytes, 0x89 and then "PNG".
const char16_t kRelated[] =
    u"--r\r\nContent-Type: text/html\r\n\r\n<img src=\"cid:logo@x\">\r\n"
    u"--r\r\nContent-Type: image/png\r\nContent-ID: <logo@x>\r\nContent-Transfer-Encoding: base64\r\n\r\n"
    u"iVBORw==\r\n--r--\r\n";

// The preference only matters when the mail really offers both versions of its text; the cases
// below take away one condition at a time.
TEST_F(MailParts, TheShownTextFollowsThePlainTextPreference) {
    const auto parts = Parts(u"multipart/alternative; boundary=b", kAlternative);
    ASSERT_EQ(parts.size(), 2u);
    const ShownText plain = ShownTextChoose(parts, true);
    EXPECT_EQ(plain.Part, 0u);
    EXPECT_FALSE(plain.Html);
    EXPECT_TRUE(plain.HasAlternative);
    const ShownText html = ShownTextChoose(parts, false);
    EXPECT_EQ(html.Part, 1u);
    EXPECT_TRUE(html.Html);
    // Read before the next call of Parts, which replaces body_.
    EXPECT_EQ(MimePartShownText(parts[1], *body_), u"<p>html words</p>");

    // An HTML-only mail shows its HTML whatever the preference.
    const auto only = Parts(u"text/html; charset=utf-8", u"<b>hi</b>\r\n", kMailBodyDecoded, false);
    EXPECT_TRUE(ShownTextChoose(only, true).Html);
    EXPECT_FALSE(ShownTextChoose(only, true).HasAlternative);
    // A text file attached after the HTML text is no plain alternative.
    const auto attached = Parts(u"multipart/mixed; boundary=m",
                                u"--m\r\nContent-Type: text/html\r\n\r\n<p>x</p>\r\n--m\r\nContent-Type: text/plain; "
                                u"name=notes.txt\r\n\r\nnotes\r\n--m--\r\n");
    // The plain part has index 1 and the preference asks for plain text, yet part 0 is chosen: in
    // multipart/mixed a later named text is a file and not another version of the HTML.
    EXPECT_TRUE(ShownTextChoose(attached, true).Html);
    EXPECT_EQ(ShownTextChoose(attached, true).Part, 0u);
}

// Each row goes the whole way from body to part list to shown text to menu, and checks the three
// flags as well as the labels in their order.
TEST_F(MailParts, TheAttachmentMenuListsEveryPartThatIsNotShown) {
    struct Case {
        const char* name;
        std::u16string type;
        std::u16string body;
        int mode;
        bool viewSource, viewText, deleteAttach;
        std::vector<std::u16string> labels;
    };
    // Five parts, of which the first is shown, so four items remain. The forwarded message counts
    // as one part; its inner subject and text add no items.
    const std::u16string mixed =
        u"--m\r\nContent-Type: text/plain\r\n\r\ntext\r\n"
        u"--m\r\nContent-Type: image/png; name=a.png\r\n\r\nAAAA\r\n"
        u"--m\r\nContent-Type: application/pdf\r\n\r\nBBBB\r\n"
        u"--m\r\nContent-Type: message/rfc822\r\n\r\nSubject: x\r\n\r\nfwd\r\n"
        u"--m\r\n\r\nno type\r\n--m--\r\n";
    // The first two rows differ only in the mode: viewing the source of a single text part offers
    // the way back to the text, and the decoded view of it offers nothing.
    const Case cases[] = {
        {"plain single part", u"text/plain", u"hello\r\n", kMailBodyDecoded, false, false, false, {}},
        {"source view", u"text/plain", u"hello\r\n", kMailBodySource, false, true, false, {}},
        // The shown text gets no item; a part without a name gets its type, the
        // part without a type "Attach"... unless it is the first text-like one.
        {"mixed",
         u"multipart/mixed; boundary=m",
         mixed,
         kMailBodyDecoded,
         true,
         false,
         true,
         {u"a.png", u"application/pdf", u"message/rfc822", u"Attach"}},
        {"related: the pictures of an HTML text",
         u"multipart/related; boundary=r",
         kRelated,
         kMailBodyDecoded,
         true,
         false,
         true,
         {u"image/png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whether the mail is a multipart is worked out from the start of its type, here and again
        // for the menu, so that both calls get the same answer.
        const auto parts = Parts(c.type, c.body, c.mode, c.type.find(u"multipart") == 0);
        const ShownText shown = ShownTextChoose(parts, true);
        // In source view no part is passed as shown, because the screen then holds the raw mail
        // and not one of its parts.
        const AttachmentMenu menu = AttachmentMenuBuild(parts, c.type.find(u"multipart") == 0, c.mode,
                                                        c.mode == kMailBodyDecoded ? shown.Part : std::nullopt);
        EXPECT_EQ(menu.ViewSource, c.viewSource);
        EXPECT_EQ(menu.ViewText, c.viewText);
        EXPECT_EQ(menu.DeleteAttach, c.deleteAttach);
        std::vector<std::u16string> labels;
        for (const AttachmentItem& item : menu.Items) labels.push_back(item.Label);
        EXPECT_EQ(labels, c.labels);
    }
}

// The body ends inside the GIF data without a closing "--m--". The incomplete part keeps its item
// and its name but is disabled, while the complete one before it stays usable.
TEST_F(MailParts, AMailCutOffInsideAPartGraysThatPartAndMarksForwardedMail) {
    const auto parts = Parts(u"multipart/mixed; boundary=m",
                             u"--m\r\nContent-Type: text/plain\r\n\r\ntext\r\n"
                             u"--m\r\nContent-Type: message/rfc822\r\n\r\nSubject: x\r\n\r\nfwd\r\n"
                             u"--m\r\nContent-Type: image/gif; name=\"cut.gif\"\r\n\r\nR0lGOD");
    // No shown part is passed, yet three parts give two items: the leading text part is still left
    // out.
    const AttachmentMenu menu = AttachmentMenuBuild(parts, true, kMailBodyDecoded, std::nullopt);
    ASSERT_EQ(menu.Items.size(), 2u);
    EXPECT_TRUE(menu.Items[0].Enabled);
    EXPECT_TRUE(menu.Items[0].Message);
    EXPECT_EQ(menu.Items[1].Label, u"cut.gif");
    EXPECT_FALSE(menu.Items[1].Enabled);
    EXPECT_FALSE(menu.Items[1].Message);

    // A single-part picture is one item named by its type's "name".
    const auto picture = Parts(u"image/gif; name=\"pic.gif\"", u"R0lGOD\r\n", kMailBodyDecoded, false);
    // With a single part the source can be viewed, but there is nothing to delete, because the
    // picture is the whole mail.
    const AttachmentMenu single = AttachmentMenuBuild(picture, false, kMailBodyDecoded, std::nullopt);
    ASSERT_EQ(single.Items.size(), 1u);
    EXPECT_EQ(single.Items[0].Label, u"pic.gif");
    EXPECT_TRUE(single.ViewSource);
    EXPECT_FALSE(single.DeleteAttach);
}

// The id is stored as the header has it, brackets included, and the lookup accepts both spellings.
// An empty id finds nothing, so a part without a Content-ID, such as part 0 here, cannot match by
// accident.
TEST_F(MailParts, ContentIdsAreFoundWithOrWithoutTheirBrackets) {
    const auto parts = Parts(u"multipart/related; boundary=r", kRelated);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[1].ContentId, u"<logo@x>");
    EXPECT_EQ(MimePartFindByContentId(parts, u"logo@x"), 1u);
    EXPECT_EQ(MimePartFindByContentId(parts, u"<logo@x>"), 1u);
    EXPECT_EQ(MimePartFindByContentId(parts, u"other@x"), std::nullopt);
    EXPECT_EQ(MimePartFindByContentId(parts, u""), std::nullopt);
    // The length is given because the expected value is four raw bytes and not text.
    EXPECT_EQ(MimePartDecode(parts[1], *body_), std::string("\x89PNG", 4));
}

// Covers upper case, blanks around "=", missing quotes, addresses starting with "//", CSS and
// srcset. "&#104;" is the letter h, so character references have to be resolved before the scheme
// is compared. A link that must be clicked, "cid:" and "data:" pictures, and an address in the
// running text load nothing and give false.
TEST(HtmlRemoteContent, FindsEveryWayAPictureIsLoadedFromTheNetwork) {
    const std::pair<const char16_t*, bool> cases[] = {
        {u"<img src=\"http://tracker.example/p.gif\">", true},
        {u"<IMG SRC = 'https://t.example/p.gif'>", true},
        {u"<img src=//t.example/p.gif>", true},
        {u"<td background=\"http://t.example/bg.png\">", true},
        {u"<div style=\"background: url( 'http://t.example/a' )\">", true},
        {u"<style>@import \"https://t.example/s.css\";</style>", true},
        {u"<link rel=stylesheet href=\"http://t.example/s.css\">", true},
        {u"<img srcset=\"https://t.example/2x.png 2x\">", true},
        {u"<img src=\"&#104;ttp://t.example/p.gif\">", true},
        {u"<img src=\"cid:logo@x\"> <a href=\"https://shop.example/\">shop</a>", false},
        {u"<img src=\"data:image/png;base64,iVBO\">", false},
        {u"<p>see http://example.org/ for more</p>", false},
    };
    for (const auto& [html, remote] : cases) EXPECT_EQ(HtmlHasRemoteContent(html), remote) << Utf16ToUtf8(html);
}

}  // namespace
}  // namespace rorur
