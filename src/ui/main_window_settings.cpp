// The main window's settings commands: the account sheet and the global options.
#include "ui/account_sheet.h"
#include "ui/main_window.h"

namespace rorur {

bool MainWindow::RunAccountSheet(int index) {
    if (index < kFirstAccountIndex || index >= app_.table.Count()) return false;
    auto sheet = MakeAccountSettingsSheet(app_.table[index], app_.rasInfo, this);
    return sheet->exec() == QDialog::Accepted;
}

}  // namespace rorur
