// The address book: the list of known addresses with their comments, edited
// on a working copy that replaces the book only on OK; the editor of one
// entry; and the picking of addresses for To, Cc and Bcc.
#pragma once

#include <QDialog>
#include <optional>
#include <string>

#include "core/app_state.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace rorur {

class AddressBookDialog final : public QDialog {
    Q_OBJECT
public:
    // `picking`: OK hands back the selected addresses and "Mail" is disabled.
    AddressBookDialog(AppState& app, bool picking, QWidget* parent = nullptr);

    // After OK: the selected rows' addresses joined with ", " (picking), or
    // the addresses a new message is to go to ("Mail"), else empty.
    const std::u16string& Picked() const { return picked_; }
    bool MailRequested() const { return mailRequested_; }

    void accept() override;
    // The entry editor for a new row (-1) or an existing one.
    void EditRow(int row);
    QTreeWidget* Rows() const { return rows_; }

private:
    void EditFocused();
    void DeleteRows();
    void MoveRows(bool up);
    void Mail();
    void RowActivated();
    std::u16string SelectedAddresses() const;
    bool Rebuild();

    AppState& app_;
    bool picking_;
    bool mailRequested_ = false;
    std::u16string picked_;
    QTreeWidget* rows_;
};

class AddressEditDialog final : public QDialog {
    Q_OBJECT
public:
    AddressEditDialog(const QString& address, const QString& comment, QWidget* parent = nullptr);
    void accept() override;
    QString Address() const;
    QString Comment() const;

private:
    QLineEdit* address_;
    QLineEdit* comment_;
};

// The address book in picking mode: the picked addresses, absent on Cancel.
std::optional<std::u16string> AddressBookPick(AppState& app, QWidget* parent);
// Writes "Address.lst" when AutoSave = 1; false after a failed write.
bool AddressBookAutoSave(const AppState& app);

}  // namespace rorur
