#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace quillory {

// Asks for a map text file to open: an "Open" dialog for an existing file, showing txt files or
// all files, that starts in `folder`. Nothing on cancel.
std::optional<QString> AskForOpenFileName(QWidget* parent, const QString& folder);

}  // namespace quillory
