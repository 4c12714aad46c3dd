#include "ui/account_sheet.h"

#include "ui/filter_dialogs.h"

namespace rorur {

std::unique_ptr<SettingsSheet> MakeAccountSettingsSheet(MailBox& box, RasInfoList& rasInfo, QWidget* parent,
                                                        DialUpEntryLister entries) {
    auto sheet = std::make_unique<SettingsSheet>(QStringLiteral("Account Settings"), parent);
    sheet->AddPage(QStringLiteral("POP3"), [&box] { return MakePop3Page(box); });
    sheet->AddPage(QStringLiteral("SMTP"), [&box] { return MakeSmtpPage(box); });
    sheet->AddPage(QStringLiteral("Signature"), [&box] { return MakeSignaturePage(box); });
    sheet->AddPage(QStringLiteral("Filter"), [&box] { return MakeFilterPage(box); });
    sheet->AddPage(QStringLiteral("Connection"), [&box, &rasInfo, entries = std::move(entries)] {
        return MakeConnectionPage(box, rasInfo, entries);
    });
    return sheet;
}

}  // namespace rorur
