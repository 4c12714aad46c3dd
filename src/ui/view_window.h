// A received or kept mail for reading: its header fields, the decoded text
// and its attachments, which can be saved.
#pragma once

#include <QDialog>

#include <vector>

#include "store/mail_item.h"
#include "text/multipart.h"

class QListWidget;

namespace rorur {

class ViewWindow final : public QDialog {
    Q_OBJECT
public:
    // Keeps its own reference to the item while it is open.
    explicit ViewWindow(MailItemPtr item, QWidget* parent = nullptr);

private:
    void SaveAttachment();

    MailItemPtr item_;
    std::vector<MimePart> parts_;
    std::vector<int> attachments_;  // indexes into parts_
    QListWidget* attachList_ = nullptr;
};

}  // namespace rorur
