#include "ui/mail_list_view.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>

#include "store/settings.h"

#include "ui/mail_icons.h"
#include "ui/mail_list_model.h"

namespace rorur {
namespace {

enum Column { SubjectColumn, FromColumn, DateColumn, SizeColumn };

// The least widths a column keeps, in average characters of the list's font.
constexpr int kSubjectLeastChars = 8;
constexpr int kFromLeastChars = 6;
// Until the user sets widths, From has this share of the width Date and Size
// leave, within these bounds in average characters (a name with its address
// at the most).
constexpr double kFromDesktopShare = 0.4;
constexpr int kFromDesktopLeastChars = 18;
constexpr int kFromDesktopMostChars = 48;
// Texts that Date and Size must show whole (bold, as unread rows draw them).
constexpr char kSizeSample[] = "99999999";

// Grid lines and the tips for texts cut short; the rest is the standard drawing.
class MailListDelegate final : public QStyledItemDelegate {
public:
    explicit MailListDelegate(MailListView& view) : QStyledItemDelegate(&view), view_(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        if (!view_.Style().gridLines) return;
        painter->save();
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QString text = index.data(Qt::DisplayRole).toString();
        if (!view_.Style().infoTips || text.isEmpty() || !TextCut(option, index)) {
            QToolTip::hideText();
            return true;
        }
        QToolTip::showText(event->globalPos(), text, view, option.rect);
        return true;
    }

