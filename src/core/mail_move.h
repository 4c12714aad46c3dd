// Import and export as the window and the batch program run them: the box a
// move goes into or comes from, the list saved afterwards, and the summary.
#pragma once

#include <optional>
#include <string>

#include "store/mail_export.h"
#include "store/mail_import.h"

#include "core/app_state.h"

namespace rorur {

// The Savebox without a name, else the account of that name (ignoring
// case); -1 when there is none.
int MailMoveBoxFind(const AppState& app, const std::optional<std::u16string>& account);
// The display dates of imported mail, as a check makes them.
DateOptions MailMoveDateOptions(const Settings& settings);
// Writes the list a move changed: the Savebox with bodies, an account's file
// in ListSaveMode. False when it cannot be written.
[[nodiscard]] bool MailMoveBoxSave(const AppState& app, int box);
// "N imported, M duplicates skipped".
std::u16string ImportSummary(const ImportResult& result);
// "N exported", with the mails whose header was made and those not written.
std::u16string ExportSummary(const ExportResult& result);

}  // namespace rorur
