// The mail list in every row state: marks, the new-mail dot, attachment and
// priority pictures, ghosted header-only mail, the Outbox's states, and the
// columns at a narrow and a wide window.
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "store/mail_list.h"
#include "store/mailbox.h"

#include "core/mail_view.h"

#include "ui/mail_list_model.h"
#include "ui/mail_list_view.h"

#include "gallery/gallery.h"

namespace rorur::gallery {
namespace {

// Shows mail lists built from made-up mail, independent of the profile's mailboxes. Tables of Row
// become a MailBox in BoxOf, ListOn puts a model and a view over that box, and StatesPage stacks
// an account and an Outbox on one page. FirstUnreadPage makes its own longer box and lets the list
// choose where to open. The model holds a plain pointer to the box, so the page has to keep the
// box alive.
struct Row {
    // Null leaves the item's Subject unset, which is a different case from an empty subject.
    const char16_t* subject;
    // The other party: BoxOf writes it to To for the Outbox and to From for an account.
    const char16_t* from;
    MailMark mark;
    MailStatus status;
    bool isNew;
    MailPriority priority;
    // `multipart` becomes hasAttachments. `download` becomes complete and also decides whether the
    // item gets a body.
    bool multipart, download;
};

// What the list is asked to show, one row per state worth seeing.
const Row kReceived[] = {
    {u"New, unread", u"Anna Berg <anna.berg@example.org>", MailMark::Unread, MailStatus::Unread, true,
     MailPriority::Normal, false, true},
    {u"New, unread, with an attachment", u"Sam Lee <sam.lee@example.net>", MailMark::Unread, MailStatus::Unread, true,
     MailPriority::Normal, true, true},
    {u"Read, high priority", u"Build Server <ci@work.example>", MailMark::Read, MailStatus::Read, false,
     MailPriority::Highest, false, true},
    {u"Read, high priority, attachment", u"Priya Shah <priya.shah@work.example>", MailMark::Read, MailStatus::Read,
     false, MailPriority::High, true, true},
    {u"Read, low priority", u"Harbour Books <news@harbourbooks.example>", MailMark::Read, MailStatus::Read, false,
     MailPriority::Low, false, true},
    {u"Read, low priority, attachment", u"Facilities <facilities@work.example>", MailMark::Read, MailStatus::Read,
     false, MailPriority::Lowest, true, true},
    {u"Header only (ghosted)", u"J\u00fcrgen M\u00fcller <juergen@example.de>", MailMark::HeaderOnly,
     MailStatus::HeaderOnly, false, MailPriority::Normal, false, false},
    {u"Header only, high priority, attachment (ghosted)", u"Rail Service <info@rail.example>", MailMark::HeaderOnly,
     MailStatus::HeaderOnly, false, MailPriority::High, true, false},
    {u"Header only, marked for download", u"Anna Berg <anna.berg@example.org>", MailMark::Download,
     MailStatus::HeaderOnly, false, MailPriority::Normal, false, false},
    {u"Read, marked for delete", u"Sam Lee <sam.lee@example.net>", MailMark::Delete, MailStatus::Read, false,
     MailPriority::Normal, false, true},
    {nullptr, u"Nobody <nobody@example.org>", MailMark::Read, MailStatus::Read, false, MailPriority::Normal, false,
     true},
};

// Every row here has `download` set, even the draft with header-only status: an outgoing mail has
// its text from the start.
const Row kOutbox[] = {
    {u"Draft, not sent", u"Anna Berg <anna.berg@example.org>", MailMark::HeaderOnly, MailStatus::HeaderOnly, false,
     MailPriority::Normal, false, true},
    {u"Marked for sending, attachment", u"sam.lee@example.net", MailMark::Send, MailStatus::HeaderOnly, false,
     MailPriority::High, true, true},
    {u"Sent", u"priya.shah@work.example", MailMark::Sent, MailStatus::Sent, false, MailPriority::Normal, false, true},
    {u"The last send failed", u"facilities@work.example", MailMark::SendError, MailStatus::SendError, false,
     MailPriority::Normal, false, true},
};

// N is deduced from the table, so rows can be added freely; the minimum heights in StatesPage
// count rows by hand and must follow.
template <std::size_t N>
std::shared_ptr<MailBox> BoxOf(const Row (&rows)[N], bool outbox) {
    auto box = std::make_shared<MailBox>();
    int no = 0;
    for (const Row& r : rows) {
        auto item = std::make_shared<MailItem>();
        if (r.subject) item->Subject = r.subject;
        (outbox ? item->To : item->From) = r.from;
        // Day and hour take their last digit from the zero-based row: row 3 gives "23/12/2026
        // 13:42". Row 10 wraps to 0 and repeats the date of row 0.
        item->Date = u"2" + std::u16string(1, static_cast<char16_t>(u'0' + no % 10)) + u"/12/2026 1" +
                     std::u16string(1, static_cast<char16_t>(u'0' + no % 10)) + u":42";
        // A 1 followed by two to six 3s, so the column shows different lengths: row 0 gives "133",
        // row 4 gives "1333333", and row 5 starts over.
        item->Size = std::u16string(u"1") + std::u16string(static_cast<std::size_t>(no % 5 + 2), u'3');
        // Server numbers start at 1. The increment comes after the date and size, which use the
        // zero-based count.
        item->serverNumber = ++no;
        item->mark = r.mark;
        item->status = r.status;
        item->isNew = r.isNew;
        item->priority = r.priority;
        item->hasAttachments = r.multipart;
        item->complete = r.download;
        if (r.download) item->Body = u"text";
        MailBoxAppend(*box, item);
    }
    return box;
}

// A list as the main window sets it up, over `box`, which the page keeps.
MailListView* ListOn(QWidget* page, const std::shared_ptr<MailBox>& box, bool outbox) {
    auto* model = new MailListModel(page);
    // The model gets a plain pointer. It is a child of the page, and a QWidget deletes its
    // children before its connections are dropped, so the box held by the connection below
    // outlives the model.
    model->SetBox(box.get(), outbox);
    // The connection holds the box as long as the page lives.
    QObject::connect(page, &QObject::destroyed, [box] {});
    auto* list = new MailListView(page);
    list->setModel(model);
    list->SetDateSample(QStringLiteral("30/09/2026 22:58"));
    // Default settings, not the profile's, so column widths stored by the main window do not show
    // here.
    list->SetStoredWidths(Settings().LvColSize);
    return list;
}

QWidget* StatesPage(int width) {
    auto* page = new QWidget;
    page->setWindowTitle(QStringLiteral("Mail list states"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("An account")));
    MailListView* received = ListOn(page, BoxOf(kReceived, false), false);
    // Measured after ListOn has set the model, since Qt has no row height to give for an empty
    // list. Thirteen heights cover the eleven rows and leave two for what surrounds them.
    received->setMinimumHeight(received->sizeHintForRow(0) * 13);
    layout->addWidget(received);
    layout->addWidget(new QLabel(QStringLiteral("The Outbox (never ghosted)")));
    MailListView* outbox = ListOn(page, BoxOf(kOutbox, true), true);
    // Four rows and two heights to spare.
    outbox->setMinimumHeight(outbox->sizeHintForRow(0) * 6);
    layout->addWidget(outbox);
    // Selects the third row across all columns, so the picture also shows how a selected row
    // looks.
    received->selectionModel()->select(received->model()->index(2, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The height is asked for after both minimum heights are set, so it has room for all rows at
    // any width.
    page->resize(width, page->sizeHint().height());
    return page;
}

// A long account whose first unread mail is far up: the list opens on it,
// with one row above it at the top.
QWidget* FirstUnreadPage() {
    static const char16_t* const kSenders[] = {u"Anna Berg <anna.berg@example.org>", u"Sam Lee <sam.lee@example.net>",
                                               u"Priya Shah <priya.shah@work.example>"};
    auto box = std::make_shared<MailBox>();
    // Mails 0 to 20 are read and 21 to 59 unread, so the first unread one is the 22nd.
    constexpr int kMails = 60, kFirstUnread = 21;
    for (int i = 0; i < kMails; ++i) {
        auto item = std::make_shared<MailItem>();
        // Letter and digit make each subject distinct: mail 0 ends in A0, 25 in Z0, 26 in A1 and
        // the last, 59, in H2.
        item->Subject = u"Weekly notes " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                        std::u16string(1, static_cast<char16_t>(u'0' + i / 26));
        item->From = kSenders[i % 3];
        item->Date = u"1" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) + u"/11/2026 09:30";
        item->Size = u"2048";
        item->serverNumber = i + 1;
        item->status = i >= kFirstUnread ? MailStatus::Unread : MailStatus::Read;
        // Derived from the status, so the status has to be set first.
        item->mark = MarkOfStatus(item->status);
        item->complete = true;
        item->Body = u"text";
        MailBoxAppend(*box, item);
    }
    auto* page = new QWidget;
    page->setWindowTitle(QStringLiteral("First unread mail"));
    auto* layout = new QVBoxLayout(page);
    MailListView* list = ListOn(page, box, false);
    layout->addWidget(list);
    page->resize(820, 300);
    // Shown before the selection is made: the list needs its real height to work out which rows
    // are in view. At 300 pixels the 60 mails do not fit.
    page->show();
    (void)QTest::qWaitForWindowExposed(page);
    auto* model = static_cast<MailListModel*>(list->model());
    // Chosen with default settings, so the outcome does not depend on the profile's options.
    list->ShowSelection(ShownSelectionChoose(Settings(), kFirstAccountIndex, model->rowCount(),
                                             MailListFirstUnread(model->Rows(), -1, model->rowCount())));
    return page;
}

RORUR_GALLERY_SCENE("mail-list-first-unread", [](GalleryContext&) -> QWidget* { return FirstUnreadPage(); });
// The three state pages differ in width alone.
RORUR_GALLERY_SCENE("mail-list-states", [](GalleryContext&) -> QWidget* { return StatesPage(820); });
RORUR_GALLERY_SCENE("mail-list-states-wide", [](GalleryContext&) -> QWidget* { return StatesPage(1280); });
RORUR_GALLERY_SCENE("mail-list-states-narrow", [](GalleryContext&) -> QWidget* { return StatesPage(520); });

}  // namespace
}  // namespace rorur::gallery
