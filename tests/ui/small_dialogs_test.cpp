// The password question, the new-mail box, "Initialise" and "About" through
// their real widgets.
#include "ui/small_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "ui/about_dialog.h"

namespace rorur {
namespace {

// Ask blocks until its prompt is closed, so the checks on the open prompt run from a timer inside
// that call.
TEST(PasswordPromptTest, CaptionHiddenTextAndOnlyOneAtATime) {
    // Starts out holding an answer, so that the EXPECT_FALSE further down proves that the nested
    // Ask came back empty and did not merely fail to run.
    std::optional<PasswordAnswer> second = PasswordAnswer{};
    // The zero timer is queued before Ask and fires in the event loop that Ask runs; set up after
    // the call, it would never get its turn.
    QTimer::singleShot(0, [&second] {
        auto* prompt = PasswordPrompt::Open();
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->windowTitle(), QStringLiteral("Rorur - [Home]"));
        EXPECT_EQ(prompt->Password()->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(prompt->DoNotSave()->isChecked());
        EXPECT_FALSE(prompt->DoNotSave()->isHidden());
        second = PasswordPrompt::Ask(u"Work", true, nullptr);  // the open one stays
        prompt->Password()->setText(QStringLiteral("typed pw"));
        prompt->DoNotSave()->setChecked(false);
        prompt->accept();
    });
    const std::optional<PasswordAnswer> answer = PasswordPrompt::Ask(u"Home", true, nullptr);
    EXPECT_FALSE(second);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->password, u"typed pw");
    EXPECT_FALSE(answer->doNotSave);
    EXPECT_EQ(PasswordPrompt::Open(), nullptr);

    // Open() gives the prompt only while Ask is running, and the lambda relies on that when it
    // dereferences the result. Rejecting must come back as no answer, not as one with an empty
    // password.
    QTimer::singleShot(0, [] { PasswordPrompt::Open()->reject(); });
    EXPECT_FALSE(PasswordPrompt::Ask(u"Home", true, nullptr));
}

TEST(PasswordPromptTest, WithoutKeepFlagTheBoxIsHidden) {
    PasswordPrompt prompt(u"Untitled", false, nullptr);
    // isHidden tells an explicit hide apart from a parent that was never shown; isVisible would be
    // false here for either flag.
    EXPECT_TRUE(prompt.DoNotSave()->isHidden());
}

// The version text of sent mail's X-Mailer line (smtp_session_test holds it
// too), shown by both windows that name the version.
TEST(ProductVersionTest, AboutAndTheNewMailBoxShowTheMailerText) {
    const QString mailer = QStringLiteral("Rorur Ver. 1.0.1.4 Beta 2");
    AboutDialog about(QStringLiteral("information"));
    EXPECT_EQ(about.Product()->text(), mailer);
    NewMailBox box({});
    EXPECT_EQ(box.windowTitle(), mailer);
}

TEST(NewMailBoxTest, TextsAndAnswers) {
    int viewed = 0;
    NewMailBox box([&viewed] { ++viewed; });
    EXPECT_EQ(box.windowTitle(), ProductNameAndVersion());
    EXPECT_TRUE(box.windowTitle().startsWith(QStringLiteral("Rorur ")));
    bool found = false;
    for (QLabel* label : box.findChildren<QLabel*>())
        found |= label->text() == QStringLiteral("You've got new mail!\nWould you like to view it now?");
    EXPECT_TRUE(found);
    EXPECT_EQ(box.Yes()->text(), QStringLiteral("&Yes"));
    EXPECT_EQ(box.No()->text(), QStringLiteral("&No"));
    box.Notify(false);
    EXPECT_TRUE(box.Showing());
    // No hides the box without running the callback, so the count stays 0; the same object then
    // serves a second notice, where Yes raises it to 1.
    box.No()->click();
    EXPECT_FALSE(box.Showing());
    EXPECT_EQ(viewed, 0);
    box.Notify(true);
    box.Yes()->click();
    EXPECT_FALSE(box.Showing());  // kept, hidden, for the next notice
    EXPECT_EQ(viewed, 1);
}

// One row: with fromNumber false the dialog keeps its default choice and `typed` is not used;
// lastNo is what the account must hold after OK.
struct InitialiseCase {
    const char* name;
    bool fromNumber;
    const char* typed;
    int lastNo;
};

class InitialiseTest : public testing::TestWithParam<InitialiseCase> {};

TEST_P(InitialiseTest, LastNo) {
    const InitialiseCase& c = GetParam();
    MailBox box;
    // A start value that no row expects, so a dialog that left LastNo alone would fail in each of
    // them.
    box.LastNo = 7;
    InitialiseDialog dialog(box, nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Initialise"));
    EXPECT_TRUE(dialog.NewMailOnly()->isChecked());
    EXPECT_FALSE(dialog.Number()->isEnabled());
    EXPECT_EQ(dialog.Number()->text(), QStringLiteral("1"));
    if (c.fromNumber) {
        dialog.FromNumber()->setChecked(true);
        EXPECT_TRUE(dialog.Number()->isEnabled());
        dialog.Number()->setText(QString::fromLatin1(c.typed));
    }
    dialog.accept();
    EXPECT_EQ(box.LastNo, c.lastNo);
}

// A number above zero is stored as typed ("5" gives 5), while "0" and an empty field give -1, the
// same as the new-mail-only choice.
const InitialiseCase kInitialiseCases[] = {
    {"NewMailOnly", false, "", -1},
    {"FromFive", true, "5", 5},
    {"FromZeroIsAfresh", true, "0", -1},
    {"EmptyIsAfresh", true, "", -1},
};
// The row's name becomes the end of the test's name, as in Cases/InitialiseTest.LastNo/FromFive,
// so it must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, InitialiseTest, testing::ValuesIn(kInitialiseCases),
                         [](const testing::TestParamInfo<InitialiseCase>& row) { return std::string(row.param.name); });

TEST(InitialiseSizeTest, BytesBelowOneKilobyteElseWholeKilobytes) {
    // The grouping mark in 1023 and 1500 depends on the locale, so the expected texts are built
    // with it. Kilobytes are cut, not rounded: 2047 bytes show as 1 KB.
    const QLocale locale;
    EXPECT_EQ(InitialiseSizeText(1023), locale.toString(1023) + QStringLiteral(" bytes"));
    EXPECT_EQ(InitialiseSizeText(1024), QStringLiteral("1 KB"));
    EXPECT_EQ(InitialiseSizeText(1500 * 1024), locale.toString(1500) + QStringLiteral(" KB"));
    MailBox box;
    box.MailCnt = 42;
    box.MailSize = 2047;
    InitialiseDialog dialog(box, nullptr);
    EXPECT_EQ(dialog.MailCount()->text(), QStringLiteral("42"));
    EXPECT_EQ(dialog.TotalSize()->text(), QStringLiteral("1 KB"));
}

}  // namespace
}  // namespace rorur

