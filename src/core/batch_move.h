// The batch program's import and export actions.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "store/mail_move.h"

#include "core/app_state.h"
#include "core/console_output.h"

namespace rorur {

enum class BatchMoveKind { Import, Export };

struct BatchMoveRequest {
    BatchMoveKind kind = BatchMoveKind::Import;
    std::filesystem::path path;              // --from or --to
    std::optional<MailFolderFormat> format;  // --format; an import guesses it from the path
    std::optional<std::u16string> account;   // --account; else the Savebox
};

// The format named on the command line ("mbox", "maildir", "mh").
std::optional<MailFolderFormat> MailFolderFormatNamed(std::string_view name);
// Runs the move on a loaded profile and prints the summary; the exit status:
// 0 done, 1 the target could not be written, 2 no such account or a source
// that cannot be read.
int BatchMoveRun(AppState& app, const BatchMoveRequest& request, ConsoleOutput& out);

}  // namespace rorur
