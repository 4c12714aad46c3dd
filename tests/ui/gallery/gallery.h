// The gallery: every window and dialog of the program, in each state worth
// looking at, rendered with realistic content to PNG files on the offscreen
// platform (`make gallery`). A scene is registered in a scenes_*.cpp file:
//
//     RORUR_GALLERY_SCENE("view-plain", [](rorur::gallery::GalleryContext& g) -> QWidget* {
//         auto* window = new ViewWindow(...);
//         return window;
//     });
//
// The returned top-level widget is shown, laid out, grabbed to <name>.png and
// deleted (unless it is the context's main window). A scene that shows a
// popup menu returns the QMenu itself.
#pragma once

#include <QWidget>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "store/mail_item.h"

namespace rorur {
class MainWindow;
}

namespace rorur::gallery {

// What a scene works with: a main window started on a temporary profile with
// two accounts ("Home", "Work") holding realistic received mail, and a
// filled Outbox; the window is shown and the "Home" account is in front.
struct GalleryContext {
    MainWindow& main;
    std::filesystem::path profileDir;  // holds "Zavo.ini" and the mailbox files
    std::filesystem::path scratchDir;  // a folder for files a scene needs (attachments, …)

    // The items of the account at `index` of the main window's table
    // (a received mail to open, reply to, …); empty slots left out.
    std::vector<MailItemPtr> Mails(int index) const;
    // The first item of the account at `index` whose Subject contains `subject`.
    MailItemPtr MailWithSubject(int index, const char16_t* subject) const;
};

using SceneMaker = std::function<QWidget*(GalleryContext&)>;

struct Scene {
    std::string name;
    SceneMaker make;
};

// Every registered scene, in the order of registration.
std::vector<Scene>& Scenes();

struct SceneRegistrar {
    SceneRegistrar(const char* name, SceneMaker make) { Scenes().push_back({name, std::move(make)}); }
};

}  // namespace rorur::gallery

#define RORUR_GALLERY_CONCAT_INNER(a, b) a##b
#define RORUR_GALLERY_CONCAT(a, b) RORUR_GALLERY_CONCAT_INNER(a, b)
#define RORUR_GALLERY_SCENE(name, ...) \
    static const ::rorur::gallery::SceneRegistrar RORUR_GALLERY_CONCAT(gallery_scene_, __LINE__)(name, __VA_ARGS__)
