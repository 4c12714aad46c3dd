// The "Filter" page and the "Filter item" dialog through their real widgets:
// the switch grays the page, and a content shows as "matches" or "contains"
// while the stored pattern stays as the rules are evaluated.
#include "ui/filter_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

#include "store/filter.h"

#include "ui/settings_test_util.h"

namespace rorur {
namespace {

using testing_support::WhenModalOpens;

// Object names as the page gives them to its buttons. Button() looks each one up, so an entry has
// to equal the widget's name exactly.
const char* const kPageButtons[] = {"up", "down", "add", "edit", "delete"};

// Builds an enabled rule with a single condition. The second header and content stay empty, and a
// test that needs both conditions fills them in afterwards.
std::unique_ptr<Filter> Rule(const char16_t* header, const char16_t* content) {
    auto rule = std::make_unique<Filter>();
    rule->Enable = 1;
    rule->Action = FILTER_MARK_DELETE;
    rule->Header1 = header;
    rule->Content1 = content;
    rule->Header2 = u"";
    rule->Content2 = u"";
    return rule;
}

// Drives the real page over a mailbox held by the fixture. Tests fill box_ before Open(), because
// the page's list has to show the rules that are already there.
class FilterPageTest : public testing::Test {
protected:
    void Open() {
        page_.reset(MakeFilterPage(box_));
        page_->show();
    }
    // findChild gives null when no child has this object name, so the names here and in the two
    // lookups below must follow the page's own.
    QCheckBox* Enable() const { return page_->findChild<QCheckBox*>(QStringLiteral("FilterEnable")); }
    QTreeWidget* List() const { return page_->findChild<QTreeWidget*>(QStringLiteral("filterList")); }
    QPushButton* Button(const char* name) const { return page_->findChild<QPushButton*>(QString::fromLatin1(name)); }

