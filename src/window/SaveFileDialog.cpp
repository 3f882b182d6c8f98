#include "SaveFileDialog.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QStringList>

#include "Messages.h"
#include "NativePath.h"

namespace quillory {

namespace {

// Qt's own dialog reads double quotes in the typed name as a list of names ("a" "b"): a save
// dialog takes one name, so a name with quotes is taken exactly as typed. A name the dialog shows
// with U+FFFD stands for a file whose name is not UTF-8, which Qt's dialog takes for a new one:
// it is found by its bytes, and replacing it is asked here.
class SaveDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  std::optional<QString> typedPath;

  void accept() override {
    auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit || (!edit->text().contains(QLatin1Char('"')) &&
                  !edit->text().contains(QChar(QChar::ReplacementCharacter)))) {
      QFileDialog::accept();
      return;
    }
    QString path = directory().absoluteFilePath(edit->text());
    if (QFileInfo(path).suffix().isEmpty()) path += QLatin1Char('.') + defaultSuffix();
    const QFileInfo info(path);
    if (info.isDir()) {
      setDirectory(path);
      edit->clear();
      return;
    }
    const QString found = PathFromDialog(path);
    if ((info.exists() || found != path) &&
        !AskYesNo(
            this,
            QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(info.fileName())))
      return;
    typedPath = found;
    QDialog::accept();
  }
};

}  // namespace

std::optional<QString> AskForSaveFileName(QWidget* parent, const QString& folder,
                                          const QString& fileName) {
  SaveDialog dialog(parent, QStringLiteral("Save As"), FolderForDialog(folder));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  dialog.setNameFilter(QStringLiteral("txt Files (*.txt)"));
  // Shown as the dialog shows names, so that taking it as it stands finds the file by its bytes.
  if (!fileName.isEmpty()) dialog.selectFile(QFile::decodeName(NativeFromPath(fileName)));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  if (dialog.typedPath) return dialog.typedPath;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty() || files.front().isEmpty()) return std::nullopt;
  return PathFromDialog(files.front());
}

}  // namespace quillory
