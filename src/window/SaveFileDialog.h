#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace quillory {

// Asks for the name of the map text file to write: a "Save As" dialog for txt files that adds .txt
// to a name without a suffix and asks before an existing file is replaced. Nothing on cancel.
std::optional<QString> AskForSaveFileName(QWidget* parent);

}  // namespace quillory
