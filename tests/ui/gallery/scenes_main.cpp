// The main window as a user first sees it, on each account, with its mail
// popup open, its account list open; the tray menu and the About box.
#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include "store/mail_list.h"

#include "ui/about_dialog.h"
#include "ui/main_window.h"

#include "gallery/gallery.h"

namespace rorur::gallery {
namespace {

QWidget* ShowAccount(GalleryContext& g, int index) {
    g.main.ShowMailBox(index);
    return &g.main;
}

void LetItSettle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(10);
    }
}

// A popup is a window of its own: it is drawn onto the picture of the
// window it opened over, where it stands.
QWidget* PictureWithPopup(QWidget& window, QWidget& popup) {
    LetItSettle();
    QPixmap picture = window.grab();
    const QPixmap drawn = popup.grab();
    QPainter painter(&picture);
    painter.drawPixmap(window.mapFromGlobal(popup.pos()), drawn);
    painter.end();
    popup.hide();
    auto* label = new QLabel;
    label->setPixmap(picture);
    label->resize(picture.size());
    return label;
}

// The mail popup at the focused row (the first mail whose subject holds
// `subject`), as Esc or the menu key opens it.
QWidget* MailPopupOn(GalleryContext& g, int box, const char16_t* subject) {
    g.main.ShowMailBox(box);
    const int row = MailListFindItem(g.main.ListRows(), g.MailWithSubject(box, subject).get());
    g.main.ListSelectOnly(row < 0 ? 0 : row);
    g.main.ShowMailPopupAtFocus();
    return PictureWithPopup(g.main, *g.main.MailMenu());
}

RORUR_GALLERY_SCENE("main-window-home",
                    [](GalleryContext& g) -> QWidget* { return ShowAccount(g, kFirstAccountIndex); });
RORUR_GALLERY_SCENE("main-window-outbox", [](GalleryContext& g) -> QWidget* { return ShowAccount(g, kOutboxIndex); });
RORUR_GALLERY_SCENE("main-mail-popup",
                    [](GalleryContext& g) -> QWidget* { return MailPopupOn(g, kFirstAccountIndex, u"Photos"); });
RORUR_GALLERY_SCENE("main-mail-popup-outbox",
                    [](GalleryContext& g) -> QWidget* { return MailPopupOn(g, kOutboxIndex, u"Quarterly"); });
RORUR_GALLERY_SCENE("main-account-list-open", [](GalleryContext& g) -> QWidget* {
    g.main.ShowMailBox(kFirstAccountIndex);
    auto* accounts = g.main.findChild<QComboBox*>();
    accounts->showPopup();
    return PictureWithPopup(g.main, *accounts->view()->window());
});
RORUR_GALLERY_SCENE("main-tray-menu", [](GalleryContext& g) -> QWidget* {
    QMenu& menu = *g.main.TrayMenu();
    menu.popup(QPoint(60, 60));
    LetItSettle();
    const QPixmap picture = menu.grab();
    menu.hide();
    auto* label = new QLabel;
    label->setPixmap(picture);
    label->resize(picture.size());
    return label;
});
RORUR_GALLERY_SCENE("about-box",
                    [](GalleryContext& g) -> QWidget* { return new AboutDialog(AboutInformation(g.main.App())); });

}  // namespace
}  // namespace rorur::gallery
