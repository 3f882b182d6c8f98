#include "InputDialog.h"

#include <QInputDialog>
#include <QLineEdit>
#include <limits>

namespace quillory {

QString AskForText(QWidget* parent, const QString& prompt, const QString& title) {
  QInputDialog dialog(parent);
  dialog.setWindowTitle(title);
  dialog.setLabelText(prompt);
  dialog.setInputMode(QInputDialog::TextInput);
  // The dialog's field would cut an entry at Qt's default of 32,767 characters.
  if (auto* field = dialog.findChild<QLineEdit*>())
    field->setMaxLength(std::numeric_limits<int>::max());
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.textValue();
}

}  // namespace quillory
