#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "WindowTestSupport.h"
#include "frmMain.h"

// The suggestions of a choice box, in order.
inline QStringList Items(const QComboBox& box) {
  QStringList items;
  for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
  return items;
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
};
