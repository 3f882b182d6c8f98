#pragma once

#include <QString>

class QWidget;

namespace quillory {

// The window's messages. Their text is always shown as typed, never read as markup: it carries
// paths and the system's own words.
void ShowWarning(QWidget* parent, const QString& text);
void ShowInformation(QWidget* parent, const QString& text);

// A warning with OK (the default) and a second button, `offer`; true when the user takes the offer.
bool ShowWarningOffering(QWidget* parent, const QString& text, const QString& offer);

// A question with Yes and No, No the default; true for Yes.
bool AskYesNo(QWidget* parent, const QString& text);

}  // namespace quillory
