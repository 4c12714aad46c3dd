// The windows of writing mail: the edit window for each kind of message, the
// property dialog and its sub-dialogs, and the address book.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <fstream>

#include "text/address.h"
#include "text/codepage.h"

#include "core/compose.h"

#include "ui/address_book_dialog.h"
#include "ui/address_info_dialog.h"
#include "ui/composer.h"
#include "ui/edit_window.h"
#include "ui/mail_property_dialog.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"

#include "gallery/gallery.h"

namespace rorur::gallery {
namespace {

// An edit window on an item prepared as the composer prepares it.
QWidget* EditOn(GalleryContext& g, const MailItemPtr& item, const MailItem* source, EditMode mode) {
    // The body goes into the item before the window is made on it. A new mail has no source and
    // passes null.
    ComposeBody(g.main.App(), *item, source, mode, true);
    auto* window = new EditWindow(g.main.TheComposer(), item);
    // An explicit size also stops Render from shrinking the window to its size hint.
    window->resize(700, 520);
    return window;
}

// Makes a reply to the first mail in the first account whose subject holds the text, which must
// exist. The sender is filled in here, but the body is not: EditOn composes it, and a scene that
// shows just the headers goes without.
MailItemPtr Reply(GalleryContext& g, const char16_t* subject, bool all) {
    const MailItemPtr source = g.MailWithSubject(kFirstAccountIndex, subject);
    MailItemPtr item = ComposeReply(g.main.App(), *source, kFirstAccountIndex, all);
    item->From = ComposeFromAddress(g.main.App().table[kFirstAccountIndex]);
    return item;
}

// Two files to attach, made in the scratch folder.
std::optional<std::u16string> Attachments(GalleryContext& g) {
    const auto report = g.scratchDir / "Quarterly report.pdf";
    const auto photo = g.scratchDir / "lake.png";
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before their names are joined. Opening truncates, so several scenes can call this
    // in one run.
    std::ofstream(report) << "%PDF-1.4\n";
    std::ofstream(photo) << "PNG";
    return AttachJoin({StrToWide(report.string()), StrToWide(photo.string())});
}

// There is no source mail and no account behind this item, so the mailbox name is set by hand.
RORUR_GALLERY_SCENE("edit-new-empty", [](GalleryContext& g) -> QWidget* {
    auto item = ComposeNew(nullptr);
    item->MailBoxName = u"Home";
    return EditOn(g, item, nullptr, EditMode::New);
});

RORUR_GALLERY_SCENE("edit-reply-quoted", [](GalleryContext& g) -> QWidget* {
    // Looked up here for the text to quote and again inside Reply for the headers; both searches
    // stop at the same first match.
    const MailItemPtr source = g.MailWithSubject(kFirstAccountIndex, u"Dinner");
    // The downcast holds because EditOn makes an EditWindow whatever the mode.
    auto* window = static_cast<EditWindow*>(EditOn(g, Reply(g, u"Dinner", false), source.get(), EditMode::Reply));
    // The answer belongs above the quoted text, so the cursor goes to the start before anything is
    // inserted.
    window->Text()->moveCursor(QTextCursor::Start);
    window->Text()->insertPlainText(QStringLiteral("Hi Anna,\n\nwe would love to come. Sam is free too.\n"));
    return window;
});

RORUR_GALLERY_SCENE("edit-reply-all-german", [](GalleryContext& g) -> QWidget* {
    const MailItemPtr source = g.MailWithSubject(kFirstAccountIndex, u"M\u00fcnchen");
    return EditOn(g, Reply(g, u"M\u00fcnchen", true), source.get(), EditMode::Reply);
});

RORUR_GALLERY_SCENE("edit-forward-attachments", [](GalleryContext& g) -> QWidget* {
    const MailItemPtr source = g.MailWithSubject(kFirstAccountIndex, u"Train");
    MailItemPtr item = ComposeForward(g.main.App(), *source, kFirstAccountIndex);
    // Recipients and attachments are set before EditOn, so that they are in the item when the
    // window is made on it.
    item->To = u"Sam Lee <sam.lee@example.net>";
    item->Cc = u"Priya Shah <priya.shah@work.example>";
    item->Attach = Attachments(g);
    return EditOn(g, item, source.get(), EditMode::Forward);
});

RORUR_GALLERY_SCENE("mail-property-reply", [](GalleryContext& g) -> QWidget* {
    // Static because the dialog is made on a reference to the mail and is drawn after this
    // function has returned; a local would be gone by then.
    static MailItemPtr item;
    item = Reply(g, u"Dinner", false);
    item->Attach = Attachments(g);
    item->Cc = u"sam.lee@example.net";
    return new MailPropertyDialog(g.main.App(), *item, true, &g.main);
});

RORUR_GALLERY_SCENE("mail-property-new", [](GalleryContext& g) -> QWidget* {
    static MailItemPtr item;
    item = ComposeNew(nullptr);
    return new MailPropertyDialog(g.main.App(), *item, false, &g.main);
});

RORUR_GALLERY_SCENE("mail-property-cc-bcc", [](GalleryContext& g) -> QWidget* {
    static MailPropertyScratch scratch;
    // Two recipients, not three: the comma in "Lee, Sam" stands inside quotes and separates
    // nothing. The line break followed by a space is a folded header line.
    scratch.Cc = u"Anna Berg <anna.berg@example.org>,\r\n \"Lee, Sam\" <sam.lee@example.net>";
    scratch.Bcc = u"joe@work.example";
    return new CcBccDialog(g.main.App(), scratch, &g.main);
});

RORUR_GALLERY_SCENE("mail-property-attach", [](GalleryContext& g) -> QWidget* {
    // Outlives the scene for the same reason as the mail above: the dialog is drawn later.
    static MailPropertyScratch scratch;
    scratch.Attach = Attachments(g);
    return new AttachDialog(scratch, &g.main);
});

RORUR_GALLERY_SCENE("mail-property-other", [](GalleryContext& g) -> QWidget* {
    static MailPropertyScratch scratch;
    scratch.ReplyTo = u"Joe Miller <joe.private@example.com>";
    return new OtherHeadersDialog(scratch, &g.main);
});

RORUR_GALLERY_SCENE("address-book", [](GalleryContext& g) -> QWidget* {
    auto* dialog = new AddressBookDialog(g.main.App(), false, &g.main);
    // topLevelItem gives null when there are fewer than two rows; the dialog is then shown with
    // nothing selected.
    if (QTreeWidgetItem* row = dialog->Rows()->topLevelItem(1)) {
        row->setSelected(true);
        dialog->Rows()->setCurrentItem(row);
    }
    return dialog;
});

RORUR_GALLERY_SCENE("address-book-empty", [](GalleryContext& g) -> QWidget* {
    AddressBook book;  // the realistic one, while the dialog is made on an empty book
    std::swap(book, g.main.App().addressBook);
    auto* dialog = new AddressBookDialog(g.main.App(), false, &g.main);
    // Puts the entries back. Without this swap they would be destroyed with the local, and later
    // scenes would find an empty book.
    std::swap(book, g.main.App().addressBook);
    return dialog;
});

// Differs from the plain address book scene in the flag alone, which is true here.
RORUR_GALLERY_SCENE("address-book-picking",
                    [](GalleryContext& g) -> QWidget* { return new AddressBookDialog(g.main.App(), true, &g.main); });

RORUR_GALLERY_SCENE("address-entry", [](GalleryContext& g) -> QWidget* {
    return new AddressEditDialog(QStringLiteral("sam.lee@example.net"), QStringLiteral("Sam Lee"), &g.main);
});

RORUR_GALLERY_SCENE("address-info", [](GalleryContext& g) -> QWidget* {
    const MailItemPtr mail = g.MailWithSubject(kFirstAccountIndex, u"M\u00fcnchen");
    auto* dialog = new AddressInfoDialog(g.main, mail, kFirstAccountIndex, &g.main);
    // Selects the first row outright, so the chosen mail must give the dialog at least one
    // address.
    dialog->Rows()->topLevelItem(0)->setSelected(true);
    return dialog;
});

}  // namespace
}  // namespace rorur::gallery
