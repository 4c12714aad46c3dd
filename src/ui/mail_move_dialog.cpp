/*
 * Runs an import or export of mail from one dialog, on the window's own thread. Start reads the
 * inputs and calls MailImport or MailExport, which report back through Step; Step moves the bar
 * and lets waiting events run, so that a click on Cancel can reach reject() in the middle of the
 * move. There running_ turns closing into a request, cancelAsked_ carries it back to Step, and
 * Finish ends the running state once the call returns.
 */
#include "ui/mail_move_dialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "core/mail_move.h"

#include "ui/qt_text.h"

namespace rorur {
namespace {

// Shares the item data of the box list with the table indices, so ExportedItems tests for it
// before it indexes the table.
constexpr int kSelectedMails = -2;     // the box choice that stands for the selected mails
constexpr qint64 kEventsEveryMs = 30;  // the window answers Cancel this often during a move
constexpr int kPathWidthChars = 48;

struct FormatEntry {
    MailFolderFormat format;
    const char* text;
};
// In the order the list shows them; the first one is the choice the dialog opens with.
constexpr FormatEntry kFormats[] = {
    {MailFolderFormat::Mbox, "mbox file"},
    {MailFolderFormat::Maildir, "Maildir folder"},
    {MailFolderFormat::Mh, "MH folder"},
};

QString BoxLabel(const MailBox& box, int index) {
    if (index == kSaveboxIndex) return QStringLiteral("[Savebox]");
    return box.Name && !box.Name->empty() ? Q(*box.Name) : QStringLiteral("Untitled");
}

}  // namespace

// Keeps the pointers of the selection, not copies of the mails, so the items must live as long as
// an export can still read them. From here on only selected_ holds the list; the parameter has
// been moved from.
MailMoveDialog::MailMoveDialog(MailMoveKind kind, AppState& app, std::vector<const MailItem*> selected, QWidget* parent)
    : QDialog(parent), kind_(kind), app_(app), selected_(std::move(selected)) {
    const bool importing = kind_ == MailMoveKind::Import;
    setWindowTitle(importing ? QStringLiteral("Import mail") : QStringLiteral("Export mail"));
    auto* form = new QFormLayout;
    path_ = new QLineEdit(this);
    path_->setMinimumWidth(path_->fontMetrics().averageCharWidth() * kPathWidthChars);
    browse_ = new QPushButton(QStringLiteral("&Browse..."), this);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(path_, 1);
    pathRow->addWidget(browse_);
    auto* pathLabel = new QLabel(importing ? QStringLiteral("&From:") : QStringLiteral("&To:"), this);
    pathLabel->setBuddy(path_);
    form->addRow(pathLabel, pathRow);
    format_ = new QComboBox(this);
    // MH is offered for import only, so a position in the list is no format number. The format
    // travels as item data, which ChosenFormat reads back.
    for (const FormatEntry& entry : kFormats)
        if (importing || entry.format != MailFolderFormat::Mh)
            format_->addItem(QString::fromLatin1(entry.text), static_cast<int>(entry.format));
    form->addRow(QStringLiteral("F&ormat:"), format_);
    box_ = new QComboBox(this);
    // Added first, which makes it the current choice when there is a selection; without one, the
    // Savebox is.
    if (!importing && !selected_.empty())
        box_->addItem(QStringLiteral("The selected mails (%1)").arg(selected_.size()), kSelectedMails);
    box_->addItem(BoxLabel(app_.table[kSaveboxIndex], kSaveboxIndex), kSaveboxIndex);
    for (int i = kFirstAccountIndex; i < app_.table.Count(); ++i) box_->addItem(BoxLabel(app_.table[i], i), i);
    form->addRow(importing ? QStringLiteral("&Into:") : QStringLiteral("&Mails of:"), box_);
    if (importing) {
        // An account's list mirrors its server: what the server does not
        // list goes to the Savebox at the next check.
        auto* hint = new QLabel(this);
        hint->setWordWrap(true);
        // An empty hint is hidden as well, so that it takes no room while the Savebox is chosen.
        const auto follow = [this, hint] {
            hint->setText(box_->currentData().toInt() == kSaveboxIndex
                              ? QString()
                              : QStringLiteral("Mail the server does not hold moves to the Savebox at the next check"));
            hint->setVisible(!hint->text().isEmpty());
        };
        connect(box_, &QComboBox::currentIndexChanged, this, follow);
        // The box list already has its current entry when the signal is connected, so the first
        // hint has to be set by hand.
        follow();
        form->addRow(QString(), hint);
    }

    progress_ = new QProgressBar(this);
    // A range of 0 to 0 would make Qt show an endless busy bar; hence the 1 here and the lower
    // bound of 1 on the totals later.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    progress_->setFormat(QStringLiteral("%v of %m"));
    progress_->setTextVisible(false);  // until a move runs
    outcome_ = new QLabel(this);
    outcome_->setWordWrap(true);
    start_ = new QPushButton(importing ? QStringLiteral("&Import") : QStringLiteral("&Export"), this);
    start_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(start_);
    buttons->addWidget(cancel_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(progress_);
    layout->addWidget(outcome_);
    layout->addLayout(buttons);

    connect(browse_, &QPushButton::clicked, this, &MailMoveDialog::Browse);
    connect(start_, &QPushButton::clicked, this, &MailMoveDialog::Start);
    connect(cancel_, &QPushButton::clicked, this, &MailMoveDialog::reject);
}

MailFolderFormat MailMoveDialog::ChosenFormat() const {
    return static_cast<MailFolderFormat>(format_->currentData().toInt());
}

void MailMoveDialog::Browse() {
    // Only mbox is a single file; the other formats are folders and need the directory dialog.
    const bool file = ChosenFormat() == MailFolderFormat::Mbox;
    const QString caption = kind_ == MailMoveKind::Import ? QStringLiteral("Open") : QStringLiteral("Save");
    QString path;
    if (!file) {
        path = QFileDialog::getExistingDirectory(this, caption, path_->text());
    } else if (kind_ == MailMoveKind::Import) {
        path = QFileDialog::getOpenFileName(this, caption, path_->text(), QStringLiteral("All Files (*)"));
    } else {
        path = QFileDialog::getSaveFileName(this, caption, path_->text(),
                                            QStringLiteral("mbox files (*.mbox);;All Files (*)"));
    }
    // An empty path means the file dialog was cancelled, and the old path stays.
    if (!path.isEmpty()) path_->setText(path);
    if (kind_ == MailMoveKind::Import && !path.isEmpty()) {
        // Import lists all the formats, so a guess among them is found by its item data. Without a
        // guess the user's choice stays.
        if (const auto guessed = MailFolderFormatGuess(std::filesystem::path(QFile::encodeName(path).toStdString())))
            format_->setCurrentIndex(format_->findData(static_cast<int>(*guessed)));
    }
}

// The result points into the box, which keeps its items; empty slots are left out.
std::vector<const MailItem*> MailMoveDialog::ExportedItems() const {
    const int choice = box_->currentData().toInt();
    if (choice == kSelectedMails) return selected_;
    std::vector<const MailItem*> items;
    const MailBox& box = app_.table[choice];
    for (const MailItemPtr& item : box.Items)
        if (item) items.push_back(item.get());
    return items;
}

void MailMoveDialog::InputsEnable(bool on) {
    // Cancel is not in this list, as it must stay usable while a move runs. Disabling Start keeps
    // a second move from beginning inside the events that Step lets through.
    for (QWidget* w : std::initializer_list<QWidget*>{path_, browse_, format_, box_, start_}) w->setEnabled(on);
}

// Start calls this with 0 of 1 because the real total is known only when the first Step brings it.
void MailMoveDialog::ShowRunning(std::size_t done, std::size_t total) {
    running_ = true;
    InputsEnable(false);
    progress_->setTextVisible(true);
    progress_->setMaximum(static_cast<int>(std::max<std::size_t>(total, 1)));
    progress_->setValue(static_cast<int>(done));
    outcome_->setText(kind_ == MailMoveKind::Import ? QStringLiteral("Importing...") : QStringLiteral("Exporting..."));
    setCursor(Qt::BusyCursor);
}

// After each message: the bar moves, and now and then the window answers
// (a click on Cancel among it).
bool MailMoveDialog::Step(std::size_t done, std::size_t total) {
    progress_->setMaximum(static_cast<int>(std::max<std::size_t>(total, 1)));
    progress_->setValue(static_cast<int>(done));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The first message lets events run at once, whatever time an earlier move left in
    // lastEvents_. After that the clock decides: with events last run at 1000 ms, calls at 1010
    // and 1020 pass by and the one at 1030 runs them again.
    if (done == 1 || now - lastEvents_ >= kEventsEveryMs) {
        lastEvents_ = now;
        QCoreApplication::processEvents();
    }
    // Read after processEvents, so a Cancel handled just now already counts for this message.
    return !cancelAsked_;
}

void MailMoveDialog::Start() {
    const QString path = path_->text().trimmed();
    // Checked before ShowRunning, so the inputs stay enabled and the user can simply go on.
    if (path.isEmpty()) {
        outcome_->setText(QStringLiteral("Choose a file or folder first"));
        return;
    }
    // After an error the dialog can start again, and a Cancel left over from the earlier try would
    // make the first Step answer false.
    cancelAsked_ = false;
    ShowRunning(0, 1);
    const MoveProgress progress = [this](std::size_t done, std::size_t total) { return Step(done, total); };
    if (kind_ == MailMoveKind::Import) {
        const int box = box_->currentData().toInt();
        const ImportResult result =
            MailImport(app_.table[box], std::filesystem::path(QFile::encodeName(path).toStdString()), ChosenFormat(),
                       MailMoveDateOptions(app_.settings), progress);
        // Depends on the count alone: an import that ends in an error after three mails has still
        // changed the box.
        if (result.imported > 0) changedBox_ = box;
        Finish(result.error, ImportSummary(result));
    } else {
        const ExportResult result = MailExport(
            ExportedItems(), std::filesystem::path(QFile::encodeName(path).toStdString()), ChosenFormat(), progress);
        Finish(result.error, ExportSummary(result));
    }
}

// An error unlocks the inputs for another try and empties the bar. After success they stay locked
// and the dialog can only be closed, so one dialog makes at most one successful move.
void MailMoveDialog::Finish(const std::optional<MoveError>& error, const std::u16string& summary) {
    running_ = false;
    unsetCursor();
    if (error) {
        outcome_->setText(Q(error->text));
        InputsEnable(true);
        progress_->setValue(0);
        return;
    }
    outcome_->setText(Q(summary));
    // The button still leads to reject(), so the dialog's result code is Rejected after a
    // successful move too.
    cancel_->setText(QStringLiteral("Close"));
}

// Cancel, Escape and the window's close button all come here. While a move runs the dialog must
// stay open, because Start is still on the call stack and goes on using its widgets.
void MailMoveDialog::reject() {
    if (running_) {
        cancelAsked_ = true;  // the move stops at its next message
        return;
    }
    QDialog::reject();
}

}  // namespace rorur
