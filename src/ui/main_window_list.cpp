// The main window's mail list: its set-up from the profile and the row a
// shown box selects, and the one the new-mail notice leads to.
#include "text/date.h"

#include "core/mail_list_rules.h"
#include "core/mail_view.h"

#include "ui/mail_list_model.h"
#include "ui/mail_list_view.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"

namespace rorur {
namespace {

// A date with long names and two-digit fields, for the width of the Date column.
constexpr DateTime kWideDate{2026, 9, 30, 22, 58, 58};

}  // namespace

void MainWindow::SetUpList() {
    const Settings& s = app_.settings;
    list_->ApplyStyle(MailListStyleOf(s.LvStyle, s.LvStyleEx));
    ListDatesFollow();
    list_->SetStoredWidths(s.LvColSize);
}

void MainWindow::ListDatesFollow() {
    const Settings& s = app_.settings;
    const DateNames& names = DateNames::Default();
    list_->SetDateSample(Q(DatePictureFormat(s.DateFormat, kWideDate, names)) + QLatin1Char(' ') +
                         Q(TimePictureFormat(s.TimeFormat, kWideDate, names)));
}

void MainWindow::SelectShownRow() {
    const int rows = model_->rowCount();
    const int firstUnread = MailListFirstUnread(model_->Rows(), -1, rows);
    list_->ShowSelection(ShownSelectionChoose(app_.settings, app_.current, rows, firstUnread));
}

void MainWindow::ShowWindowOn(int index) {
    showNormal();
    raise();
    activateWindow();
    if (index >= 0 && index < app_.table.Count()) ShowMailBox(index);
}

void MainWindow::ViewNewMail(int index) {
    ShowWindowOn(index != app_.current ? index : -1);
    // Without an account to lead to, the list stays as the user left it.
    if (index < 0) return;
    list_->ShowSelection(ShownSelectionNearTop(MailListFirstNew(model_->Rows()), model_->rowCount()));
}

}  // namespace rorur
