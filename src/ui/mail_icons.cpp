#include "ui/mail_icons.h"

#include <QPainter>
#include <QPixmap>

#include <map>

#include "store/mail_item.h"

namespace rorur {
namespace {

// An envelope in the state's colour; marks get a sign on top.
QPixmap Draw(int mark, bool isNew) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QColor body = QColor(0xd0, 0xd0, 0xd0);
    switch (mark) {
    case MAIL_UNREAD: body = QColor(0xf5, 0xd5, 0x6b); break;
    case MAIL_READ: body = QColor(0xf2, 0xf2, 0xf2); break;
    case MAIL_MARK_DOWNLOAD: body = QColor(0x7f, 0xb8, 0xf0); break;
    case MAIL_MARK_DELETE: body = QColor(0xf0, 0x8a, 0x7f); break;
    case MAIL_SENT: body = QColor(0x9c, 0xd6, 0x8e); break;
    case MAIL_MARK_SEND: body = QColor(0x7f, 0xb8, 0xf0); break;
    case MAIL_SEND_ERROR: body = QColor(0xf0, 0x8a, 0x7f); break;
    default: break;
    }
    p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1));
    p.setBrush(body);
    p.drawRect(QRectF(1.5, 3.5, 13, 9));
    p.drawLine(QPointF(1.5, 3.5), QPointF(8, 9));
    p.drawLine(QPointF(14.5, 3.5), QPointF(8, 9));
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1.6));
    if (mark == MAIL_MARK_DELETE || mark == MAIL_SEND_ERROR) {
        p.drawLine(QPointF(10, 9), QPointF(15, 15));
        p.drawLine(QPointF(15, 9), QPointF(10, 15));
    } else if (mark == MAIL_MARK_DOWNLOAD) {
        p.drawLine(QPointF(12.5, 8), QPointF(12.5, 15));
        p.drawLine(QPointF(10, 12.5), QPointF(12.5, 15));
        p.drawLine(QPointF(15, 12.5), QPointF(12.5, 15));
    } else if (mark == MAIL_MARK_SEND) {
        p.drawLine(QPointF(12.5, 15), QPointF(12.5, 8));
        p.drawLine(QPointF(10, 10.5), QPointF(12.5, 8));
        p.drawLine(QPointF(15, 10.5), QPointF(12.5, 8));
    }
    if (isNew) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xe0, 0x30, 0x30));
        p.drawEllipse(QRectF(0, 0, 6, 6));
    }
    return pm;
}

}  // namespace

QIcon MailIcon(int mark, bool isNew) {
    static std::map<int, QIcon> cache;
    const int key = mark * 2 + (isNew ? 1 : 0);
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, QIcon(Draw(mark, isNew))).first;
    return it->second;
}

QIcon AppIcon() { return MailIcon(MAIL_UNREAD, false); }

}  // namespace rorur
