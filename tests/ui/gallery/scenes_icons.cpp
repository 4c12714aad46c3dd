// The icon set: every picture of ours at the sizes the desktop asks for, at
// 1x and 2x, beside the one the desktop theme gives (if any).
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include "store/mail_item.h"

#include "ui/icons.h"
#include "ui/mail_icons.h"

#include "gallery/gallery.h"

namespace rorur::gallery {
namespace {

// Lays icons out as a table, one icon to a row: its file name, the five sizes here at 1x, then 16
// and 24 at 2x. This array drives both the headings and the picture columns, so a size added here
// appears in both. The two 2x columns are written out separately in IconSheet, AddRow and
// AddRowPicture and have to be changed together.
constexpr int kSizes[] = {16, 22, 24, 32, 48};

QLabel* Picture(const QIcon& icon, int size, qreal scale) {
    auto* label = new QLabel;
    // The size is in logical pixels: 16 at scale 2.0 asks for 32 by 32 device pixels and still
    // takes up 16 in the layout.
    QPixmap pm = icon.pixmap(QSize(size, size), scale);
    label->setPixmap(pm);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void AddRow(QGridLayout* grid, int row, const QString& name, const QIcon& icon) {
    grid->addWidget(new QLabel(name), row, 0);
    int col = 1;
    for (int size : kSizes) grid->addWidget(Picture(icon, size, 1.0), row, col++);
    grid->addWidget(Picture(icon, 16, 2.0), row, col++);
    grid->addWidget(Picture(icon, 24, 2.0), row, col++);
}

// A row picture of the mail list (mark and state picture side by side).
void AddRowPicture(QGridLayout* grid, int row, const QString& name, const QIcon& icon) {
    grid->addWidget(new QLabel(name), row, 0);
    int col = 1;
    for (int side : kSizes) {
        auto* label = new QLabel;
        // The size comes from MailRowIconSize because one row picture holds two pictures side by
        // side.
        label->setPixmap(icon.pixmap(MailRowIconSize(side), 1.0));
        grid->addWidget(label, row, col++);
    }
    for (int side : {16, 24}) {
        auto* label = new QLabel;
        label->setPixmap(icon.pixmap(MailRowIconSize(side), 2.0));
        grid->addWidget(label, row, col++);
    }
}

QWidget* IconSheet(bool lists) {
    auto* sheet = new QWidget;
    sheet->setWindowTitle(QStringLiteral("Icons"));
    // As the sheet's layout, the grid hands the labels to the sheet, which deletes them with
    // itself.
    auto* grid = new QGridLayout(sheet);
    grid->addWidget(new QLabel(QStringLiteral("<b>Picture</b>")), 0, 0);
    int col = 1;
    for (int size : kSizes) grid->addWidget(new QLabel(QStringLiteral("%1").arg(size)), 0, col++);
    grid->addWidget(new QLabel(QStringLiteral("16@2x")), 0, col++);
    grid->addWidget(new QLabel(QStringLiteral("24@2x")), 0, col++);
    int row = 1;
    if (lists) {
        // Each mark takes two rows, without and with the new-mail dot. Eight marks fill rows 1 to
        // 16, the five states follow in 17 to 21, and the ghosted example is row 22.
        for (MailMark mark : {MailMark::HeaderOnly, MailMark::Unread, MailMark::Read, MailMark::Download,
                              MailMark::Delete, MailMark::Sent, MailMark::Send, MailMark::SendError}) {
            // Keeps what follows the last slash, so "a/b.png" would be labelled "b.png".
            AddRow(grid, row++, MailIconPath(mark).section('/', -1), MailIcon(mark, false));
            AddRow(grid, row++, QStringLiteral("  + new"), MailIcon(mark, true));
        }
        for (MailStatePicture state : {MailStatePicture::Attachment, MailStatePicture::AttachmentHigh,
                                       MailStatePicture::AttachmentLow, MailStatePicture::High, MailStatePicture::Low})
            AddRowPicture(grid, row++, MailStatePicturePath(state).section('/', -1),
                          MailRowIcon(MailMark::Unread, true, state, false));
        // The one row with the last argument true, which draws it ghosted.
        AddRowPicture(grid, row++, QStringLiteral("ghosted"),
                      MailRowIcon(MailMark::HeaderOnly, false, MailStatePicture::AttachmentHigh, true));
        return sheet;
    }
    // Rows come from AllIconIds, so an icon added there gets its row without a change here.
    for (IconId id : AllIconIds()) AddRow(grid, row++, OwnIconPath(id).section('/', -1), OwnIcon(id));
    return sheet;
}

RORUR_GALLERY_SCENE("icons-toolbar-tray-program", [](GalleryContext&) -> QWidget* { return IconSheet(false); });
RORUR_GALLERY_SCENE("icons-mail-list", [](GalleryContext&) -> QWidget* { return IconSheet(true); });

}  // namespace
}  // namespace rorur::gallery
