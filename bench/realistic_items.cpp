#include "realistic_items.h"

namespace rorur::bench {

std::u16string Digits(int n) {
    std::u16string s;
    // Testing after the first digit makes 0 give "0" instead of an empty string; 305 grows as 5,
    // 05, 305.
    do {
        s.insert(s.begin(), static_cast<char16_t>(u'0' + n % 10));
        n /= 10;
    } while (n);
    return s;
}

MailItemPtr RealisticItem(int i) {
    auto item = std::make_shared<MailItem>();
    const std::u16string n = Digits(i);
    item->From = u"Sender Number " + n + u" <sender" + n + u"@example.com>";
    item->To = u"Rorur User <user@example.org>,team-list@lists.example.net";
    if (i % 3 == 0) item->Cc = u"copy" + n + u"@example.com";
    item->Date = u"22/12/2026 03:" + Digits(10 + i % 50);
    item->Subject = u"Re: Quarterly report, part " + n + (i % 7 ? u"" : u" \u00FCber \u00E9t\u00E9");
    item->Size = Digits(3000 + i % 900);
    item->ContentType = u"text/plain; charset=\"UTF-8\"";
    item->MessageId = u"<20261222030405." + n + u".abcdef@mail.example.com>";
    if (i % 2) item->InReplyTo = u"<20261221." + Digits(i - 1) + u"@mail.example.com>";
    item->UIDL = u"UID" + n + u"-0c9f3a2b";
    item->MailBoxName = u"Work";
    item->serverNumber = i + 1;
    item->status = MailStatus::Unread;
    item->mark = MailMark::Unread;
    item->complete = true;
    item->priority = MailPriority::Normal;
    std::u16string body;
    static const char16_t* const lines[] = {
        u"Hello team, please find below the figures we talked about on Monday.",
        u"The numbers for the third quarter are better than expected, thanks",
        u"to the work on the new shop; costs went down by about four percent.",
        u"> On Monday you wrote that the report should be ready by Friday noon",
        u"> so that the board can read it before the meeting on the next day.",
        u"Regards, and see you at the meeting \u2014 M. M\u00FCller, Accounting",
    };
    for (int line = 0; line < 40; ++line) {
        body += lines[(line + i) % 6];
        body += u"\r\n";
    }
    item->Body = std::move(body);
    return item;
}

}  // namespace rorur::bench
