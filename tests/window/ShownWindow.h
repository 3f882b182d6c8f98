#pragma once

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "WindowTestSupport.h"
#include "frmMain.h"

// The suggestions of a choice box, in order.
inline QStringList Items(const QComboBox& box) {
  QStringList items;
  for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
  return items;
}

// Fills the file dialog's file name box with `path` and presses Enter. (Typing it key by key would
// open the box's completion list, which takes the Enter.) The box has the focus first, as when the
// user types there: the dialog then lets go of a file it suggested.
inline void EnterFileName(QFileDialog* dialog, const QString& path) {
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  dialog->activateWindow();
  if (!QTest::qWaitForWindowActive(dialog)) qWarning("the file dialog did not become active");
  name->setFocus();
  name->setText(path);
  QTest::keyClick(name, Qt::Key_Return);
}

// The next save dialog is answered with `path`.
inline void AnswerSaveDialog(const QString& path) {
  WhenModalShows<QFileDialog>([path](QFileDialog* dialog) { EnterFileName(dialog, path); });
}

inline void CancelSaveDialog() {
  WhenModalShows<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
}

// Answers the next message box with `button` and keeps its text in `text`.
inline void AnswerMessageBox(QMessageBox::StandardButton button, QString* text = nullptr) {
  WhenModalShows<QMessageBox>([button, text](QMessageBox* box) {
    if (text) *text = box->text();
    box->button(button)->click();
  });
}

// A window on screen with handy access to its controls.
struct ShownWindow {
  quillory::frmMain w;
  ShownWindow() {
    w.show();
    if (!QTest::qWaitForWindowActive(&w)) qWarning("the window did not become active");
  }
  template <typename T>
  T* Get(const char* name) {
    T* control = w.findChild<T*>(QLatin1String(name));
    if (!control) qFatal("no control %s", name);
    return control;
  }
  void Type(const char* name, const QString& text) {
    auto* control = Get<QWidget>(name);
    if (auto* box = qobject_cast<QComboBox*>(control)) control = box->lineEdit();
    control->setFocus();
    TypeText(control, text);
  }
  void Click(const char* name) { QTest::mouseClick(Get<QPushButton>(name), Qt::LeftButton); }
  // Compile As, the save dialog answered with `path`.
  void CompileAs(const QString& path) {
    AnswerSaveDialog(path);
    Click("Command3");
  }
};
