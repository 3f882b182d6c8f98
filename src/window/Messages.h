#pragma once

#include <QString>

class QWidget;

namespace quillory {

// The window's messages. Their text is always shown as typed, never read as markup: it carries
// paths and the system's own words.
void ShowWarning(QWidget* parent, const QString& text);
void ShowInformation(QWidget* parent, const QString& text);

// A question with Yes and No, No the default; true for Yes.
bool AskYesNo(QWidget* parent, const QString& text);

}  // namespace quillory
