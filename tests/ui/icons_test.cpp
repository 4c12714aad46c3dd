/*
 * Renders the program's icons into images and judges them by their pixels, and checks which icon
 * is picked when the theme has none. The pixel count in Painted serves both rendering tests, while
 * the fallback test compares cache keys and the last test compares raw image bytes. The theme name
 * is state of the whole process, so whatever runs after the fallback test still has the name it
 * set.
 */
#include "ui/icons.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>
#include <set>

#include "store/mail_item.h"

#include "ui/mail_icons.h"

namespace rorur {
namespace {

// Pixels that are not fully transparent: a drawing that failed to load or
// render is empty.
int Painted(const QIcon& icon, int size, qreal scale) {
    // The image is measured in device pixels: size 16 at scale 2.0 gives up to 32 by 32, so
    // thresholds must grow with the square of the scale.
    const QImage image = icon.pixmap(QSize(size, size), scale).toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 0;
    return n;
}

TEST(Icons, EveryDrawingOfOursRendersAtOneAndTwoTimesScale) {
    for (IconId id : AllIconIds()) {
        SCOPED_TRACE(OwnIconPath(id).toStdString());
        const QIcon icon = OwnIcon(id);
        // At least an eighth must be covered: more than 32 of 256 pixels here, more than 128 of
        // 1024 at double scale.
        EXPECT_GT(Painted(icon, 16, 1.0), 16 * 16 / 8);
        const QPixmap twice = icon.pixmap(QSize(16, 16), 2.0);
        EXPECT_EQ(twice.width(), 32);  // drawn for the 2x screen, not scaled up
        EXPECT_GT(Painted(icon, 16, 2.0), 32 * 32 / 8);
    }
}

TEST(Icons, WithoutAThemeIconOursIsUsed) {
    QIcon::setThemeName(QStringLiteral("no-such-theme"));
    // Equal cache keys mean the same shared icon data, not merely a similar picture, so OwnIcon
    // must hand out the same icon on each call.
    EXPECT_EQ(Icon(IconId::Reply).cacheKey(), OwnIcon(IconId::Reply).cacheKey());
    EXPECT_EQ(AppIcon().cacheKey(), OwnIcon(IconId::Program).cacheKey());
}

TEST(Icons, EachMailStateAndTrayPictureHasItsOwnPicture) {
    std::set<QByteArray> seen;
    auto bytes = [](const QIcon& icon) {
        const QImage image = icon.pixmap(QSize(16, 16), 1.0).toImage();
        return QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    };
    for (MailMark mark : {MailMark::HeaderOnly, MailMark::Unread, MailMark::Read, MailMark::Download, MailMark::Delete,
                          MailMark::Sent, MailMark::Send, MailMark::SendError}) {
        EXPECT_GT(Painted(MailIcon(mark, false), 32, 1.0), 100) << static_cast<int>(mark);
        // insert reports false for bytes already in the set, so one set across both loops demands
        // 19 different pictures: eight marks, each with the flag off and on, plus three for the
        // tray.
        EXPECT_TRUE(seen.insert(bytes(MailIcon(mark, false))).second) << static_cast<int>(mark);
        EXPECT_TRUE(seen.insert(bytes(MailIcon(mark, true))).second) << static_cast<int>(mark);
    }
    for (TrayPicture p : {TrayPicture::Idle, TrayPicture::Busy, TrayPicture::NewMail})
        EXPECT_TRUE(seen.insert(bytes(TrayIcon(p))).second);
}

}  // namespace
}  // namespace rorur
