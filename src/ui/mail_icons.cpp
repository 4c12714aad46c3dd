/*
 * Builds the icons for a mail's state from SVG resources. MailIcon() renders one picture at a
 * fixed set of sizes up front, while MailRowIcon() wraps an engine that draws two pictures side by
 * side at whatever size is asked for. Both keep each icon they made in an unlocked static map, so
 * they belong on the GUI thread, as pixmaps do.
 */
#include "ui/mail_icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "store/mail_item.h"

#include "ui/icons.h"

namespace rorur {
namespace {

// Pixel sizes drawn for the list: 1x and 2x of the small and the large rows.
constexpr int kListSizes[] = {16, 20, 24, 32, 40, 48};

const char* MailIconFile(MailMark mark) {
    switch (mark) {
    case MailMark::Unread:
        return "mail-unread";
    case MailMark::Read:
        return "mail-read";
    case MailMark::Download:
        return "mail-mark-download";
    case MailMark::Delete:
        return "mail-mark-delete";
    case MailMark::Sent:
        return "mail-sent";
    case MailMark::Send:
        return "mail-mark-send";
    case MailMark::SendError:
        return "mail-send-error";
    // A mark without a case of its own gets the header-only picture, so a missing case shows up as
    // a wrong icon rather than an error.
    default:
        return "mail-header-only";
    }
}

// The state's picture with the new-mail dot drawn over it, rendered from the
// SVG at each size so that every size is sharp.
QIcon Layered(MailMark mark, bool isNew) {
    QSvgRenderer base(MailIconPath(mark));
    QSvgRenderer dot(QStringLiteral(":/icons/mail-new-overlay.svg"));
    QIcon icon;
    for (int size : kListSizes) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        base.render(&p);
        if (isNew) dot.render(&p);
        // Painting has to end before the pixmap is handed to the icon.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

// Space between the mark's picture and the state picture, in pixels.
constexpr int kRowIconGap = 2;
// How strongly a ghosted row's picture is drawn.
constexpr qreal kGhostOpacity = 0.4;

// Returns null for None, which MailStatePicturePath() turns into an empty path.
const char* StateFile(MailStatePicture picture) {
    switch (picture) {
    case MailStatePicture::Attachment:
        return "list-attachment";
    case MailStatePicture::AttachmentHigh:
        return "list-attachment-high";
    case MailStatePicture::AttachmentLow:
        return "list-attachment-low";
    case MailStatePicture::High:
        return "list-priority-high";
    case MailStatePicture::Low:
        return "list-priority-low";
    case MailStatePicture::None:
        break;
    }
    return nullptr;
}

// Renders the row picture afresh for each size and pixel ratio it is asked
// for, so that it is sharp on every screen; the last few renderings are kept.
class MailRowIconEngine final : public QIconEngine {
public:
    MailRowIconEngine(MailMark mark, bool isNew, MailStatePicture state, bool ghosted)
        : mark_(mark), isNew_(isNew), state_(state), ghosted_(ghosted) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // `rect` is in logical units, the rendering in device pixels: a 34x16 rect on a screen
        // with ratio 2 asks for 68x32 pixels, which cover 34x16 again when drawn.
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect.topLeft(), Rendered((QSizeF(rect.size()) * scale).toSize(), scale, mode));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override { return Rendered(size, 1.0, mode); }
    // `size` is in the screen's pixels.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        return Rendered(size, scale, mode);
    }
    // The copy starts with an empty cache and renders again when needed.
    QIconEngine* clone() const override { return new MailRowIconEngine(mark_, isNew_, state_, ghosted_); }

private:
    QPixmap Rendered(const QSize& pixels, qreal scale, QIcon::Mode mode) {
        // The mode is part of the key because a disabled icon is drawn faint. The engine's own
        // fields do not change after construction and need no place in it.
        const QString key = QStringLiteral("%1x%2@%3/%4").arg(pixels.width()).arg(pixels.height()).arg(scale).arg(mode);
        for (const auto& [k, pm] : cache_)
            if (k == key) return pm;
        QPixmap pm(pixels);
        // Set before the painter is opened, so that the drawing below works in logical units.
        pm.setDevicePixelRatio(scale);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        if (ghosted_ || mode == QIcon::Disabled) p.setOpacity(kGhostOpacity);
        const QSizeF size = QSizeF(pixels) / scale;
        // Two squares and the gap must fit the width. 68x32 pixels at scale 2 are 34x16 units, so
        // the side is min(16, (34 - 2) / 2) = 16 and the state picture starts at 18. A narrow
        // 20x16 gives a side of 9, centred vertically at 3.5.
        const qreal side = std::min(size.height(), (size.width() - kRowIconGap) / 2);
        const QRectF markRect(0, (size.height() - side) / 2, side, side);
        QSvgRenderer(MailIconPath(mark_)).render(&p, markRect);
        if (isNew_) QSvgRenderer(QStringLiteral(":/icons/mail-new-overlay.svg")).render(&p, markRect);
        if (state_ != MailStatePicture::None)
            QSvgRenderer(MailStatePicturePath(state_)).render(&p, markRect.translated(side + kRowIconGap, 0));
        p.end();
        // Drops the oldest rendering, so at most four are kept; a hit does not renew an entry.
        if (cache_.size() >= 4) cache_.erase(cache_.begin());
        cache_.emplace_back(key, pm);
        return pm;
    }

