#include "ui/view_window.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "text/codepage.h"
#include "ui/qt_text.h"
#include "text/strings.h"

namespace rorur {
ViewWindow::ViewWindow(MailItemPtr item, QWidget* parent) : QDialog(parent), item_(std::move(item)) {
    setAttribute(Qt::WA_DeleteOnClose);
    const QString subject = Q(item_->Subject);
    setWindowTitle(subject.isEmpty() ? QStringLiteral("(no subject)") : subject);
    resize(640, 520);
    auto* layout = new QVBoxLayout(this);
    auto* head = new QFormLayout;
    auto addField = [&](const char* label, const std::optional<std::u16string>& value) {
        if (!value || value->empty()) return;
        auto* text = new QLabel(Q(value), this);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setWordWrap(true);
        head->addRow(QString::fromLatin1(label), text);
    };
    addField("From:", item_->From);
    addField("To:", item_->To);
    addField("Cc:", item_->Cc);
    addField("Subject:", item_->Subject);
    addField("Date:", item_->Date);
    layout->addLayout(head);

    const std::u16string text =
        MailBodyText({item_->Body, item_->ContentType, item_->Encoding, item_->Multipart == 1}, kMailBodyDecoded,
                     parts_);
    auto* body = new QPlainTextEdit(this);
    body->setReadOnly(true);
    body->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QString shown = Q(std::u16string_view(text));
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    body->setPlainText(shown);
    layout->addWidget(body, 1);

    for (std::size_t i = 0; i < parts_.size(); ++i)
        if (parts_[i].FileName && !parts_[i].FileName->empty()) attachments_.push_back(static_cast<int>(i));
    if (!attachments_.empty()) {
        attachList_ = new QListWidget(this);
        attachList_->setMaximumHeight(80);
        for (int i : attachments_) attachList_->addItem(Q(PathFileName(*parts_[static_cast<std::size_t>(i)].FileName)));
        layout->addWidget(attachList_);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    if (attachList_) {
        QPushButton* save = buttons->addButton(QStringLiteral("&Save attachment..."), QDialogButtonBox::ActionRole);
        connect(save, &QPushButton::clicked, this, &ViewWindow::SaveAttachment);
        connect(attachList_, &QListWidget::itemDoubleClicked, this, &ViewWindow::SaveAttachment);
    }
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
}

void ViewWindow::SaveAttachment() {
    const int row = attachList_ ? attachList_->currentRow() : -1;
    if (row < 0) return;
    const MimePart& part = parts_[static_cast<std::size_t>(attachments_[static_cast<std::size_t>(row)])];
    // Only the last part of the name the sender gave: never a path of theirs.
    const QString name = Q(PathFileName(*part.FileName));
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save attachment"), name);
    if (path.isEmpty()) return;
    const std::string bytes = MimePartDecode(part, item_->Body.value_or(u""));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
        QMessageBox::critical(this, QStringLiteral("Error"), QStringLiteral("Save File error"));
}

}  // namespace rorur
