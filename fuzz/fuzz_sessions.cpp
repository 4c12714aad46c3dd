// The POP3 and SMTP sessions fed hostile server lines: the first byte picks
// the session, the rest is cut into lines at LF. No line may crash a session
// or make it read past its input, whatever state it is in.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "store/mail_list.h"

#include "net/pop3_session.h"
#include "net/smtp_session.h"

namespace {

using namespace rorur;

// The one id serves as both MessageId and UIDL, so an id echoed in a server line can match the
// item by either field.
MailItemPtr Listed(int no, const char16_t* id, MailMark mark) {
    auto item = std::make_shared<MailItem>();
    item->serverNumber = no;
    item->MessageId = id;
    item->UIDL = id;
    item->mark = mark;
    return item;
}

// The sender accepts every command and drops it, so the input lines alone drive the session.
// Cutting is at LF only: a CR stays at the end of its line, and a last piece without LF is still
// stepped.
void Feed(Session& session, std::string_view rest) {
    session.SetSender([](const SessionCommand&) { return true; });
    std::u16string error;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        error.clear();
        // After Stop the remaining lines are not fed, so a session is never stepped past its own
        // end.
        if (session.Step(line, error, true) == StepResult::Stop) break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // One byte sets everything, and the bits above the lowest two are read differently for POP3
    // and SMTP. For example 45 (binary 101101) gives 45 % 4 = 1, an Update session with APOP on,
    // LastNo 1, LastMessageId set and fetchWhole off.
    const unsigned pick = static_cast<unsigned char>(input[0]);
    const std::string_view lines = input.substr(1);
    SessionEvents events;
    if (pick % 4 < 2) {
        MailBox box, savebox;
        box.User = u"user";
        box.Pass = u"pass";
        box.APOP = (pick >> 2) & 1;
        // One item to download and two to delete; the last of them carries the id that
        // LastMessageId may name below.
        MailBoxAppend(box, Listed(1, u"<a@x>", MailMark::Download));
        MailBoxAppend(box, Listed(2, u"<b@x>", MailMark::Delete));
        MailBoxAppend(box, Listed(3, u"<c@x>", MailMark::Delete));
        box.LastNo = (pick >> 3) & 3;
        if (pick & 32) box.LastMessageId = "<c@x>";
        PopOptions options;
        options.fetchWhole = (pick >> 6) & 1;
        const std::unique_ptr<PopSession> session =
            PopSessionMake(pick % 4 == 0 ? PopKind::Check : PopKind::Update, box, savebox, options, events);
        Feed(*session, lines);
        return 0;
    }
    // Here 14 (binary 1110) gives 14 % 4 = 2, so SmtpEndMode::Single, with SmtpAuth on and
    // SmtpAuthType 1.
    MailBoxTable table;
    const int account = MailBoxTableAdd(table);
    table[account].Name = u"a";
    table[account].User = u"user";
    table[account].Pass = u"pass";
    table[account].MailAddress = u"me@x";
    table[account].SmtpAuth = (pick >> 2) & 1;
    table[account].SmtpAuthType = (pick >> 3) & 3;
    // Two marked messages, so another one is in the Outbox besides the one the session starts
    // with.
    for (int i = 0; i < 2; ++i) {
        auto item = std::make_shared<MailItem>();
        item->To = u"you@x, other@y";
        item->Body = u"text\r\n";
        item->MailBoxName = u"a";
        item->mark = MailMark::Send;
        MailBoxAppend(table.Outbox(), item);
    }
    SmtpOptions options;
    // A fixed time keeps a run repeatable from its input alone.
    options.Now = 1000000000;
    SmtpSession session(table, account, table.Outbox().Items[0],
                        pick % 4 == 2 ? SmtpEndMode::Single : SmtpEndMode::Continue, options, events);
    Feed(session, lines);
    return 0;
}
