/*
 * Fills its widgets from the caller's search text and settings and copies them back in accept().
 * Cancel leaves both as they were. The dialog holds references, so both must outlive it.
 */
#include "ui/find_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

#include "store/settings.h"

#include "ui/qt_text.h"

namespace rorur {

FindDialog::FindDialog(std::optional<std::u16string>& findText, Settings& settings, QWidget* parent)
    : QDialog(parent), findText_(findText), settings_(settings) {
    setWindowTitle(QStringLiteral("Find"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Find text:"), this);
    text_ = new QLineEdit(Q(findText_), this);
    text_->setMinimumWidth(280);
    label->setBuddy(text_);
    layout->addWidget(label);
    layout->addWidget(text_);
    matchCase_ = new QCheckBox(QStringLiteral("Match case"), this);
    allMails_ = new QCheckBox(QStringLiteral("Search all mails in folder"), this);
    subject_ = new QCheckBox(QStringLiteral("Include subject in search"), this);
    matchCase_->setChecked(settings_.MatchCase);
    allMails_->setChecked(settings_.findInAllMails);
    subject_->setChecked(settings_.findInSubject);
    layout->addWidget(matchCase_);
    layout->addWidget(allMails_);
    layout->addWidget(subject_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &FindDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &FindDialog::reject);
    connect(allMails_, &QCheckBox::toggled, this, &FindDialog::UpdateSubjectBox);
    // The boxes were set before the connection was made, so the initial state is applied by hand.
    UpdateSubjectBox();
    // With the previous text selected, typing replaces it.
    text_->selectAll();
    text_->setFocus();
}

// Disabling the box keeps its tick, so accept() stores the subject setting even while it is greyed
// out.
void FindDialog::UpdateSubjectBox() { subject_->setEnabled(allMails_->isChecked()); }

void FindDialog::accept() {
    // Checked ahead of the writes, so a refused OK changes neither the text nor the settings. The
    // text is not trimmed: a single space is accepted.
    if (text_->text().isEmpty()) {
        QMessageBox::critical(this, QStringLiteral("Error"), QStringLiteral("No 'Find' string entered"));
        return;
    }
    findText_ = W16(text_->text());
    settings_.MatchCase = matchCase_->isChecked();
    settings_.findInAllMails = allMails_->isChecked();
    settings_.findInSubject = subject_->isChecked();
    QDialog::accept();
}

}  // namespace rorur
