#include "InputDialog.h"

#include <QInputDialog>
#include <QLineEdit>

namespace quillory {

QString AskForText(QWidget* parent, const QString& prompt, const QString& title) {
  bool accepted = false;
  QString text =
      QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, QString(), &accepted);
  return accepted ? text : QString();
}

}  // namespace quillory
