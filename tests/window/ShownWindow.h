#pragma once

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <memory>

#include "LocalDate.h"
#include "MapText.h"
#include "QuilloryConfig.h"
#include "WindowTestSupport.h"
#include "frmMain.h"

// The bytes a compile of `info` writes today.
inline QByteArray Compiled(const quillory::MapInfo& info) {
  return QByteArray::fromStdString(quillory::CompileAnsiMapText(info, quillory::TodayText(),
                                                                quillory::ProgramVersion,
                                                                quillory::HomePageAddress)
                                       .bytes);
}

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

// What a file dialog showed when it was answered.
struct FileDialogSeen {
  QString title;
  QStringList filters;
  QString folder;
  QString name;
};

// Answers the next file dialog, Save As or Open, with `path` typed into its name box, or cancels
// it when `path` is empty; keeps what it showed in `seen`.
inline void AnswerFileDialog(const QString& path, FileDialogSeen* seen = nullptr) {
  WhenModalShows<QFileDialog>([path, seen](QFileDialog* dialog) {
    if (seen)
      *seen = {dialog->windowTitle(), dialog->nameFilters(), dialog->directory().absolutePath(),
               dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text()};
    if (path.isEmpty())
      dialog->reject();
    else
      EnterFileName(dialog, path);
  });
}

inline void CancelFileDialog() { AnswerFileDialog(QString()); }

// What a message box showed when it was answered, and how many were answered.
struct MessageSeen {
  QString text;
  Qt::TextFormat format = Qt::AutoText;
  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
  int count = 0;
};

// Answers the next message box with `button`; keeps what it showed in `seen`.
inline void AnswerMessageBox(QMessageBox::StandardButton button, MessageSeen* seen = nullptr) {
  WhenModalShows<QMessageBox>([button, seen](QMessageBox* box) {
    if (seen) {
      seen->text = box->text();
      seen->format = box->textFormat();
      seen->defaultButton = box->standardButton(box->defaultButton());
      ++seen->count;
    }
    box->button(button)->click();
  });
}

// A drag carrying local files as a file manager sends it: their addresses and their paths as text.
inline std::unique_ptr<QMimeData> FilesDrag(const QStringList& paths) {
  auto mime = std::make_unique<QMimeData>();
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  mime->setUrls(urls);
  mime->setText(paths.join(QLatin1Char('\n')));
  return mime;
}

// Drags `drag` over `target` and drops it there, as the window system delivers a drop; says
// whether the drag was taken.
inline bool Drop(QWidget* target, std::unique_ptr<QMimeData> drag) {
  const QMimeData* mime = drag.get();
  const QPoint at = target->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return false;
  QDragMoveEvent move(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

// The eight editable choice boxes, in the order of the form.
constexpr const char* kChoiceBoxes[] = {"cboSPlayer", "cboCoop",     "cboDM",       "cboBot",
                                        "cboSounds",  "cboGraphics", "cboIntended", "cboMod"};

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
    AnswerFileDialog(path);
    Click("Command3");
  }
  // Opens the Save As dialog, keeps what it showed and cancels it.
  FileDialogSeen SaveAsStart() {
    FileDialogSeen shown;
    AnswerFileDialog({}, &shown);
    Click("Command3");
    return shown;
  }
};
