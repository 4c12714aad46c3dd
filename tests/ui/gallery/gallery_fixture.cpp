// The profile every scene starts from: two accounts with the kind of mail
// people really get (plain, German quoted-printable, HTML with an inline
// picture, an attachment, a forwarded message, a header-only entry), an
// Outbox with a draft and a sent mail, and an address book.
#include "gallery/gallery_fixture.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "text/codepage.h"

#include "store/address_book.h"
#include "store/mail_item.h"
#include "store/mail_list.h"
#include "store/mailbox_file.h"

#include "core/app_files.h"
#include "core/settings_io.h"

namespace rorur::gallery {
namespace {

struct SampleMail {
    const char* raw;
    int status;
    int mark;
    bool download;
};

// A small PNG (a blue book, 24×24) for the inline picture and the attachment.
constexpr char kPngBase64[] =
    "iVBORw0KGgoAAAANSUhEUgAAABgAAAAYCAIAAABvFaqvAAAANElEQVR42mP4TyXAMBIM0ohahQvZVJzAhYaQQc9ef0VGyAahSY16bdRro14bYINGy2"
    "xcAAAglhU8jsXK2wAAAABJRU5ErkJggg==";

// Returns raw messages with CRLF line ends. The order matters: WriteGalleryProfile() takes status
// and server number from the position and treats the last message as header-only. Add a new mail
// before the last one, and note that it shifts the read and unread states of those after it.
std::vector<std::string> HomeMails() {
    std::vector<std::string> mails;
    mails.push_back(
        "From: Anna Berg <anna.berg@example.org>\r\nTo: Joe Miller <joe@example.com>\r\n"
        "Subject: Dinner on Saturday?\r\nDate: Mon, 21 Dec 2026 18:42:10 +0100\r\n"
        "Message-ID: <dinner-1@example.org>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
        "Hi Joe,\r\n\r\nwe are having a few friends over on Saturday evening, around seven.\r\n"
        "Would you like to come? Bring Sam if she is free.\r\n\r\n"
        "The address is the same as last time: 12 Harbour Road, second floor.\r\n"
        "Directions: https://maps.example.org/harbour-road\r\n\r\nCheers,\r\nAnna\r\n");
    // The source stays plain ASCII. In the header the encoded words use "_" for a space and =XX
    // for a byte, so "Gr=FC=DFe_aus_M=FCnchen" reads "Grüße aus München". The body uses the same
    // byte values, but with real spaces, and takes its charset from Content-Type.
    mails.push_back(
        "From: =?iso-8859-1?Q?J=FCrgen_M=FCller?= <juergen@example.de>\r\nTo: joe@example.com\r\n"
        "Cc: Anna Berg <anna.berg@example.org>\r\n"
        "Subject: =?iso-8859-1?Q?Gr=FC=DFe_aus_M=FCnchen?=\r\nDate: Tue, 22 Dec 2026 09:15:00 +0100\r\n"
        "Message-ID: <gruesse@example.de>\r\nContent-Type: text/plain; charset=iso-8859-1\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
        "Hallo Joe,\r\n\r\nviele Gr=FC=DFe aus M=FCnchen! Der Schnee ist endlich da, und die Stra=DFen\r\n"
        "sind wei=DF. N=E4chste Woche fahren wir in die Berge.\r\n\r\nBis bald,\r\nJ=FCrgen\r\n");
    // The first literal is wrapped in std::string because two character pointers cannot be joined
    // with "+". The image source "cid:logo@hb" must equal the Content-ID of the second part
    // without its angle brackets. The other image has a web address, so the mail holds both an
    // embedded and a remote picture.
    mails.push_back(
        std::string(
            "From: Harbour Books <news@harbourbooks.example>\r\nTo: joe@example.com\r\n"
            "Subject: Winter reading list\r\nDate: Wed, 23 Dec 2026 07:00:00 +0000\r\n"
            "Message-ID: <winter-list@harbourbooks.example>\r\nMIME-Version: 1.0\r\n"
            "Content-Type: multipart/related; boundary=\"rel\"\r\n\r\n"
            "--rel\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
            "<html><body><h2>Winter reading list</h2><p><img src=\"cid:logo@hb\" width=\"32\"> "
            "Our picks for the long evenings:</p><ul><li><b>The Lighthouse Keeper</b> &mdash; a quiet novel</li>"
            "<li><b>Salt and Stone</b> &mdash; essays on the coast</li></ul>"
            "<p><a href=\"https://harbourbooks.example/winter\">See all titles</a></p>"
            "<p><img src=\"https://tracker.example/pixel.gif\"></p></body></html>\r\n"
            "--rel\r\nContent-Type: image/png\r\nContent-ID: <logo@hb>\r\nContent-Transfer-Encoding: base64\r\n\r\n") +
        kPngBase64 + "\r\n--rel--\r\n");
    // The same picture data as above, but sent as an attachment with a file name. The line break
    // after the data is needed, because a boundary is recognized only at the start of a line.
    mails.push_back(std::string("From: Sam Lee <sam.lee@example.net>\r\nTo: joe@example.com\r\n"
                                "Subject: Photos from the trip\r\nDate: Wed, 23 Dec 2026 20:31:05 +0000\r\n"
                                "Message-ID: <photos@example.net>\r\nMIME-Version: 1.0\r\n"
                                "Content-Type: multipart/mixed; boundary=\"mix\"\r\n\r\n"
                                "--mix\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
                                "Here is the picture from the lake. More to follow!\r\n\r\nSam\r\n"
                                "--mix\r\nContent-Type: image/png; name=\"lake.png\"\r\nContent-Disposition: "
                                "attachment; filename=\"lake.png\"\r\n"
                                "Content-Transfer-Encoding: base64\r\n\r\n") +
                    kPngBase64 + "\r\n--mix--\r\n");
    // The second part is a whole message: its own header follows the part's blank line, and
    // another blank line starts its text. Inner and outer mail differ in sender, date and subject,
    // so a view that mixes them up is easy to spot.
    mails.push_back(
        "From: Anna Berg <anna.berg@example.org>\r\nTo: joe@example.com\r\n"
        "Subject: Fwd: Train times\r\nDate: Thu, 24 Dec 2026 08:05:00 +0100\r\n"
        "Message-ID: <fwd-train@example.org>\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"fw\"\r\n\r\n"
        "--fw\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSee below, the early train is cancelled.\r\n"
        "--fw\r\nContent-Type: message/rfc822\r\n\r\n"
        "From: Rail Service <info@rail.example>\r\nTo: anna.berg@example.org\r\nSubject: Train times\r\n"
        "Date: Wed, 23 Dec 2026 17:00:00 +0100\r\n\r\nThe 06:12 service is cancelled on 26 December.\r\n"
        "--fw--\r\n");
    // Ends right after the blank line that closes the header, so there is no body. It has to stay
    // the last entry. Its date, 03:00 UTC, is earlier than that of the mail before it, 07:05 UTC,
    // so sorting by date gives another order than the list.
    mails.push_back(
        "From: Build Server <ci@work.example>\r\nTo: joe@example.com\r\n"
        "Subject: Nightly build failed (3 tests)\r\nDate: Thu, 24 Dec 2026 03:00:00 +0000\r\n"
        "Message-ID: <nightly-1224@work.example>\r\nX-Priority: 1\r\n\r\n");
    return mails;
}

// Neither mail has a Content-Type, which in MIME means plain US-ASCII text, so keep these bodies
// to ASCII.
std::vector<std::string> WorkMails() {
    return {
        "From: Priya Shah <priya.shah@work.example>\r\nTo: joe@work.example\r\n"
        "Subject: Quarterly report draft\r\nDate: Tue, 22 Dec 2026 14:20:00 +0000\r\n"
        "Message-ID: <q4-draft@work.example>\r\n\r\n"
        "Joe,\r\n\r\nthe draft is on the shared drive. Could you look at the numbers in\r\n"
        "section 3 before Monday?\r\n\r\nThanks,\r\nPriya\r\n",
        "From: Facilities <facilities@work.example>\r\nTo: all@work.example\r\n"
        "Subject: Office closed 25-26 December\r\nDate: Wed, 23 Dec 2026 10:00:00 +0000\r\n"
        "Message-ID: <closed@work.example>\r\n\r\nThe office is closed on 25 and 26 December.\r\n",
    };
}

// Turns a raw message into a list item. The size handed to the fill step is the byte count of the
// raw text, written as a decimal string. The fields set by hand come after MailItemFill(), so that
// its values cannot replace them. The mark is derived from the status, which keeps the two in
// step.
MailItemPtr FilledItem(const std::string& raw, int no, MailStatus status, bool download) {
    auto item = std::make_shared<MailItem>();
    MailFillOptions options;
    const std::u16string size = StrToWide(std::to_string(raw.size()));
    MailItemFill(*item, raw, &size, options);
    item->serverNumber = no;
    item->status = status;
    item->mark = MarkOfStatus(status);
    item->complete = download;
    return item;
}

}  // namespace

// Builds everything in memory first and writes it at the end: accounts and settings, then the
// Outbox, then the address book. The mailboxes must therefore be complete before the first save.
void WriteGalleryProfile(const std::filesystem::path& dir) {
    Settings settings;
    settings.dialAtCheck = false;
    settings.ShowTrayIcon = false;
    MailBoxTable table;

    // A reference into the table. Its last use comes before the next MailBoxTableAdd(), so nothing
    // here depends on the reference staying valid when the table grows.
    MailBox& home = table[MailBoxTableAdd(table)];
    home.Name = u"Home";
    home.Server = u"pop.example.com";
    home.User = u"joe";
    home.UserName = u"Joe Miller";
    home.MailAddress = u"joe@example.com";
    home.SmtpServer = u"smtp.example.com";
    // The first line is two hyphens and a space, the usual mark that sets a signature off from the
    // text. The space at its end belongs to it.
    home.Signature = u"-- \r\nJoe Miller";
    const auto homeMails = HomeMails();
    for (std::size_t i = 0; i < homeMails.size(); ++i) {
        // True for the last mail only: with six mails that is i = 5, the one without a body.
        const bool headerOnly = i + 1 == homeMails.size();
        // Positions 0, 2 and 4 become read, 1 and 3 unread, and 5 header-only, so the list shows
        // all three states.
        const MailStatus status =
            headerOnly ? MailStatus::HeaderOnly : (i % 2 == 0 ? MailStatus::Read : MailStatus::Unread);
        // Server numbers start at 1, as message numbers do in POP3. The header-only mail is passed
        // false here and so is not marked complete.
        MailBoxAppend(home, FilledItem(homeMails[i], static_cast<int>(i) + 1, status, !headerOnly));
    }
    // Equals the highest server number given out in the loop, here 6. It has to follow the size of
    // the list.
    home.LastNo = static_cast<int>(homeMails.size());

    MailBox& work = table[MailBoxTableAdd(table)];
    work.Name = u"Work";
    work.Server = u"mail.work.example";
    work.User = u"jmiller";
    work.UserName = u"Joe Miller";
    work.MailAddress = u"joe@work.example";
    const auto workMails = WorkMails();
    // Unlike in the first account, each mail here is complete and unread.
    for (std::size_t i = 0; i < workMails.size(); ++i)
        MailBoxAppend(work, FilledItem(workMails[i], static_cast<int>(i) + 1, MailStatus::Unread, true));
    work.LastNo = static_cast<int>(workMails.size());

    MailBox& outbox = table.Outbox();
    // HeaderOnly stands here on a mail that has its text and is marked complete. In the Outbox
    // this status sets the draft apart from the mail marked Sent below. The server number is 0, as
    // neither Outbox mail was fetched from a server.
    auto draft = FilledItem(
        "To: Anna Berg <anna.berg@example.org>\r\nSubject: Re: Dinner on Saturday?\r\n\r\n"
        "Anna,\r\n\r\nwe would love to come. Sam is free too.\r\n\r\nJoe\r\n",
        0, MailStatus::HeaderOnly, true);
    // Links the draft to its account by name, so the text must equal the Name set for that account
    // above.
    draft->MailBoxName = u"Home";
    MailBoxAppend(outbox, draft);
    auto sent = FilledItem("To: priya.shah@work.example\r\nSubject: Re: Quarterly report draft\r\n\r\nWill do.\r\n", 0,
                           MailStatus::Sent, true);
    sent->MailBoxName = u"Work";
    MailBoxAppend(outbox, sent);

    SettingsSave(dir, settings, table, {}, true);
    // The Outbox gets a file of its own, written with the message bodies, so that its mails can be
    // opened with their text.
    MailBoxSave(dir / kOutboxFileName, outbox, kSaveWithBody);

    AddressBook book;
    // The addresses are those used in the sample mails, so a sender or recipient shown in a scene
    // can also be found in the address book.
    const std::pair<const char16_t*, const char16_t*> entries[] = {
        {u"anna.berg@example.org", u"Anna Berg"},
        {u"juergen@example.de", u"J\u00fcrgen M\u00fcller"},
        {u"sam.lee@example.net", u"Sam Lee"},
        {u"priya.shah@work.example", u"Priya Shah (work)"},
    };
    for (const auto& [address, comment] : entries) book.entries.push_back({address, comment});
    // Ends the process at once, in release builds too, where an assert would do nothing. Scenes
    // would otherwise be rendered without their address book.
    if (!AddressBookSave(dir / kAddressBookFileName, book)) std::abort();
}

}  // namespace rorur::gallery
