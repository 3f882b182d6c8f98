/*
 * Runs a modal message box per call, titled after the parent's window and showing its text as
 * plain text, and turns the answer, where there is a choice, into a bool.
 */
#include "Messages.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace quillory {

namespace {

// The window's title as its title bar shows it: the modified mark in place of "[*]".
QString TitleFor(const QWidget* parent) {
  if (!parent) return QString();
  const QWidget* window = parent->window();
  QString title = window->windowTitle();
  // A title of "Map[*]" becomes "Map*" while the window is modified and "Map" otherwise.
  title.replace(QLatin1String("[*]"), window->isWindowModified() ? QStringLiteral("*") : QString());
  return title;
}

}  // namespace

void ShowWarning(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Warning, TitleFor(parent), text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void ShowInformation(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Information, TitleFor(parent), text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

bool ShowWarningOffering(QWidget* parent, const QString& text, const QString& offer) {
  QMessageBox box(QMessageBox::Warning, TitleFor(parent), text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  QPushButton* taken = box.addButton(offer, QMessageBox::AcceptRole);
  box.setDefaultButton(QMessageBox::Ok);
  box.exec();
  // A button added by its text has no standard code for exec() to return, so the clicked button
  // itself is compared.
  return box.clickedButton() == taken;
}

bool AskYesNo(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Question, TitleFor(parent), text, QMessageBox::Yes | QMessageBox::No,
                  parent);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::No);
  // Escape counts as No, the one button with the No role.
  return box.exec() == QMessageBox::Yes;
}

}  // namespace quillory
