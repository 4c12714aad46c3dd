// Renders every registered scene to <output>/<name>.png on the offscreen
// platform: `rorur_gallery OUTPUT [NAME-FILTER]`. Exit status 1 when a scene
// made no widget or an empty picture. RORUR_GALLERY_FONT_SCALE (such as 1.5)
// renders at the desktop's font made that much bigger.
#include <QApplication>
#include <QFont>
#include <QMenu>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdlib.h>
#include <string>

#include "store/mail_list.h"

#include "ui/main_window.h"

#include "gallery/gallery.h"
#include "gallery/gallery_fixture.h"

namespace rorur::gallery {

// Runs registered scenes one after another against a single main window started on a throwaway
// profile, and saves each widget a scene returns as a picture. The scene list is a function-local
// static, built on the first call, so it can be filled even while other globals are still being
// initialised. Scenes reach the window, the profile and a scratch folder through GalleryContext,
// so what one scene changes in the application is still there for the next.
std::vector<Scene>& Scenes() {
    static std::vector<Scene> scenes;
    return scenes;
}

// Empty slots are skipped, so a position in the result need not be the position in the box.
std::vector<MailItemPtr> GalleryContext::Mails(int index) const {
    std::vector<MailItemPtr> mails;
    const MailBox& box = main.App().table[index];
    for (const auto& item : box.Items)
        if (item) mails.push_back(item);
    return mails;
}

// The first match in box order wins, by case-sensitive substring. Null means no match, and scenes
// that use the result directly rely on the profile holding such a mail.
MailItemPtr GalleryContext::MailWithSubject(int index, const char16_t* subject) const {
    for (const auto& item : Mails(index))
        if (item->Subject && item->Subject->find(subject) != std::u16string::npos) return item;
    return nullptr;
}

namespace {

std::filesystem::path MakeTempDir(const char* prefix) {
    // mkdtemp overwrites the six X characters in place, so it needs a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    return ::mkdtemp(pattern.data());
}

// Shows the widget, lets it lay itself out, and grabs it.
QPixmap Render(QWidget* widget) {
    if (auto* menu = qobject_cast<QMenu*>(widget)) {
        menu->popup(QPoint(40, 40));
    } else {
        // Qt sets WA_Resized once a widget is given an explicit size; a scene's own size is kept
        // that way.
        if (!widget->testAttribute(Qt::WA_Resized)) widget->adjustSize();
        widget->show();
    }
    (void)QTest::qWaitForWindowExposed(widget);
    // Five rounds, since handling one event can post further layout or paint events.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(10);
    }
    return widget->grab();
}

}  // namespace
}  // namespace rorur::gallery

int main(int argc, char** argv) {
    using namespace rorur;
    using namespace rorur::gallery;
    // Must come before QApplication, which loads the platform plugin. The 0 leaves a value already
    // in the environment alone.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // atof gives 0 for text that is no number, so such a value leaves the font as it is.
    if (const char* scale = std::getenv("RORUR_GALLERY_FONT_SCALE"); scale && std::atof(scale) > 0) {
        QFont font = QApplication::font();
        font.setPointSizeF(font.pointSizeF() * std::atof(scale));
        QApplication::setFont(font);
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: rorur_gallery OUTPUT-FOLDER [NAME-PART]\n");
        return 2;
    }
    const std::filesystem::path output = argv[1];
    const std::string filter = argc > 2 ? argv[2] : "";
    std::filesystem::create_directories(output);

    const std::filesystem::path profile = MakeTempDir("rorur-gallery-");
    const std::filesystem::path scratch = profile / "scratch";
    std::filesystem::create_directories(scratch);
    WriteGalleryProfile(profile);

    int failures = 0;
    {
        // The enclosing block destroys the window before its profile folder is removed below.
        MainWindow main;
        if (!main.Start({"--profile-dir", profile.string()})) {
            std::fprintf(stderr, "gallery: the main window did not start\n");
            return 1;
        }
        main.resize(820, 520);
        main.show();
        (void)QTest::qWaitForWindowExposed(&main);
        GalleryContext context{main, profile, scratch};
        for (const Scene& scene : Scenes()) {
            if (!filter.empty() && scene.name.find(filter) == std::string::npos) continue;
            QWidget* widget = scene.make(context);
            if (!widget) {
                std::fprintf(stderr, "gallery: %s made no widget\n", scene.name.c_str());
                ++failures;
                continue;
            }
            const QPixmap picture = Render(widget);
            const std::string file = (output / (scene.name + ".png")).string();
            // A picture narrower than 8 pixels counts as empty.
            if (picture.isNull() || picture.width() < 8 || !picture.save(QString::fromStdString(file))) {
                std::fprintf(stderr, "gallery: %s gave no picture\n", scene.name.c_str());
                ++failures;
            } else {
                std::printf("%s\n", file.c_str());
            }
            // Some scenes return the main window itself, which lives on the stack and must not be
            // deleted.
            if (widget != &main) {
                widget->hide();
                delete widget;
            }
            QCoreApplication::processEvents();
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(profile, ignored);
    return failures == 0 ? 0 : 1;
}