    MailMark mark_;
    bool isNew_;
    MailStatePicture state_;
    bool ghosted_;
    std::vector<std::pair<QString, QPixmap>> cache_;
};

}  // namespace

QString MailIconPath(MailMark mark) {
    return QStringLiteral(":/icons/%1.svg").arg(QString::fromLatin1(MailIconFile(mark)));
}

QIcon MailIcon(MailMark mark, bool isNew) {
    static std::map<int, QIcon> cache;
    // Gives each pair its own number: mark value 3 with the dot is 3 * 2 + 1 = 7, without it 6.
    const int key = static_cast<int>(mark) * 2 + (isNew ? 1 : 0);
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, Layered(mark, isNew)).first;
    return it->second;
}

QString MailStatePicturePath(MailStatePicture picture) {
    const char* file = StateFile(picture);
    return file ? QStringLiteral(":/icons/%1.svg").arg(QString::fromLatin1(file)) : QString();
}

QIcon MailRowIcon(MailMark mark, bool isNew, MailStatePicture state, bool ghosted) {
    // One picture per combination, made when first shown.
    static std::map<int, QIcon> cache;
    // Packs the four values into one number, with eight places for the state, whose values must
    // therefore stay below 8. Mark 3, new, state 2, ghosted: (7 * 8 + 2) * 2 + 1 = 117.
    const int key =
        ((static_cast<int>(mark) * 2 + (isNew ? 1 : 0)) * 8 + static_cast<int>(state)) * 2 + (ghosted ? 1 : 0);
    auto it = cache.find(key);
    // The QIcon takes ownership of the engine.
    if (it == cache.end()) it = cache.emplace(key, QIcon(new MailRowIconEngine(mark, isNew, state, ghosted))).first;
    return it->second;
}

// The size at which Rendered() gets exactly `side` back: 16 gives 34x16. Both use kRowIconGap and
// must change together.
QSize MailRowIconSize(int side) { return QSize(2 * side + kRowIconGap, side); }

QIcon TrayIcon(TrayPicture picture) {
    switch (picture) {
    case TrayPicture::Busy:
        return OwnIcon(IconId::TrayBusy);
    case TrayPicture::NewMail:
        return OwnIcon(IconId::TrayNewMail);
    case TrayPicture::Idle:
        break;
    }
    // Reached for Idle and for any value without a case.
    return OwnIcon(IconId::TrayIdle);
}

QIcon AppIcon() { return Icon(IconId::Program); }

}  // namespace rorur
