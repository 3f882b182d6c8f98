#include "AccessibleNames.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QString>

namespace quillory {

namespace {

// "Map Title:" gives "Map Title", "Single Player?" "Single Player", "Known Bugs..." "Known Bugs".
QString NameFrom(QString caption) {
  caption.remove(QLatin1Char('&'));
  while (!caption.isEmpty() && QStringLiteral(":?.").contains(caption.back())) caption.chop(1);
  return caption.trimmed();
}

void SetName(QWidget* field, const QString& name, const QString& description) {
  field->setAccessibleName(name);
  if (!description.isEmpty()) field->setAccessibleDescription(description);
  // The text field of a choice box takes the focus in its place.
  if (auto* box = qobject_cast<QComboBox*>(field); box && box->lineEdit())
    SetName(box->lineEdit(), name, description.isEmpty() ? box->toolTip() : description);
}

}  // namespace

void NameByLabel(QLabel* label, QWidget* field) {
  label->setBuddy(field);
  SetName(field, NameFrom(label->text()), label->toolTip());
}

void NameByFrame(const QGroupBox* frame, QWidget* field) {
  SetName(field, NameFrom(frame->title()), QString());
}

}  // namespace quillory
