#include "OpenFileDialog.h"

#include <QFileDialog>
#include <QStringList>

#include "NativePath.h"

namespace quillory {

namespace {

// Qt's dialog shows each byte of a name that is not UTF-8 as U+FFFD and then finds no file of
// that name: such a name is looked up by its bytes, and taken when it names an entry.
class OpenDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  std::optional<QString> foundPath;

  void accept() override {
    auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (edit && edit->text().contains(QChar(QChar::ReplacementCharacter))) {
      const QString path = directory().absoluteFilePath(edit->text());
      const QString found = PathFromDialog(path);
      if (found != path) {
        foundPath = found;
        QDialog::accept();
        return;
      }
    }
    QFileDialog::accept();
  }
};

}  // namespace

std::optional<QString> AskForOpenFileName(QWidget* parent, const QString& folder) {
  OpenDialog dialog(parent, QStringLiteral("Open"), FolderForDialog(folder));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters({QStringLiteral("txt Files (*.txt)"), QStringLiteral("All Files (*)")});
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  if (dialog.foundPath) return dialog.foundPath;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty() || files.front().isEmpty()) return std::nullopt;
  return PathFromDialog(files.front());
}

}  // namespace quillory
