// The small dialogs of the main window: the password question, the new-mail
// box and "Initialise".
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "store/mailbox.h"

#include "core/host.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace rorur {

// The product name and version, the new-mail box's caption.
QString ProductNameAndVersion();

// The password question for a login the profile holds no password for,
// captioned "Rorur - [" + name + "]". Only one is open at a time: a second
// request brings the open one to the front and ends as cancelled.
class PasswordPrompt final : public QDialog {
    Q_OBJECT
public:
    // `keepPassword`: "Do not save password" is shown, checked; otherwise hidden.
    PasswordPrompt(std::u16string_view name, bool keepPassword, QWidget* owner);
    ~PasswordPrompt() override;

    // Asks; absent on Cancel or while another prompt is open.
    static std::optional<PasswordAnswer> Ask(std::u16string_view name, bool keepPassword, QWidget* owner);
    static PasswordPrompt* Open() { return open_; }

    QLineEdit* Password() const { return password_; }
    QCheckBox* DoNotSave() const { return doNotSave_; }

private:
    static PasswordPrompt* open_;
    QLineEdit* password_;
    QCheckBox* doNotSave_;
};

// The notice that new mail has arrived: made once, hidden between notices.
class NewMailBox final : public QDialog {
    Q_OBJECT
public:
    // `view` runs on "&Yes".
    NewMailBox(std::function<void()> view);

    // Shows the box in the middle of the screen above every window; in front
    // (activated) when `activate`.
    void Notify(bool activate);
    bool Showing() const { return isVisible(); }
    QPushButton* Yes() const { return yes_; }
    QPushButton* No() const { return no_; }

    void done(int result) override;

private:
    std::function<void()> view_;
    QPushButton* yes_;
    QPushButton* no_;
};

// "Initialise": the message the next check of an account starts from. OK
// sets LastNo (-1: new mail only, afresh); the caller then forgets
// LastMessageId.
class InitialiseDialog final : public QDialog {
    Q_OBJECT
public:
    InitialiseDialog(MailBox& box, QWidget* parent);
    void accept() override;

    QRadioButton* NewMailOnly() const { return newOnly_; }
    QRadioButton* FromNumber() const { return fromNumber_; }
    QLineEdit* Number() const { return number_; }
    QLabel* MailCount() const { return count_; }
    QLabel* TotalSize() const { return size_; }

private:
    MailBox& box_;
    QRadioButton* newOnly_;
    QRadioButton* fromNumber_;
    QLineEdit* number_;
    QLabel* count_;
    QLabel* size_;
};

// The size text of "Total Size:": bytes below 1024, else whole KB, in the
// locale's number format.
QString InitialiseSizeText(int bytes);

}  // namespace rorur
