// The import and export dialog: chosen, under way, done.
#include <QComboBox>
#include <QLineEdit>

#include "ui/mail_move_dialog.h"
#include "ui/main_window.h"

#include "gallery.h"

namespace rorur::gallery {
namespace {

// Shows the mail move dialog filled in by hand, without moving any mail. Both import scenes start
// from ImportDialog; the progress one then reports these two fixed counts, about 42 percent.
constexpr std::size_t kPictureDone = 41873;
constexpr std::size_t kPictureTotal = 100000;

MailMoveDialog* ImportDialog(GalleryContext& g) {
    auto* dialog = new MailMoveDialog(MailMoveKind::Import, g.main.App(), {}, &g.main);
    dialog->PathEdit()->setText(QStringLiteral("/home/joe/Mail/archive-2026.mbox"));
    // findText gives -1 for an unknown name, which would leave the choice blank, so the profile
    // needs an account called Work.
    dialog->BoxChoice()->setCurrentIndex(dialog->BoxChoice()->findText(QStringLiteral("Work")));
    return dialog;
}

RORUR_GALLERY_SCENE("mail-import", [](GalleryContext& g) -> QWidget* { return ImportDialog(g); });

RORUR_GALLERY_SCENE("mail-import-progress", [](GalleryContext& g) -> QWidget* {
    MailMoveDialog* dialog = ImportDialog(g);
    dialog->ShowRunning(kPictureDone, kPictureTotal);
    return dialog;
});

RORUR_GALLERY_SCENE("mail-export", [](GalleryContext& g) -> QWidget* {
    std::vector<const MailItem*> selected;
    // Plain pointers stay valid after the temporary list is gone, because the mailbox still owns
    // the mails.
    for (const MailItemPtr& item : g.Mails(kFirstAccountIndex)) selected.push_back(item.get());
    auto* dialog = new MailMoveDialog(MailMoveKind::Export, g.main.App(), selected, &g.main);
    dialog->PathEdit()->setText(QStringLiteral("/home/joe/Mail/home"));
    dialog->FormatChoice()->setCurrentIndex(1);
    return dialog;
});

}  // namespace
}  // namespace rorur::gallery
