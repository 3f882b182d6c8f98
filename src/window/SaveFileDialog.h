#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace quillory {

// Asks for the name of the map text file to write: a "Save As" dialog for txt files that adds .txt
// to a name without a suffix and asks before an existing file is replaced. It starts in `folder`
// with `fileName` filled in, when one is given. Nothing on cancel.
std::optional<QString> AskForSaveFileName(QWidget* parent, const QString& folder,
                                          const QString& fileName);

}  // namespace quillory
