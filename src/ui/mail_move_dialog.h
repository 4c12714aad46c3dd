// File -> "Import mail..." and "Export mail...": the file or folder, its
// format and the box, then the move with a progress bar and Cancel.
#pragma once

#include <QDialog>
#include <vector>

#include "store/mail_export.h"
#include "store/mail_import.h"

#include "core/app_state.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace rorur {

enum class MailMoveKind { Import, Export };

class MailMoveDialog : public QDialog {
    Q_OBJECT
public:
    // `selected`: the mails chosen in the shown list, offered as what an
    // export writes.
    MailMoveDialog(MailMoveKind kind, AppState& app, std::vector<const MailItem*> selected, QWidget* parent);

    // The box an import added mail to; -1 when none was added.
    int ChangedBox() const { return changedBox_; }

    QLineEdit* PathEdit() const { return path_; }
    QComboBox* FormatChoice() const { return format_; }
    QComboBox* BoxChoice() const { return box_; }
    QProgressBar* Progress() const { return progress_; }
    QPushButton* StartButton() const { return start_; }
    QPushButton* CancelButton() const { return cancel_; }
    QLabel* Outcome() const { return outcome_; }
    // The look of a move under way: inputs grayed, the bar at `done` of
    // `total`, Cancel live. Start shows it; the gallery pictures it.
    void ShowRunning(std::size_t done, std::size_t total);

protected:
    void reject() override;

private:
    void Browse();
    void Start();
    bool Step(std::size_t done, std::size_t total);
    void InputsEnable(bool on);
    void Finish(const std::optional<MoveError>& error, const std::u16string& summary);
    std::vector<const MailItem*> ExportedItems() const;
    MailFolderFormat ChosenFormat() const;

    MailMoveKind kind_;
    AppState& app_;
    std::vector<const MailItem*> selected_;
    QLineEdit* path_ = nullptr;
    QPushButton* browse_ = nullptr;
    QComboBox* format_ = nullptr;
    QComboBox* box_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* outcome_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool running_ = false;
    bool cancelAsked_ = false;
    int changedBox_ = -1;
    qint64 lastEvents_ = 0;
};

}  // namespace rorur
