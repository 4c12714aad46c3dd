/*
 * Carries out one import or export on a loaded profile and turns the outcome into an exit status.
 * The box is looked up first, then the mail is moved while a callback reports progress; summaries
 * go to standard output and errors to standard error.
 */
#include "core/batch_move.h"

#include <iostream>

#include "text/codepage.h"

#include "core/mail_move.h"

namespace rorur {
namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitWrongInput = 2;
constexpr std::size_t kProgressEvery = 10000;  // messages between two status lines

// Keeps a reference to the output and the bare verb pointer, so both must outlive the move. With
// 25000 messages, the counts 10000, 20000 and 25000 print a line.
MoveProgress StatusEvery(ConsoleOutput& out, const char16_t* verb) {
    return [&out, verb](std::size_t done, std::size_t total) {
        if (done % kProgressEvery == 0 || done == total)
            out.Status(std::u16string(verb) + StrToWide(" " + std::to_string(done) + " of " + std::to_string(total)));
        return true;
    };
}

// The pointers belong to the box and hold only while its items stay in place; empty slots are left
// out.
std::vector<const MailItem*> ItemsOf(const MailBox& box) {
    std::vector<const MailItem*> items;
    for (std::size_t i = 0; i < box.Items.size(); ++i)
        if (const auto& item = box.Items[static_cast<std::size_t>(i)]) items.push_back(item.get());
    return items;
}

}  // namespace

std::optional<MailFolderFormat> MailFolderFormatNamed(std::string_view name) {
    if (name == "mbox") return MailFolderFormat::Mbox;
    if (name == "maildir") return MailFolderFormat::Maildir;
    if (name == "mh") return MailFolderFormat::Mh;
    return std::nullopt;
}

int BatchMoveRun(AppState& app, const BatchMoveRequest& request, ConsoleOutput& out) {
    const int box = MailMoveBoxFind(app, request.account);
    if (box < 0) {
        std::cerr << "No account named " << StrToNarrow(*request.account) << '\n';
        return kExitWrongInput;
    }
    if (request.kind == BatchMoveKind::Export) {
        // The request must carry a format here, as MoveRequestOf ensures for exports.
        const ExportResult result =
            MailExport(ItemsOf(app.table[box]), request.path, *request.format, StatusEvery(out, u"Exporting"));
        out.EndLine();
        if (result.error) {
            std::cerr << StrToNarrow(result.error->text) << '\n';
            return kExitFailed;
        }
        std::cout << StrToNarrow(ExportSummary(result)) << '\n';
        return kExitDone;
    }
    const std::optional<MailFolderFormat> format =
        request.format ? request.format : MailFolderFormatGuess(request.path);
    if (!format) {
        std::cerr << "Cannot read " << request.path.string() << '\n';
        return kExitWrongInput;
    }
    const ImportResult result = MailImport(app.table[box], request.path, *format, MailMoveDateOptions(app.settings),
                                           StatusEvery(out, u"Importing"));
    out.EndLine();
    if (result.error) {
        std::cerr << StrToNarrow(result.error->text) << '\n';
        return kExitWrongInput;
    }
    // BatchMain does no save after this, so new mail is written here; with nothing imported the
    // file is left alone.
    if (result.imported > 0 && !MailMoveBoxSave(app, box)) {
        std::cerr << "Save File error\n";
        return kExitFailed;
    }
    std::cout << StrToNarrow(ImportSummary(result)) << '\n';
    return kExitDone;
}

}  // namespace rorur
