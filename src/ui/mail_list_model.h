// The mail list of the shown box as a table model. It reads the box's items in
// place: a row points at its item (which survives compaction of the list), the
// texts are made when the view asks. The cycle reports every item it frees
// before freeing it, so no row outlives its item.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "store/mailbox.h"

#include "core/mail_list_order.h"

namespace rorur {

class MailListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { SubjectColumn, FromColumn, DateColumn, SizeColumn, ColumnCount };

    explicit MailListModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // Shows `box` (the Outbox shows To in place of From); null shows nothing.
    void SetBox(const MailBox* box, bool outbox);
    // The list of the box changed as a whole.
    void Refill();
    // Items appended at the end of the box since the last refill.
    void AppendNewItems();
    // Puts the rows in the order of `key` (SORT_THREAD: the thread order, with
    // the subjects indented by level).
    void Sort(int key, const MailListOrder& order);
    int SortKey() const { return sortKey_; }
    // The row of an item changed or goes away.
    void ItemChanged(const MailItem& item);
    void ItemRemoved(const MailItem& item);

    // The slot index of a row, or -1.
    int SlotOf(int row) const;
    int RowOf(const MailItem& item) const;
    const MailItem* ItemAt(int row) const;
    // The items in row order.
    const std::vector<const MailItem*>& Rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void Collect();

    const MailBox* box_ = nullptr;
    bool outbox_ = false;
    std::vector<const MailItem*> rows_;
    int sortKey_ = SORT_NUMBER;
};

}  // namespace rorur
