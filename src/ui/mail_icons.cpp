#include "ui/mail_icons.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <map>

#include "store/mail_item.h"

#include "ui/icons.h"

namespace rorur {
namespace {

// Pixel sizes drawn for the list: 1x and 2x of the small and the large rows.
constexpr int kListSizes[] = {16, 20, 24, 32, 40, 48};

const char* MailIconFile(int mark) {
    switch (mark) {
    case MAIL_UNREAD:
        return "mail-unread";
    case MAIL_READ:
        return "mail-read";
    case MAIL_MARK_DOWNLOAD:
        return "mail-mark-download";
    case MAIL_MARK_DELETE:
        return "mail-mark-delete";
    case MAIL_SENT:
        return "mail-sent";
    case MAIL_MARK_SEND:
        return "mail-mark-send";
    case MAIL_SEND_ERROR:
        return "mail-send-error";
    default:
        return "mail-header-only";
    }
}

// The state's picture with the new-mail dot drawn over it, rendered from the
// SVG at each size so that every size is sharp.
QIcon Layered(int mark, bool isNew) {
    QSvgRenderer base(MailIconPath(mark));
    QSvgRenderer dot(QStringLiteral(":/icons/mail-new-overlay.svg"));
    QIcon icon;
    for (int size : kListSizes) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        base.render(&p);
        if (isNew) dot.render(&p);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

}  // namespace

QString MailIconPath(int mark) { return QStringLiteral(":/icons/%1.svg").arg(QString::fromLatin1(MailIconFile(mark))); }

QIcon MailIcon(int mark, bool isNew) {
    static std::map<int, QIcon> cache;
    const int key = mark * 2 + (isNew ? 1 : 0);
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, Layered(mark, isNew)).first;
    return it->second;
}

QIcon TrayIcon(TrayPicture picture) {
    switch (picture) {
    case TrayPicture::Busy:
        return OwnIcon(IconId::TrayBusy);
    case TrayPicture::NewMail:
        return OwnIcon(IconId::TrayNewMail);
    case TrayPicture::Idle:
        break;
    }
    return OwnIcon(IconId::TrayIdle);
}

QIcon AppIcon() { return Icon(IconId::Program); }

}  // namespace rorur
