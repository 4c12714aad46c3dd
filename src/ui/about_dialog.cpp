/*
 * Builds the About box around the text from AboutInformation and keeps track of the open one in
 * the static open_. Show creates a box only when open_ is null and otherwise reuses it. The
 * constructor sets open_ and the destructor clears it, so Show can rely on the pointer right after
 * creating a box.
 */
#include "ui/about_dialog.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "core/app_state.h"

#include "ui/mail_icons.h"
#include "ui/small_dialogs.h"

namespace rorur {

AboutDialog* AboutDialog::open_ = nullptr;

AboutDialog::AboutDialog(const QString& information) : QDialog(nullptr) {
    setWindowTitle(QStringLiteral("About"));
    // Closing deletes the object, so it has to be created with new, as Show does, and a pointer
    // from Show is good only until the box closes.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(AppIcon().pixmap(48, 48));
    top->addWidget(icon);
    product_ = new QLabel(ProductNameAndVersion(), this);
    QFont big = product_->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    product_->setFont(big);
    top->addWidget(product_, 1);
    layout->addLayout(top);
    information_ = new QPlainTextEdit(information, this);
    information_->setReadOnly(true);
    const QFontMetrics metrics(information_->font());
    information_->setMinimumSize(metrics.averageCharWidth() * 60, metrics.lineSpacing() * 10);
    layout->addWidget(information_, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    if (!open_) open_ = this;
}

AboutDialog::~AboutDialog() {
    // A second instance made directly was never put in open_, so its end must not clear the
    // pointer to the registered one.
    if (open_ == this) open_ = nullptr;
}

AboutDialog* AboutDialog::Show(const AppState& app) {
    if (!open_) (new AboutDialog(AboutInformation(app)))->show();
    open_->raise();
    open_->activateWindow();
    return open_;
}

QString AboutInformation(const AppState& app) {
    QString text = QStringLiteral(
        "Rorur is a compact and fast e-mail client for POP3 and SMTP: it lists new mail with its first lines, "
        "downloads or deletes the marked messages at the next update and sends the Outbox.\n\n");
    // Each value goes into its own piece of text, so a folder name that holds %1 is not taken for
    // the next placeholder.
    text += QStringLiteral("Profile folder: %1\n").arg(QFile::decodeName(app.programFolder.c_str()));
    text += QStringLiteral("Data folder: %1\n\n").arg(QFile::decodeName(app.dataFolder.c_str()));
    text += QStringLiteral("Qt %1").arg(QString::fromLatin1(qVersion()));
    return text;
}

}  // namespace rorur
