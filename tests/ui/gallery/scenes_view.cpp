// The view window on each kind of mail, its Edit menu with the parts of a
// mail, the source view and the Find dialog.
#include <QMenu>

#include "store/settings.h"

#include "ui/find_dialog.h"
#include "ui/main_window.h"
#include "ui/view_window.h"

#include "gallery/gallery.h"

namespace rorur::gallery {
namespace {

// The mailbox is shown first, then the mail is looked up by subject in that same first account, so
// a scene's subject has to match a mail there. The window comes back as a plain pointer with no
// parent set here, which leaves its lifetime to whoever receives it.
ViewWindow* ViewOn(GalleryContext& g, const char16_t* subject, int mode = kMailBodyDecoded) {
    g.main.ShowMailBox(kFirstAccountIndex);
    auto* view = new ViewWindow(g.main);
    view->resize(700, 460);
    view->ShowMail(g.MailWithSubject(kFirstAccountIndex, subject), mode);
    return view;
}

// The Edit menu as it drops down; the window it belongs to goes with it.
QWidget* EditMenuOf(ViewWindow* view) {
    auto* menu = new QMenu;
    // QWidget::addActions shares the view's own actions and takes no ownership, so the entries
    // last only as long as the view does. Making the view a child of the menu ties the two
    // together, and Qt::Window keeps it a separate window instead of embedding it in the menu.
    menu->addActions(view->EditMenu()->actions());
    view->setParent(menu, Qt::Window);
    return menu;
}

RORUR_GALLERY_SCENE("view-plain", [](GalleryContext& g) -> QWidget* { return ViewOn(g, u"Dinner"); });
RORUR_GALLERY_SCENE("view-quoted-printable",
                    [](GalleryContext& g) -> QWidget* { return ViewOn(g, u"Gr\u00fc\u00dfe"); });
RORUR_GALLERY_SCENE("view-html-cid", [](GalleryContext& g) -> QWidget* { return ViewOn(g, u"Winter reading"); });
RORUR_GALLERY_SCENE("view-attachment", [](GalleryContext& g) -> QWidget* { return ViewOn(g, u"Photos"); });
RORUR_GALLERY_SCENE("view-attachment-menu",
                    [](GalleryContext& g) -> QWidget* { return EditMenuOf(ViewOn(g, u"Photos")); });
RORUR_GALLERY_SCENE("view-forwarded", [](GalleryContext& g) -> QWidget* { return ViewOn(g, u"Fwd: Train"); });
RORUR_GALLERY_SCENE("view-forwarded-menu",
                    [](GalleryContext& g) -> QWidget* { return EditMenuOf(ViewOn(g, u"Fwd: Train")); });
RORUR_GALLERY_SCENE("view-html-menu",
                    [](GalleryContext& g) -> QWidget* { return EditMenuOf(ViewOn(g, u"Winter reading")); });
RORUR_GALLERY_SCENE("view-source", [](GalleryContext& g) -> QWidget* { return ViewOn(g, u"Photos", kMailBodySource); });
RORUR_GALLERY_SCENE("view-with-date", [](GalleryContext& g) -> QWidget* {
    // The settings belong to the shared main window, so the date is switched on just while ViewOn
    // builds and fills the view, then off again before another scene runs.
    g.main.App().settings.ViewShowDate = true;
    ViewWindow* view = ViewOn(g, u"Gr\u00fc\u00dfe");
    g.main.App().settings.ViewShowDate = false;
    return view;
});
RORUR_GALLERY_SCENE("find-dialog", [](GalleryContext& g) -> QWidget* {
    // Being static, the text outlives this lambda, which returns before the dialog is used.
    static std::optional<std::u16string> text = u"Saturday";
    return new FindDialog(text, g.main.App().settings);
});

}  // namespace
}  // namespace rorur::gallery
