// The main window's settings commands: the account sheet and the global options.
#include "core/keyring.h"
#include "ui/account_sheet.h"
#include "ui/main_window.h"

namespace rorur {

bool MainWindow::RunAccountSheet(int index) {
    if (index < kFirstAccountIndex || index >= app_.table.Count()) return false;
    MailBox& box = app_.table[index];
    auto sheet = MakeAccountSettingsSheet(box, app_.rasInfo, this);
    if (sheet->exec() != QDialog::Accepted) return false;
    // The passwords the user saved go to the desktop's keyring where one runs.
    if (app_.keyring) {
        KeyringSaveAccount(box, *app_.keyring);
        const int entry = RasInfoFind(app_.rasInfo, box.RasEntry.value_or(u""));
        if (entry >= 0) KeyringSaveRasInfo(app_.rasInfo[static_cast<std::size_t>(entry)], *app_.keyring);
    }
    return true;
}

}  // namespace rorur