#include <QComboBox>

#include "ui/qt_text.h"
#include "ui/trust_certificate.h"

namespace rorur {
namespace {

std::u16string Refusal(const std::u16string& fingerprint) {
    return u"Server certificate not trusted: self-signed certificate\nSHA-256 fingerprint: " + fingerprint;
}

std::u16string SampleFingerprint() {
    std::u16string text;
    // Gives 32 pairs, A0:A1: up to A9 and round again, with a colon before all but the first: the
    // shape of a SHA-256 fingerprint, 95 characters long.
    for (int i = 0; i < 32; ++i) text += (i ? u":" : u"") + std::u16string(u"A") + char16_t(u'0' + i % 10);
    return text;
}

TEST(TrustCertificateTest, OnlyRefusalsOfferIt) {
    MailBoxTable table;
    // No timer answers a dialog here, so the call has to return without opening one.
    EXPECT_FALSE(OfferCertificateTrust(table, u"Connection failed", u"Error - Home", nullptr));
}

TEST(TrustCertificateTest, TrustKeepsTheFingerprintForTheChosenConnection) {
    MailBoxTable table;
    table[MailBoxTableAdd(table)].Name = u"Home";
    MailBox& work = table[MailBoxTableAdd(table)];
    work.Name = u"Work";
    // Work is the only account set to TLS, which is why the Outbox refusal below passes over Home
    // although Home comes first.
    work.SmtpSecurity = SECURITY_TLS;
    const std::u16string fingerprint = SampleFingerprint();
    TrustCertificateBox pop(table, Refusal(fingerprint), u"Error - Work", Q(fingerprint).toStdString(), nullptr);
    EXPECT_EQ(pop.Connection()->currentText(), QStringLiteral("Work (POP3 )"));
    pop.accept();
    EXPECT_EQ(work.PopCertFingerprint, fingerprint);
    EXPECT_FALSE(work.SmtpCertFingerprint);
    // A send's refusal names the Outbox: the first account that sends over TLS is offered.
    TrustCertificateBox smtp(table, Refusal(fingerprint), u"Error - [Outbox]", Q(fingerprint).toStdString(), nullptr);
    EXPECT_EQ(smtp.Connection()->currentText(), QStringLiteral("Work (SMTP )"));
    smtp.accept();
    EXPECT_EQ(work.SmtpCertFingerprint, fingerprint);
    EXPECT_FALSE(table[kFirstAccountIndex].PopCertFingerprint);
    // Where the cycle knows the connection that was refused, that one is offered.
    MailBox& home = table[kFirstAccountIndex];
    home.SmtpServer = u"smtp.home.example";
    // Home has no TLS set, so going by the title alone would offer Work again; the
    // SessionConnection overrules that.
    TrustCertificateBox known(table, Refusal(fingerprint), u"Error - [Outbox]", Q(fingerprint).toStdString(), nullptr,
                              SessionConnection{kFirstAccountIndex, Protocol::Smtp});
    EXPECT_EQ(known.Connection()->currentText(), QStringLiteral("Home (SMTP smtp.home.example)"));
    known.accept();
    EXPECT_EQ(home.SmtpCertFingerprint, fingerprint);
}

}  // namespace
}  // namespace rorur
