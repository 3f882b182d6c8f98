/*
 * Builds a text-input dialog on the stack, runs it modally and hands back what was typed.
 */
#include "InputDialog.h"

#include <QInputDialog>
#include <QLineEdit>

#include "SingleLineText.h"

namespace quillory {

QString AskForText(QWidget* parent, const QString& prompt, const QString& title) {
  QInputDialog dialog(parent);
  dialog.setWindowTitle(title);
  dialog.setLabelText(prompt);
  dialog.setInputMode(QInputDialog::TextInput);
  // Long entries arrive whole, line breaks as spaces.
  if (auto* field = dialog.findChild<QLineEdit*>()) SetUpSingleLineBox(*field);
  // An empty field accepted with OK gives empty text too, just like Cancel.
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.textValue();
}

}  // namespace quillory
