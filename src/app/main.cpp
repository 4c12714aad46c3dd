// The desktop program; with --batch the same core runs without a window.
#include <QApplication>
#include <iostream>
#include <string>
#include <vector>

#include "text/utf8.h"

#include "net/product.h"

#include "core/batch.h"
#include "core/child_environment.h"
#include "core/process_guard.h"

#include "ui/icons.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
    rorur::ProcessGuardSecrets();
    rorur::SecretVariablesTake();
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& arg : args) {
        if (arg == "--help") {
            std::cout << rorur::kProgramHelp;
            return 0;
        }
        if (arg == "--version") {
            std::cout << rorur::Utf16ToUtf8(rorur::kProductNameAndVersion) << '\n';
            return 0;
        }
        if (arg == "--batch") return rorur::BatchMain(args);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Rorur"));
    // Ties the windows to the installed .desktop file (Wayland app id, taskbar entry).
    QGuiApplication::setDesktopFileName(QString::fromLatin1(rorur::kAppId));
    QApplication::setQuitOnLastWindowClosed(false);
    rorur::MainWindow window;
    if (!window.Start(args)) return 0;
    window.ShowAtStart();
    return QApplication::exec();
}
