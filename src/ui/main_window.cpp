#include "ui/main_window.h"

#include <QStatusBar>

namespace rorur {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Rorur"));
    resize(720, 480);
    statusBar()->showMessage(QString());
}

}  // namespace rorur