    // Declared before page_ so that it is destroyed after it: the page is built on this mailbox
    // and must not outlive it.
    MailBox box_;
    std::unique_ptr<SettingsPage> page_;
};

TEST_F(FilterPageTest, EnableFilterGraysTheListAndEveryButton) {
    box_.filtersOn = false;
    box_.Filters.push_back(Rule(u"Subject:", u"*sale*"));
    Open();
    // Reads the widgets afresh at each call, the list first and then the buttons in the order of
    // kPageButtons, so a failed comparison shows by position which widget is wrong.
    auto enabledStates = [this] {
        std::vector<bool> states{List()->isEnabled()};
        for (const char* name : kPageButtons) states.push_back(Button(name)->isEnabled());
        return states;
    };
    // One entry for the list plus one for each button: 1 + 5 = 6 values. The size follows
    // kPageButtons when a button is added.
    const std::vector<bool> allOff(1 + std::size(kPageButtons), false);
    const std::vector<bool> allOn(1 + std::size(kPageButtons), true);
    EXPECT_EQ(enabledStates(), allOff);
    Enable()->click();
    EXPECT_EQ(enabledStates(), allOn);
    // The second click brings the switch back to off, which is why Apply() below must store false
    // again.
    Enable()->click();
    EXPECT_EQ(enabledStates(), allOff);
    // The rules stay as they were.
    page_->Apply();
    EXPECT_FALSE(box_.filtersOn);
    ASSERT_EQ(box_.Filters.size(), 1u);
    EXPECT_EQ(box_.Filters[0]->Content1, u"*sale*");
}

// One row of the table: the stored pattern, and the choice and text the dialog must show for it.
// The last two are compared through fromLatin1, so they have to stay within Latin-1.
struct PatternCase {
    const char* name;
    const char16_t* stored;
    const char* match;
    const char* shown;
};

// A pattern with "*" on both sides around some text opens as "contains".
const PatternCase kPatternCases[] = {
    {"AroundText", u"*lottery*", "contains", "lottery"},
    {"WholeValue", u"[spam]", "matches", "[spam]"},
    {"StarAtOneEnd", u"newsletter*", "matches", "newsletter*"},
    {"StarInside", u"*a*b*", "contains", "a*b"},
    {"StarAlone", u"*", "matches", "*"},
    {"TwoStars", u"**", "matches", "**"},
    {"Empty", u"", "matches", ""},
};

class FilterPatternTest : public FilterPageTest, public testing::WithParamInterface<PatternCase> {};

TEST_P(FilterPatternTest, OpensAsShownAndIsStoredUnchanged) {
    const PatternCase& c = GetParam();
    // With the filters off the "edit" button would be gray, and a click on a disabled button does
    // nothing.
    box_.filtersOn = true;
    box_.Filters.push_back(Rule(u"Subject:", c.stored));
    // The second condition gets the same pattern, so one row of the table checks both halves of
    // the dialog.
    box_.Filters[0]->Header2 = u"From:";
    box_.Filters[0]->Content2 = c.stored;
    Open();
    List()->topLevelItem(0)->setSelected(true);
    // The expectations sit in a callback. Without this flag the test would pass unnoticed if the
    // dialog never opened.
    bool seen = false;
    // Registered before the click, since the click is what opens the dialog.
    WhenModalOpens<FilterItemDialog>([&](FilterItemDialog& dialog) {
        seen = true;
        EXPECT_EQ(dialog.Match1()->currentText(), QString::fromLatin1(c.match));
        EXPECT_EQ(dialog.Content1()->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(dialog.Match2()->currentText(), QString::fromLatin1(c.match));
        EXPECT_EQ(dialog.Content2()->text(), QString::fromLatin1(c.shown));
    });
    Button("edit")->click();
    ASSERT_TRUE(seen);
    page_->Apply();
    ASSERT_EQ(box_.Filters.size(), 1u);
    // The way back must restore the stars taken off for display: "*a*b*" is shown as "a*b" with
    // "contains" and has to be stored as "*a*b*" again, while "newsletter*" is shown and stored as
    // it is.
    EXPECT_EQ(box_.Filters[0]->Content1, c.stored);
    EXPECT_EQ(box_.Filters[0]->Content2, c.stored);
}

// The row's name ends the test's name, as in
// Patterns/FilterPatternTest.OpensAsShownAndIsStoredUnchanged/StarAlone. GoogleTest needs these
// names unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Patterns, FilterPatternTest, testing::ValuesIn(kPatternCases),
                         [](const testing::TestParamInfo<PatternCase>& row) { return row.param.name; });

TEST_F(FilterPageTest, ContainsFindsTheTextInsideTheSubject) {
    box_.filtersOn = true;
    Open();
    WhenModalOpens<FilterItemDialog>([](FilterItemDialog& dialog) {
        // The dialog says how a content is compared.
        const auto* hint = dialog.findChild<QLabel*>(QStringLiteral("matchHint"));
        // Inside the lambda a failed ASSERT leaves only the lambda; the test body goes on after
        // the click.
        ASSERT_NE(hint, nullptr);
        EXPECT_TRUE(hint->text().contains(QStringLiteral("whole header value")));
        EXPECT_TRUE(hint->text().contains(QStringLiteral("\"contains\"")));
        EXPECT_EQ(dialog.Match1()->currentText(), QStringLiteral("matches"));  // a new rule
        dialog.Action()->setCurrentIndex(dialog.Action()->findText(QStringLiteral("Mark for deletion")));
        dialog.Item1()->setEditText(QStringLiteral("Subject:"));
        dialog.Match1()->setCurrentIndex(dialog.Match1()->findText(QStringLiteral("contains")));
        dialog.Content1()->setText(QStringLiteral("[spam]"));
    });
    Button("add")->click();
    // Choosing "contains" puts a star on each side of the typed text, so the list shows the stored
    // form and not what was typed.
    EXPECT_EQ(List()->topLevelItem(0)->text(FILTER_COLUMN_CONTENT1), QStringLiteral("*[spam]*"));
    page_->Apply();
    ASSERT_EQ(box_.Filters.size(), 1u);
    EXPECT_EQ(box_.Filters[0]->Content1, u"*[spam]*");
    const std::string raw = "From: a@example.org\r\nSubject: Re: [SPAM] cheap offer\r\n\r\nbody\r\n";
    // The result is a bit mask with the action as the bit number. Equality also proves that no
    // other action's bit is set. The rule has "[spam]" and the mail "[SPAM]", so the comparison
    // must ignore case.
    EXPECT_EQ(FilterEvaluate(box_, raw), 1 << FILTER_MARK_DELETE);
}

TEST(FilterItemDialogTest, UncheckedItemGraysEveryInputWithTheMatchChoices) {
    QTreeWidget list;
    list.setColumnCount(FILTER_COLUMN_COUNT);
    FilterItemDialog dialog(&list, -1, nullptr);
    for (QWidget* input :
         std::initializer_list<QWidget*>{dialog.Action(), dialog.Item1(), dialog.Match1(), dialog.Content1(),
                                         dialog.Item2(), dialog.Match2(), dialog.Content2()}) {
        // Each round ends with the box checked, so this call is a real change in every round and
        // the toggle signal is emitted both ways.
        dialog.Enable()->setChecked(false);
        EXPECT_FALSE(input->isEnabled());
        dialog.Enable()->setChecked(true);
        EXPECT_TRUE(input->isEnabled());
    }
}

}  // namespace
}  // namespace rorur
