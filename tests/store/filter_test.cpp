/*
 * Checks mail filtering at three depths: one pattern against one header of raw text, a box's rule
 * list turned into a mask of action bits, and a received message on which that mask takes effect.
 * The fixture holds the account box, whose Filters list Rule extends, and a savebox that takes
 * copies. Both live as long as the test, so rules and items pile up from call to call. The
 * expected counts and masks therefore depend on the order of the steps.
 */
#include "store/filter.h"

#include <algorithm>

#include "store/mail_list.h"

#include "store_test_util.h"

namespace rorur {
namespace {

class FilterTest : public test::Utf8Test {
protected:
    // Also switches filtering on, so a test that wants it off has to clear filtersOn after its
    // last Rule call. A null header or content leaves that field as Filter constructs it.
    void Rule(int action, const char16_t* header1, const char16_t* content1, const char16_t* header2 = nullptr,
              const char16_t* content2 = nullptr, int enable = 1) {
        auto rule = std::make_unique<Filter>();
        rule->Enable = enable;
        rule->Action = action;
        if (header1) rule->Header1 = header1;
        if (content1) rule->Content1 = content1;
        if (header2) rule->Header2 = header2;
        if (content2) rule->Content2 = content2;
        box.Filters.push_back(std::move(rule));
        box.filtersOn = true;
    }
    Received Receive(const std::string& raw) { return ReceiveMessage(box, savebox, raw, nullptr, MailFillOptions{}); }

