#pragma once

#include <QString>

class QWidget;

namespace quillory {

// The folder the program was started from; every shell open runs there.
QString ProgramFolder();

// Opens a file path, a web address or a mail link with the program the desktop has registered for
// it, in ProgramFolder. Returns at once; whether anything opened is not reported. `owner` is the
// window any question from the desktop belongs to.
void OpenWithShell(const QString& target, QWidget* owner = nullptr);

}  // namespace quillory
