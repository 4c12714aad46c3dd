/*
 * Presents one mail box as rows of plain item pointers: SetBox, Refill and AppendNewItems gather
 * them from the box's slots, Sort reorders them, and data() builds texts, pictures and fonts from
 * the item on request. The rows and the sort key are shared state, and both change only between
 * Qt's begin and end calls or the two layout signals, so a view does not see them half changed.
 * The model owns neither the box nor its items, so ItemRemoved has to come before an item is
 * freed.
 */
#include "ui/mail_list_model.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPalette>
#include <algorithm>

#include "text/shown_text.h"

#include "core/mail_list_rules.h"

#include "ui/mail_icons.h"

namespace rorur {
namespace {

// Cuts the text at 254 UTF-16 units. The indent of the thread order is put in front later and
// comes on top of that.
QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).left(254);
}

// A text of the mail as a column shows it: on one line, without control and
// bidi characters that could make it read as another.
QString ShownQString(const std::optional<std::u16string>& text) {
    if (!text) return {};
    return ToQString(ShownTextClean(*text, LineBreaks::Removed));
}

}  // namespace

void MailListModel::SetBox(const MailBox* box, bool outbox) {
    beginResetModel();
    box_ = box;
    outbox_ = outbox;
    // Has to be set before endResetModel, because MailListView reads SortKey() when modelReset
    // arrives.
    sortKey_ = SORT_NUMBER;
    Collect();
    endResetModel();
    // The title of this column is To or From depending on outbox_, so the header has to ask for it
    // again.
    headerDataChanged(Qt::Horizontal, FromColumn, FromColumn);
}

void MailListModel::Refill() {
    beginResetModel();
    Collect();
    sortKey_ = SORT_NUMBER;  // the rows are in the box's order again
    endResetModel();
}

void MailListModel::Sort(int key, const MailListOrder& order) {
    emit layoutAboutToBeChanged();
    // Read after layoutAboutToBeChanged, since a selection model may create its persistent indexes
    // in answer to that signal. Each index is remembered by its item because row numbers mean
    // something else after the sort: an item that goes from row 4 to row 0 takes its selection
    // along.
    const QModelIndexList before = persistentIndexList();
    std::vector<const MailItem*> items;
    for (const QModelIndex& index : before) items.push_back(ItemAt(index.row()));
    sortKey_ = key;
    MailListSortRows(rows_, key, order);
    QModelIndexList after;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int row = items[i] ? RowOf(*items[i]) : -1;
        // Both lists must match entry by entry, so an index without a row gets an invalid partner
        // and is not left out.
        after.push_back(row < 0 ? QModelIndex() : index(row, before[static_cast<qsizetype>(i)].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

// Skips empty slots, so slots A, null, B become rows 0 and 1. Sends no signals itself; the callers
// wrap it in a model reset.
void MailListModel::Collect() {
    rows_.clear();
    if (!box_) return;
    for (std::size_t k = 0; k < box_->Items.size(); ++k)
        if (const MailItem* item = box_->Items[k].get()) rows_.push_back(item);
}

void MailListModel::AppendNewItems() {
    if (!box_) return;
    // The items after the one shown last.
    std::size_t from = 0;
    if (!rows_.empty()) {
        // Stays at the end, so that nothing is added, if the last row's item is not in the box. If
        // it sits in slot 2 of five, slots 3 and 4 are looked at.
        from = box_->Items.size();
        for (std::size_t k = box_->Items.size(); k-- > 0;)
            if (box_->Items[k].get() == rows_.back()) {
                from = k + 1;
                break;
            }
    }
    std::vector<const MailItem*> added;
    for (std::size_t k = from; k < box_->Items.size(); ++k)
        if (const MailItem* item = box_->Items[k].get()) added.push_back(item);
    // beginInsertRows needs at least one row; with none, the last row would come before the first.
    if (added.empty()) return;
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
    rows_.insert(rows_.end(), added.begin(), added.end());
    endInsertRows();
}

// Compares addresses, not contents, so two mails with equal texts stay apart.
int MailListModel::RowOf(const MailItem& item) const {
    const auto it = std::find(rows_.begin(), rows_.end(), &item);
    return it == rows_.end() ? -1 : static_cast<int>(it - rows_.begin());
}

void MailListModel::ItemChanged(const MailItem& item) {
    const int row = RowOf(item);
    if (row >= 0) dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void MailListModel::ItemRemoved(const MailItem& item) {
    const int row = RowOf(item);
    if (row < 0) return;
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

// Finds the slot by the item's address, because empty slots and sorting both make row and slot
// numbers differ.
int MailListModel::SlotOf(int row) const {
    const MailItem* item = ItemAt(row);
    if (!box_ || !item) return -1;
    for (std::size_t k = 0; k < box_->Items.size(); ++k)
        if (box_->Items[k].get() == item) return static_cast<int>(k);
    return -1;
}

// Null for a row out of range, including the -1 of an invalid index; data(), SlotOf and Sort rely
// on that.
const MailItem* MailListModel::ItemAt(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<std::size_t>(row)] : nullptr;
}

// Rows have no children. Without the zero, a tree view would look for rows below each row.
int MailListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int MailListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant MailListModel::data(const QModelIndex& index, int role) const {
    const MailItem* item = ItemAt(index.row());
    if (!item) return {};
    const bool ghosted = MailLooksGhosted(*item, outbox_);
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case SubjectColumn: {
            QString s = ShownQString(item->Subject);
            // Covers a missing subject, an empty one and one that cleaning leaves empty.
            if (s.isEmpty()) s = QStringLiteral("(no subject)");
            if (sortKey_ == SORT_THREAD && item->threadLevel > 0) {
                const std::u16string indent = ThreadIndent(item->threadLevel);
                s.prepend(QString::fromUtf16(indent.data(), static_cast<qsizetype>(indent.size())));
            }
            return s;
        }
        case FromColumn: {
            const std::optional<std::u16string>& list = outbox_ ? item->To : item->From;
            return list ? ToQString(ListAddressText(*list)) : QString();
        }
        case DateColumn:
            return ShownQString(item->Date);
        case SizeColumn:
            return ShownQString(item->Size);
        default:
            return {};
        }
    case Qt::DecorationRole:
        if (index.column() == SubjectColumn)
            return MailRowIcon(item->mark, item->isNew, MailStatePictureOf(*item), ghosted);
        return {};
    case Qt::TextAlignmentRole:
        return index.column() == SizeColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                            : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        if (ghosted) return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        return {};
    case Qt::FontRole:
        if (item->status == MailStatus::Unread) {
            // Only the weight is set here; the standard delegate fills in the rest from the view's
            // own font.
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    default:
        return {};
    }
}

QVariant MailListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case SubjectColumn:
        return QStringLiteral("Subject");
    case FromColumn:
        return outbox_ ? QStringLiteral("To") : QStringLiteral("From");
    case DateColumn:
        return QStringLiteral("Date");
    case SizeColumn:
        return QStringLiteral("Size");
    default:
        return {};
    }
}

}  // namespace rorur
