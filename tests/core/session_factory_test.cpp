// The factory picks the session type by the connection's protocol, and a
// session whose sign-in failed is made but not readied.
#include "core/session_factory.h"

#include <gtest/gtest.h>

#include "store/mail_list.h"
#include "store/mailbox.h"

#include "net/pop3_session.h"
#include "net/smtp_session.h"

namespace rorur {
namespace {

// Sets up one account and one mail with a recipient in the outbox, so a send is ready unless a
// test takes something away, such as the sign-in or the recipient.
class SessionFactoryTest : public testing::Test {
protected:
    SessionFactoryTest() {
        account_ = MailBoxTableAdd(table_);
        mail_ = std::make_shared<MailItem>();
        mail_->To = u"ann@example.com";
        MailBoxAppend(table_.Outbox(), mail_);
    }

    SessionInputs Inputs(bool signedIn = true) { return {settings_, events_, std::nullopt, std::nullopt, signedIn}; }
    FetchRequest Fetch(FetchKind kind) { return {kind, table_[account_], table_.Savebox(), false}; }
    SendRequest Send() { return {table_, account_, mail_, SmtpEndMode::Single}; }

    Settings settings_;
    SessionEvents events_;
    MailBoxTable table_;
    int account_ = -1;
    MailItemPtr mail_;
};

TEST_F(SessionFactoryTest, AnAccountFetchesOverPop3) { EXPECT_EQ(FetchProtocolOf(table_[account_]), Protocol::Pop3); }

TEST_F(SessionFactoryTest, Pop3FetchesAsAskedAndNeverSends) {
    for (const FetchKind kind : {FetchKind::Check, FetchKind::Login, FetchKind::Update}) {
        MadeSession made = SessionMakeFetch(Protocol::Pop3, Fetch(kind), Inputs());
        // The cast gives null both for a missing session and for one of another type, and the
        // assertion stops the test before pop is used.
        const auto* pop = dynamic_cast<const PopSession*>(made.session.get());
        ASSERT_NE(pop, nullptr);
        // Check and Login both become a PopKind::Check session; Update alone keeps its own kind.
        EXPECT_EQ(pop->Kind(), kind == FetchKind::Update ? PopKind::Update : PopKind::Check);
        EXPECT_TRUE(made.ready);
    }
    std::u16string error;
    // A protocol that cannot do the job yields a null session.
    EXPECT_EQ(SessionMakeSend(Protocol::Pop3, Send(), Inputs(), error).session, nullptr);
}

TEST_F(SessionFactoryTest, SmtpSendsAndNeverFetches) {
    std::u16string error;
    MadeSession made = SessionMakeSend(Protocol::Smtp, Send(), Inputs(), error);
    EXPECT_NE(dynamic_cast<const SmtpSession*>(made.session.get()), nullptr);
    EXPECT_TRUE(made.ready);
    EXPECT_EQ(error, u"");
    EXPECT_EQ(SessionMakeFetch(Protocol::Smtp, Fetch(FetchKind::Check), Inputs()).session, nullptr);
}

TEST_F(SessionFactoryTest, ASessionThatCannotGoIsMadeButNotReady) {
    // A failed sign-in: the session is held for its end, its message untouched.
    mail_->To.reset();
    std::u16string error;
    // The recipient is already gone here, yet error stays empty: after a failed sign-in the
    // missing recipient is not reported.
    MadeSession send = SessionMakeSend(Protocol::Smtp, Send(), Inputs(false), error);
    EXPECT_NE(send.session, nullptr);
    EXPECT_FALSE(send.ready);
    EXPECT_EQ(error, u"");
    MadeSession fetch = SessionMakeFetch(Protocol::Pop3, Fetch(FetchKind::Check), Inputs(false));
    EXPECT_NE(fetch.session, nullptr);
    EXPECT_FALSE(fetch.ready);
    // Signed in, a mail without a recipient does not go either.
    send = SessionMakeSend(Protocol::Smtp, Send(), Inputs(), error);
    EXPECT_FALSE(send.ready);
    EXPECT_EQ(error, u"Destination not set");
}

}  // namespace
}  // namespace rorur
