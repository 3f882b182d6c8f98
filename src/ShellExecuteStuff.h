#pragma once

#include <QString>

class QWidget;

namespace quillory {

// The folder the program was started from; every shell open runs there.
QString ProgramFolder();

// Opens a file path, a web address or a mail link with the program the desktop has registered for
// it, in ProgramFolder. Returns at once. When the opener cannot be started or says it found nothing
// to open the target with, a message naming the target appears beside `owner` (the window any
// question from the desktop belongs to) once it has said so.
void OpenWithShell(const QString& target, QWidget* owner = nullptr);

}  // namespace quillory
