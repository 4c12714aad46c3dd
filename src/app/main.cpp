// The desktop program.
#include <QApplication>

#include "ui/main_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Rorur"));
    rorur::MainWindow window;
    window.show();
    return QApplication::exec();
}