    // Whether the row's text in this column is drawn cut short.
    bool TextCut(const QStyleOptionViewItem& option, const QModelIndex& index) const {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        return opt.fontMetrics.horizontalAdvance(opt.text) > textRect.width() - 2 * margin;
    }

private:
    MailListView& view_;
};

}  // namespace

MailListView::MailListView(QWidget* parent) : QTreeView(parent) {
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setItemDelegate(new MailListDelegate(*this));
    const int side = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    setIconSize(MailRowIconSize(side));
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(true);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    connect(header(), &QHeaderView::sectionResized, this, &MailListView::ColumnResized);
    ApplyStyle(MailListStyleOf(Settings().LvStyle, Settings().LvStyleEx));
}

void MailListView::setModel(QAbstractItemModel* model) {
    QTreeView::setModel(model);
    if (!model) return;
    connect(model, &QAbstractItemModel::layoutChanged, this, &MailListView::ShowSortMark);
    connect(model, &QAbstractItemModel::modelReset, this, &MailListView::ShowSortMark);
    ShowSortMark();
}

void MailListView::ShowSortMark() {
    const auto* mails = qobject_cast<const MailListModel*>(model());
    const int key = mails ? mails->SortKey() : SORT_NUMBER;
    const int field = key < 0 ? -key : key;
    // Only the column sorts have a column to mark.
    const bool column = field >= SORT_SUBJECT && field <= SORT_SIZE;
    header()->setSortIndicatorShown(column);
    if (column) header()->setSortIndicator(field - SORT_SUBJECT, key > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void MailListView::ApplyStyle(const MailListStyle& style) {
    style_ = style;
    setSelectionMode(style.singleSelection ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
    header()->setVisible(style.header);
    header()->setSectionsClickable(style.headerSorts);
    viewport()->update();
}

void MailListView::SetDateSample(const QString& sample) {
    dateSample_ = sample;
    if (!widthsSet_ || !desktopWidths_) return;
    PlaceDesktopWidths();
    FitSubject();
}

void MailListView::SetStoredWidths(const Widths& stored) {
    fitting_ = true;
    desktopWidths_ = stored == Settings().LvColSize;
    if (desktopWidths_) {
        PlaceDesktopWidths();
    } else {
        for (int c = FromColumn; c <= SizeColumn; ++c) setColumnWidth(c, std::max(stored[c], LeastWidth(c)));
        setColumnWidth(SubjectColumn, std::max(stored[SubjectColumn], LeastWidth(SubjectColumn)));
    }
    userSized_ = false;
    widthsSet_ = true;
    fitting_ = false;
    FitSubject();
}

MailListView::Widths MailListView::WidthsToStore(const Widths& stored) const {
    if (!userSized_) return stored;
    Widths widths;
    for (int c = SubjectColumn; c <= SizeColumn; ++c) widths[c] = columnWidth(c);
    return widths;
}

int MailListView::TextWidth(const QString& text) const {
    QFont bold = font();
    bold.setBold(true);
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    // The standard drawing keeps a margin on both sides of the text, and a
    // little air keeps the columns apart.
    return QFontMetrics(bold).horizontalAdvance(text) + 4 * margin + fontMetrics().averageCharWidth();
}

int MailListView::LeastWidth(int column) const {
    const int chars = fontMetrics().averageCharWidth();
    switch (column) {
    case SubjectColumn:
        return iconSize().width() + kSubjectLeastChars * chars;
    case FromColumn:
        return kFromLeastChars * chars;
    default:
        return 2 * chars;
    }
}

void MailListView::PlaceDesktopWidths() {
    const bool wasFitting = fitting_;
    fitting_ = true;
    setColumnWidth(DateColumn, TextWidth(dateSample_.isEmpty() ? QStringLiteral("00/00/0000 00:00") : dateSample_));
    setColumnWidth(SizeColumn, TextWidth(QString::fromLatin1(kSizeSample)));
    fitting_ = wasFitting;
}

void MailListView::FitSubject() {
    if (fitting_ || !widthsSet_) return;
    fitting_ = true;
    if (desktopWidths_) {
        const int chars = fontMetrics().averageCharWidth();
        const int rest = viewport()->width() - columnWidth(DateColumn) - columnWidth(SizeColumn);
        const int from = static_cast<int>(rest * kFromDesktopShare);
        setColumnWidth(FromColumn, std::clamp(from, kFromDesktopLeastChars * chars, kFromDesktopMostChars * chars));
    }
    const int others = columnWidth(FromColumn) + columnWidth(DateColumn) + columnWidth(SizeColumn);
    const int width = std::max(LeastWidth(SubjectColumn), viewport()->width() - others);
    if (columnWidth(SubjectColumn) != width) setColumnWidth(SubjectColumn, width);
    fitting_ = false;
}

void MailListView::ColumnResized(int column, int oldWidth, int newWidth) {
    if (fitting_ || !widthsSet_) return;
    // Only the user's drags (and double clicks on a column's edge) count.
    if (QApplication::mouseButtons() == Qt::NoButton) return;
    userSized_ = true;
    desktopWidths_ = false;
    if (column == SubjectColumn) {
        // The edge between Subject and From trades width between the two.
        fitting_ = true;
        setColumnWidth(FromColumn, std::max(LeastWidth(FromColumn), columnWidth(FromColumn) - (newWidth - oldWidth)));
        fitting_ = false;
    }
    FitSubject();
}

void MailListView::ShowSelection(const ShownSelection& shown) {
    pendingScroll_ = {};
    if (shown.select < 0 || !model() || shown.select >= model()->rowCount()) return;
    selectionModel()->setCurrentIndex(model()->index(shown.select, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ScrollShown(shown.scrollTo);
    // Before the window is laid out the list cannot know how many rows fit.
    if (!isVisible()) pendingScroll_ = shown;
}

void MailListView::ScrollShown(int row) {
    const int rows = model() ? model()->rowCount() : 0;
    if (row < 0 || row >= rows) return;
    scrollTo(model()->index(rows - 1, 0));
    scrollTo(model()->index(row, 0));
}

bool MailListView::viewportEvent(QEvent* event) {
    const bool handled = QTreeView::viewportEvent(event);
    if (event->type() == QEvent::Resize) FitSubject();
    return handled;
}

void MailListView::showEvent(QShowEvent* event) {
    QTreeView::showEvent(event);
    // A box shown before the window was laid out is scrolled again now that
    // the list knows how many rows it shows.
    if (pendingScroll_.select >= 0 && currentIndex().row() == pendingScroll_.select)
        ScrollShown(pendingScroll_.scrollTo);
    pendingScroll_ = {};
}

void MailListView::changeEvent(QEvent* event) {
    QTreeView::changeEvent(event);
    if (event->type() != QEvent::FontChange || !widthsSet_) return;
    if (desktopWidths_) PlaceDesktopWidths();
    FitSubject();
}

}  // namespace rorur
