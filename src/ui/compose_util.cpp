/*
 * Shows modal message boxes, converts text between widgets and its stored form, and asks before a
 * text with a model-dependent character is used. These are free functions without shared state;
 * the character check combines the Yes/No box with a conversion from code points to QString
 * positions, so that it can select the character found.
 */
#include "ui/compose_util.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "text/iso2022.h"
#include "text/strings.h"

#include "ui/qt_text.h"

namespace rorur {
namespace {

constexpr char kModelCharQuestion[] = "There is a character depending on the model.  Proceed?";

// The QString position of the code point at `points`.
int QStringIndex(const QString& text, int points) {
    // Surrogate pairs take two QString units: in "a", an emoji, "b", point 2 is at index 3. The
    // size test keeps a lone high surrogate at the end from stepping past it.
    int index = 0;
    for (int n = 0; n < points && index < text.size(); ++n)
        index += text.at(index).isHighSurrogate() && index + 1 < text.size() ? 2 : 1;
    return index;
}

}  // namespace

bool AskYesNoBox(QWidget* parent, const QString& text, const QString& caption, bool warning, bool defaultNo) {
    QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Question, caption, text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(defaultNo ? QMessageBox::No : QMessageBox::Yes);
    // Closing the box without an answer counts as No too.
    return box.exec() == QMessageBox::Yes;
}

void ErrorBoxAt(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok, parent);
    box.exec();
}

std::u16string HeaderFieldText(const QString& text) {
    std::u16string value = W16(text);
    StrSingleLine(value);
    return value;
}

QString MarkedCaption(const QString& caption, bool holdsData) {
    return holdsData ? caption + QStringLiteral(" *") : caption;
}

bool ModelCharsAccepted(const Settings& settings, QWidget* field) {
    auto* line = qobject_cast<QLineEdit*>(field);
    auto* plain = qobject_cast<QPlainTextEdit*>(field);
    const QString text = line ? line->text() : plain ? plain->toPlainText() : QString();
    const int found = ModelDependentCharIndex(W16(text), settings.HeadCharset, settings.BodyCharset);
    if (found < 0) return true;
    if (AskYesNoBox(field->window(), QString::fromLatin1(kModelCharQuestion), QStringLiteral("Rorur"), true, true))
        return true;
    const int start = QStringIndex(text, found);
    // Measuring to the next point gives a length of 2 for a surrogate pair and 1 otherwise.
    const int length = QStringIndex(text, found + 1) - start;
    field->setFocus();
    if (line) {
        line->setSelection(start, length);
    } else if (plain) {
        QTextCursor cursor(plain->document());
        cursor.setPosition(start);
        cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        plain->setTextCursor(cursor);
        plain->ensureCursorVisible();
    }
    return false;
}

std::u16string ToStoredLines(const QString& text) {
    QString lines = text;
    // CR LF must be folded before lone CR, or one break would become two: "a\r\nb\rc" goes to
    // "a\nb\nc" and then to "a\r\nb\r\nc".
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QChar(u'\r'), QChar(u'\n'));
    lines.replace(QChar(u'\n'), QStringLiteral("\r\n"));
    return W16(lines);
}

QString ToShownLines(const std::u16string& text) {
    QString lines = Q(text);
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return lines;
}

}  // namespace rorur