    MailBox box;
    MailBox savebox;
    const std::string sale = "Subject: Big SALE\r\nTo: a\r\nTo: b\r\nMessage-Id: <s@x>\r\n\r\nbody\r\n";
    const std::string headerOnly = "Subject: Big SALE\r\nMessage-Id: <h@x>\r\n\r\n";
};

// The pattern has to cover the whole value: "sale" fails on "Big SALE", while "*sale*" passes and
// also accepts plain "sale", as * may stand for nothing. A missing header behaves like an empty
// value, which "*" accepts and "?" does not. Repeated headers are matched as one text joined by
// commas.
TEST_F(FilterTest, MatchingIsWholeValueWildcardWithAsciiCaseFolding) {
    const struct {
        const char* raw;
        const char16_t* header;
        std::optional<std::u16string> pattern;
        bool match;
    } cases[] = {
        {"Subject: Big SALE\r\n\r\n", u"Subject:", u"*sale*", true},
        {"Subject: sale\r\n\r\n", u"Subject:", u"*sale*", true},
        {"Subject: Big SALE\r\n\r\n", u"Subject:", u"sale", false},
        {"Subject: SaLe\r\n\r\n", u"Subject:", u"sale", true},
        {"Subject: x\r\n\r\n", u"From:", u"*", true},
        {"Subject: x\r\n\r\n", u"From:", u"", true},
        {"Subject: x\r\n\r\n", u"From:", std::nullopt, true},
        {"Subject: x\r\n\r\n", u"From:", u"?", false},
        {"To: a\r\nTo: b\r\n\r\n", u"To:", u"a,b", true},
        {"Subject: =?UTF-8?Q?caf=C3=A9?=\r\n\r\n", u"Subject:", u"caf?", true},
        {"Subject: \xC3\xA9t\xC3\xA9\r\n\r\n", u"Subject:", u"\u00C9t\u00C9", false},  // no folding beyond ASCII
    };
    // The encoded word is decoded before matching, so the ? in "caf?" stands for one character and
    // not for its two UTF-8 bytes.
    for (const auto& c : cases) EXPECT_EQ(FilterMatch(c.raw, c.header, c.pattern), c.match) << c.raw;
}

// With no rule applying, the answer is the download bit. The steps share one rule list and change
// it in place, so each starts from what the one before left.
TEST_F(FilterTest, RulesThatDoNotApply) {
    EXPECT_EQ(FilterEvaluate(box, sale), kFilterBitDownload);  // no rules
    Rule(FILTER_NOT_DOWNLOAD, u"Subject:", u"*");
    box.filtersOn = false;
    EXPECT_EQ(FilterEvaluate(box, sale), kFilterBitDownload);
    box.filtersOn = true;
    EXPECT_EQ(FilterEvaluate(box, ""), kFilterBitDownload);
    box.Filters[0]->Enable = 0;
    EXPECT_EQ(FilterEvaluate(box, sale), kFilterBitDownload);
    box.Filters[0]->Enable = 1;
    box.Filters[0]->Header1 = u"";
    EXPECT_EQ(FilterEvaluate(box, sale), kFilterBitDownload);  // no header: never applies
    box.Filters[0]->Header1 = u"Subject:";
    box.Filters[0]->Content1.reset();
    EXPECT_EQ(FilterEvaluate(box, sale), kFilterBitNotDownload);  // empty pattern: every message
    // Both conditions must hold. The Subject matches, but To is "a,b", so no read bit joins the
    // result of the first rule.
    Rule(FILTER_MARK_READ, u"Subject:", u"*SALE*", u"To:", u"nobody");
    EXPECT_EQ(FilterEvaluate(box, sale), kFilterBitNotDownload);  // second condition fails
    box.Filters.emplace_back();                                   // an absent rule, moved to the front, is skipped
    std::rotate(box.Filters.begin(), box.Filters.end() - 1, box.Filters.end());
    EXPECT_EQ(FilterEvaluate(box, sale), kFilterBitNotDownload);
}

// Action n sets bit 1 << n: not download is 1, download 2, delete mark 8, read mark 16, savebox
// copy 32. After download no later rule adds anything, but after not download other groups still
// count. So read, download, copy gives 16 + 2 = 18, and not download, copy gives 1 + 32 = 33.
TEST_F(FilterTest, EarliestRuleWinsWithinEachGroup) {
    const struct {
        const char* name;
        std::vector<int> actions;
        int bits;
    } cases[] = {
        {"not download then download", {FILTER_NOT_DOWNLOAD, FILTER_DOWNLOAD}, 1},
        {"download then not download", {FILTER_DOWNLOAD, FILTER_NOT_DOWNLOAD}, 2},
        {"delete mark then download mark", {FILTER_MARK_DELETE, FILTER_MARK_DOWNLOAD}, 8},
        {"download stops later marks", {FILTER_DOWNLOAD, FILTER_MARK_DELETE, FILTER_MARK_READ}, 2},
        {"earlier actions stay", {FILTER_MARK_READ, FILTER_DOWNLOAD, FILTER_COPY_SAVEBOX}, 18},
        {"not download and copy", {FILTER_NOT_DOWNLOAD, FILTER_COPY_SAVEBOX}, 33},
        {"an action of 0 or less is not download", {-3}, 1},
        {"unknown actions add their bit", {7}, 128},
    };
    for (const auto& c : cases) {
        box.Filters.clear();
        for (int action : c.actions) Rule(action, u"Subject:", u"*sale*");
        EXPECT_EQ(FilterEvaluate(box, sale), c.bits) << c.name;
    }
}

TEST_F(FilterTest, ReceiveKeepsDropsAndMarks) {
    Received kept = Receive(sale);
    ASSERT_EQ(kept.result, ReceiveResult::Kept);
    EXPECT_EQ(box.Items.size(), 1u);
    EXPECT_EQ(kept.item->mark, MailMark::Unread);

    // The two rules touch different fields, the mark and the status, so both show on the same
    // item.
    Rule(FILTER_MARK_DELETE, u"Subject:", u"*sale*");
    Rule(FILTER_MARK_READ, u"Subject:", u"*sale*");
    kept = Receive(sale);
    ASSERT_EQ(kept.result, ReceiveResult::Kept);
    EXPECT_EQ(kept.item->status, MailStatus::Read);
    EXPECT_EQ(kept.item->mark, MailMark::Delete);
    kept = Receive(headerOnly);  // no body: not marked as read
    EXPECT_EQ(kept.item->status, MailStatus::HeaderOnly);
    EXPECT_EQ(kept.item->mark, MailMark::Delete);

    box.Filters.clear();
    Rule(FILTER_NOT_DOWNLOAD, u"Subject:", u"*sale*");
    EXPECT_EQ(Receive(sale).result, ReceiveResult::Dropped);
    // The three are sale twice and headerOnly once: this box keeps a repeated Message-Id, and the
    // dropped message adds nothing.
    EXPECT_EQ(box.Items.size(), 3u);
}

TEST_F(FilterTest, CopyToSaveboxOncePerMessageAndOnlyWithABody) {
    box.Name = u"Work";
    Rule(FILTER_NOT_DOWNLOAD, u"Subject:", u"*sale*");
    Rule(FILTER_COPY_SAVEBOX, u"Subject:", u"*sale*");
    // Dropped speaks of the account box alone; the copy to the savebox is still made.
    EXPECT_EQ(Receive(sale).result, ReceiveResult::Dropped);
    EXPECT_EQ(box.Items.size(), 0u);
    ASSERT_EQ(savebox.Items.size(), 1u);
    EXPECT_EQ(savebox.Items[0]->MailBoxName, u"Work");
    EXPECT_EQ(savebox.Items[0]->Body, u"body\r\n");
    EXPECT_EQ(Receive(sale).result, ReceiveResult::Dropped);
    EXPECT_EQ(savebox.Items.size(), 1u);  // the same Message-Id is there already
    // This message matches both rules and has a Message-Id of its own, so only the missing body
    // keeps it out.
    Receive(headerOnly);
    EXPECT_EQ(savebox.Items.size(), 1u);
}

}  // namespace
}  // namespace rorur
