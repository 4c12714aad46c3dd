// The main window as a user first sees it, on each account.
#include <QComboBox>

#include "ui/main_window.h"

#include "gallery/gallery.h"

namespace rorur::gallery {
namespace {

QWidget* ShowAccount(GalleryContext& g, int index) {
    g.main.ShowMailBox(index);
    return &g.main;
}

RORUR_GALLERY_SCENE("main-window-home",
                    [](GalleryContext& g) -> QWidget* { return ShowAccount(g, kFirstAccountIndex); });
RORUR_GALLERY_SCENE("main-window-outbox", [](GalleryContext& g) -> QWidget* { return ShowAccount(g, kOutboxIndex); });

}  // namespace
}  // namespace rorur::gallery
