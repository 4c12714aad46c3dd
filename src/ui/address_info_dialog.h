// The addresses in the header of a received mail (From, Reply-To, To, Cc),
// one row each, to add to the address book, reply to or write to.
#pragma once

#include <QDialog>

#include "store/mail_item.h"

class QTreeWidget;

namespace rorur {

class MainWindow;
enum class EditOpenResult;

class AddressInfoDialog final : public QDialog {
    Q_OBJECT
public:
    // `mailBox`: the box the mail belongs to (its account for a reply).
    AddressInfoDialog(MainWindow& main, MailItemPtr mail, int mailBox, QWidget* parent = nullptr);

    // What "New mail" or "Reply" opened; the caller hides its window when
    // the edit window is shown.
    EditOpenResult Opened() const { return opened_; }
    QTreeWidget* Rows() const { return rows_; }

private:
    std::u16string SelectedAddresses() const;
    void AddToBook();
    void Reply();
    void NewMail(bool quiet);

    MainWindow& main_;
    MailItemPtr mail_;
    int mailBox_;
    EditOpenResult opened_;
    QTreeWidget* rows_;
};

}  // namespace rorur
