// Driving the writing windows in tests: a profile with two accounts, a
// started main window, and answers to the modal dialogs and boxes they open.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "store/mail_list.h"

#include "core/app_files.h"
#include "core/settings_io.h"

#include "ui/composer.h"
#include "ui/edit_window.h"
#include "ui/mail_property_dialog.h"
#include "ui/main_window.h"

namespace rorur::testing_support {

// Runs `act` on the next modal widget of type T as soon as it shows (inside
// the dialog's own loop).
template <class T>
void WhenModal(std::function<void(T*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        T* widget = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!widget || !widget->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        act(widget);
    });
    timer->start();
}

// Answers the next message box with `button`, keeping its text for the test.
inline void AnswerBox(QMessageBox::StandardButton button, QString* text = nullptr) {
    WhenModal<QMessageBox>([button, text](QMessageBox* box) {
        if (text) *text = box->text();
        box->button(button)->click();
    });
}

// Fills the property dialog that opens next and presses OK (a null text
// leaves its field as the dialog filled it).
inline void FillProperty(const QString& to, const QString& subject, bool quote = true) {
    WhenModal<MailPropertyDialog>([to, subject, quote](MailPropertyDialog* dialog) {
        auto edits = dialog->findChildren<QLineEdit*>();
        if (!to.isNull()) edits[0]->setText(to);
        if (!subject.isNull()) edits[1]->setText(subject);
        if (auto* box = dialog->findChild<QCheckBox*>(); box && box->text() == QStringLiteral("Quote text"))
            box->setChecked(quote);
        dialog->accept();
    });
}

// Waits (at most a few seconds) until `done` holds.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        if (done()) return true;
        QTest::qWait(5);
    }
    return done();
}

class ComposeProfile {
public:
    ComposeProfile() {
        dir_ = std::filesystem::temp_directory_path() /
               ("rorur-compose-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        settings.dialAtCheck = false;
        settings.ShowTrayIcon = false;
        MailBox& home = table[MailBoxTableAdd(table)];
        home.Name = u"Home";
        home.Server = u"pop.example.com";
        home.User = u"joe";
        home.Pass = u"pw";
        home.UserName = u"Joe Miller";
        home.MailAddress = u"joe@example.com";
        home.Signature = u"-- \r\nJoe";
        home.SmtpServer = u"smtp.example.com";
        MailBox& work = table[MailBoxTableAdd(table)];
        work.Name = u"Work";
        work.MailAddress = u"joe@work.example";
    }
    ~ComposeProfile() { std::filesystem::remove_all(dir_); }

    // Writes the profile and starts a main window on it.
    std::unique_ptr<MainWindow> Start(const std::vector<std::string>& words = {}) {
        SettingsSave(dir_, settings, table, {}, true);
        auto window = std::make_unique<MainWindow>();
        std::vector<std::string> args = {"--profile-dir", dir_.string()};
        args.insert(args.end(), words.begin(), words.end());
        if (!window->Start(args)) return nullptr;
        window->show();
        (void)QTest::qWaitForWindowExposed(window.get());
        return window;
    }
    const std::filesystem::path& Dir() const { return dir_; }

    Settings settings;
    MailBoxTable table;

private:
    static inline int counter_ = 0;
    std::filesystem::path dir_;
};

}  // namespace rorur::testing_support
