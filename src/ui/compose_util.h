// Small pieces the writing windows share: the boxes they ask and tell with,
// the model-dependent character question, and how a typed header text is
// read.
#pragma once

#include <QString>
#include <string>

#include "store/settings.h"

class QWidget;

namespace rorur {

// A Yes/No question; `defaultNo` makes No the default button.
bool AskYesNoBox(QWidget* parent, const QString& text, const QString& caption, bool warning, bool defaultNo);
// An error box captioned "Error".
void ErrorBoxAt(QWidget* parent, const QString& text);
// The text of a field that becomes a header value: tabs made spaces, line
// breaks removed.
std::u16string HeaderFieldText(const QString& text);
// A button caption with " *" when its dialog holds data.
QString MarkedCaption(const QString& caption, bool holdsData);
// The model-dependent character question for the text of a QLineEdit or
// QPlainTextEdit: true when the text has none or the user goes on; after No
// the field has the focus with the character selected.
bool ModelCharsAccepted(const Settings& settings, QWidget* field);
// Text between the widgets (LF) and the stored form (CR LF).
std::u16string ToStoredLines(const QString& text);
QString ToShownLines(const std::u16string& text);

}  // namespace rorur
