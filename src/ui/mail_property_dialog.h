// The header side of a message being written or waiting in the Outbox: the
// account to send from, To, Subject, priority and receipts ("Property"), and
// its three sub-dialogs for Cc and Bcc, attached files and Reply-To. Nothing
// reaches the item before the property dialog's OK; the sub-dialogs work on a
// scratch copy that the property dialog's OK takes over.
#pragma once

#include <QDialog>
#include <optional>
#include <string>

#include "core/app_state.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace rorur {

// The fields the sub-dialogs edit.
struct MailPropertyScratch {
    std::optional<std::u16string> Cc, Bcc, Attach, ReplyTo;
};

class MailPropertyDialog final : public QDialog {
    Q_OBJECT
public:
    // `quoteOffered`: a reply to a mail with a body, which shows "Quote text"
    // (checked when AutoQuotation = 1).
    MailPropertyDialog(AppState& app, MailItem& item, bool quoteOffered, QWidget* parent = nullptr);

    // Whether "Quote text" was left checked.
    bool Quote() const;
    void accept() override;

private:
    void PickTo();
    void OpenCcBcc();
    void OpenAttach();
    void OpenOther();
    void RefreshCaptions();

    AppState& app_;
    MailItem& item_;
    MailPropertyScratch scratch_;
    QComboBox* account_;
    QLineEdit* to_;
    QLineEdit* subject_;
    QPushButton* ccBcc_;
    QPushButton* attach_;
    QPushButton* other_;
    QCheckBox* quote_;
    QComboBox* priority_;
    QCheckBox* readReceipt_;
    QCheckBox* deliveryReceipt_;
};

class CcBccDialog final : public QDialog {
    Q_OBJECT
public:
    CcBccDialog(AppState& app, MailPropertyScratch& scratch, QWidget* parent = nullptr);
    void accept() override;

private:
    void AddRows(const std::u16string& list, bool bcc);
    bool Add();
    void DeleteRow();
    void TakeBack();
    void PickAddress();

    AppState& app_;
    MailPropertyScratch& scratch_;
    QLineEdit* address_;
    QRadioButton* cc_;
    QRadioButton* bcc_;
    QTreeWidget* rows_;
};

class AttachDialog final : public QDialog {
    Q_OBJECT
public:
    AttachDialog(MailPropertyScratch& scratch, QWidget* parent = nullptr);
    void accept() override;
    // Adds a file as the Add button does (a path already listed moves to the end).
    void AddPath(const QString& path);

private:
    void AddFile();
    void DeleteFiles();

    MailPropertyScratch& scratch_;
    QListWidget* files_;
};

class OtherHeadersDialog final : public QDialog {
    Q_OBJECT
public:
    OtherHeadersDialog(MailPropertyScratch& scratch, QWidget* parent = nullptr);
    void accept() override;

private:
    MailPropertyScratch& scratch_;
    QLineEdit* replyTo_;
};

}  // namespace rorur
