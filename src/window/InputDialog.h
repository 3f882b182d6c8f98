#pragma once

#include <QString>

class QWidget;

namespace quillory {

// Asks for one line of text in a modal dialog with `prompt` above an empty field, `title` as its
// caption, OK and Cancel, at the toolkit's default position. Returns the text as typed, or empty
// text on Cancel.
QString AskForText(QWidget* parent, const QString& prompt, const QString& title);

}  // namespace quillory
