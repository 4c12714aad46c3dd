/*
 * Runs one browser sign-in behind a small waiting dialog. exec starts the sign-in, opens the
 * address it yields and starts a timer; from then on PollOnce asks signIn_ for its state within
 * the dialog's event loop. Success closes the dialog as accepted, while a failure leaves the
 * reason on show until the user closes it. The box is held by reference, so it must outlive the
 * dialog.
 */
#include "ui/oauth_sign_in_dialog.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLabel>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/qt_text.h"

namespace rorur {
namespace {

constexpr int kPollMs = 100;

}  // namespace

OAuthSignInDialog::OAuthSignInDialog(MailBox& box, QWidget* parent) : QDialog(parent), box_(box) {
    setWindowTitle(QStringLiteral("Sign in"));
    auto* layout = new QVBoxLayout(this);
    text_ = new QLabel(QStringLiteral("Sign in to %1 in your browser.\n"
                                      "Rorur waits here until the provider sends you back.")
                           .arg(Q(box.User).isEmpty() ? QStringLiteral("your account") : Q(box.User)),
                       this);
    text_->setWordWrap(true);
    layout->addWidget(text_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    timer_ = new QTimer(this);
    timer_->setInterval(kPollMs);
    connect(timer_, &QTimer::timeout, this, &OAuthSignInDialog::PollOnce);
    resize(420, sizeHint().height());
}

int OAuthSignInDialog::exec() {
    std::string url;
    // When the start fails the event loop is never entered, so the caller learns the reason from
    // Error().
    if (!signIn_.Start(box_, url, error_)) {
        text_->setText(Q(error_));
        return QDialog::Rejected;
    }
    if (!QDesktopServices::openUrl(QUrl::fromEncoded(QByteArray::fromStdString(url)))) {
        // No browser handler: the user can open the address by hand.
        text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text_->setText(
            QStringLiteral("Open this address in a browser to sign in:\n%1").arg(QString::fromStdString(url)));
    }
    // Started just before the event loop that delivers its ticks, one every kPollMs, or ten a
    // second.
    timer_->start();
    return QDialog::exec();
}

void OAuthSignInDialog::PollOnce() {
    switch (signIn_.Poll(box_, 0, error_)) {
    case OAuthSignIn::State::Waiting:
        return;
    case OAuthSignIn::State::SignedIn:
        timer_->stop();
        accept();
        return;
    case OAuthSignIn::State::Failed:
        // Stopped so that a failed sign-in is not polled again.
        timer_->stop();
        text_->setText(Q(error_));
        return;
    }
}

}  // namespace rorur
