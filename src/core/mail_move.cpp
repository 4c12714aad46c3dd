/*
 * Resolves which box an import or export works on, saves that box to its own file, and words the
 * counts for the user. The index MailMoveBoxFind returns is the one MailMoveBoxSave takes, so a -1
 * has to be handled before saving.
 */
#include "core/mail_move.h"

#include <string>

#include "text/codepage.h"
#include "text/date.h"

#include "store/mailbox_file.h"

#include "core/app_files.h"
#include "core/settings_io.h"

namespace rorur {
namespace {

std::u16string Count(std::size_t n) { return StrToWide(std::to_string(n)); }

}  // namespace

int MailMoveBoxFind(const AppState& app, const std::optional<std::u16string>& account) {
    if (!account) return kSaveboxIndex;
    const int index = MailBoxFindByName(app.table, *account);
    // A name that matches a box below kFirstAccountIndex gives -1 just as an unknown name does:
    // only accounts can be picked by name.
    return index >= kFirstAccountIndex ? index : -1;
}

DateOptions MailMoveDateOptions(const Settings& settings) {
    DateOptions date;
    date.DateFormat = settings.DateFormat;
    date.TimeFormat = settings.TimeFormat;
    date.LocalOffset = LocalOffsetSetting(settings.TimeZone);
    return date;
}

bool MailMoveBoxSave(const AppState& app, int box) {
    if (box == kSaveboxIndex)
        return MailBoxSave(app.dataFolder / kSaveboxFileName, app.table[kSaveboxIndex], kSaveWithBody);
    // Account files count from 0 while the table holds other boxes first, so the box at
    // kFirstAccountIndex goes to file 0.
    return MailBoxSave(MailBoxFilePath(app.dataFolder, box - kFirstAccountIndex), app.table[box],
                       app.settings.ListSaveMode);
}

std::u16string ImportSummary(const ImportResult& result) {
    return Count(result.imported) + u" imported, " + Count(result.duplicates) + u" duplicates skipped";
}

std::u16string ExportSummary(const ExportResult& result) {
    std::u16string text = Count(result.exported) + u" exported";
    if (result.headersMade > 0) text += u", " + Count(result.headersMade) + u" with a header made from the list";
    if (result.withoutBody > 0) text += u", " + Count(result.withoutBody) + u" without a body left out";
    return text;
}

}  // namespace rorur
