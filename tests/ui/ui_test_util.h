// Helpers of the widget tests: a profile folder with accounts and mail, and
// answering the modal dialogs that a command opens.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <unistd.h>

#include "text/codepage.h"

#include "store/mail_item.h"

// Test failures print Qt strings as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace rorur::testing_support {

// An item filled from a raw message as a check with a download fills it.
inline MailItemPtr FilledMail(const std::string& raw, int no, MailStatus status) {
    auto item = std::make_shared<MailItem>();
    const std::u16string size = StrToWide(std::to_string(raw.size()));
    MailItemFill(*item, raw, &size, MailFillOptions{});
    item->serverNumber = no;
    item->status = status;
    item->mark = MarkOfStatus(status);
    item->complete = true;
    return item;
}

// A fresh folder under the temporary folder, removed with the object.
struct ScratchFolder {
    explicit ScratchFolder(const char* name)
        : path(std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

// Runs `answer` on the next modal dialog that opens within a few seconds
// (the command that opens it runs the dialog's own loop meanwhile); a loaded
// machine may take a while to show it.
inline void OnNextModal(std::function<void(QWidget*)> answer) {
    auto* timer = new QTimer;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, until, answer = std::move(answer)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal && std::chrono::steady_clock::now() < until) return;
        timer->stop();
        timer->deleteLater();
        if (modal) answer(modal);
    });
    timer->start(10);
}

}  // namespace rorur::testing_support
