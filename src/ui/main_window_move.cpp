// File -> "Import mail..." and "Export mail...".
#include <QMessageBox>

#include "core/mail_move.h"

#include "ui/mail_list_model.h"
#include "ui/mail_move_dialog.h"
#include "ui/main_window.h"

namespace rorur {

void MainWindow::MoveMailCommand(MailMoveKind kind) {
    if (!cycle_->Idle()) return;  // a run works on the lists
    std::vector<const MailItem*> selected;
    if (kind == MailMoveKind::Export) {
        const MailBox& shown = app_.table[app_.current];
        for (const int slot : SelectedSlots())
            if (const auto& item = shown.Items[static_cast<std::size_t>(slot)]) selected.push_back(item.get());
    }
    MailMoveDialog dialog(kind, app_, std::move(selected), this);
    dialog.exec();
    const int box = dialog.ChangedBox();
    if (box < 0) return;
    // Saved as a copy to the Savebox is: now with AutoSave, else by Save All.
    if (app_.settings.AutoSave == 1 && !MailMoveBoxSave(app_, box))
        QMessageBox::critical(this, QStringLiteral("Error"), QStringLiteral("Save File error"));
    if (box == app_.current) model_->Refill();
    cycle_->RefreshStatusBar(nullptr);
}

}  // namespace rorur
