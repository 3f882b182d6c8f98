#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <functional>
#include <memory>
#include <utility>

#include "MapInfo.h"
#include "MapInfoPrinter.h"

// Runs `answer` on the widget of type Widget that `find` gives, as soon as it gives one. Set it up
// before the click that opens the widget: the widget's own event loop then runs it. Gives up after
// ten seconds, so a widget that never came cannot be answered in a later test.
template <typename Widget>
void WhenShows(QWidget* (*find)(), std::function<void(Widget*)> answer) {
  auto* poll = new QTimer;
  auto ticks = std::make_shared<int>(0);
  QObject::connect(poll, &QTimer::timeout, [poll, find, answer, ticks] {
    auto* widget = qobject_cast<Widget*>(find());
    if (widget || ++*ticks > 1000) {
      poll->stop();
      poll->deleteLater();
    }
    if (widget) answer(widget);
  });
  poll->start(10);
}

// Runs `answer` on the modal dialog of type Dialog as soon as it is the active modal widget.
template <typename Dialog>
void WhenModalShows(std::function<void(Dialog*)> answer) {
  WhenShows<Dialog>(&QApplication::activeModalWidget, std::move(answer));
}

namespace quillory {
// Qt Test's printer for MapInfo, so QCOMPARE on two records shows every field of both.
inline char* toString(const MapInfo& info) { return qstrdup(Describe(info).c_str()); }
}  // namespace quillory

// Types `text` into `widget` key by key. QTest::keyClicks takes only ASCII; other characters arrive
// as a key event carrying the character, as an input method delivers them.
inline void TypeText(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() < 0x80)
      QTest::keyClick(widget, c.toLatin1());
    else
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

// The bytes of the file at `path`; empty when it cannot be read.
inline QByteArray Contents(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// A stand-in for xdg-open, first on PATH: each call leaves a folder with its arguments, its
// working folder and the content of the file it was given at the moment it ran. It then exits with
// `exitStatus`, as the real one does when it finds nothing to open a file with (3) or fails (4).
class StandInOpener {
 public:
  explicit StandInOpener(int exitStatus = 0) {
    const QString script = bin_.filePath(QStringLiteral("xdg-open"));
    WriteFile(script,
              "#!/bin/sh\n"
              "call=$(mktemp -d \"$OPENER_CALLS/call.XXXXXX\")\n"
              "printf '%s\\n' \"$@\" > \"$call/args\"\n"
              "pwd -P > \"$call/cwd\"\n"
              "cat \"$1\" > \"$call/content\" 2>/dev/null\n"
              "touch \"$call/done\"\n"
              "exit " +
                  QByteArray::number(exitStatus) + "\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    oldPath_ = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin_.path()) + ':' + oldPath_);
    qputenv("OPENER_CALLS", QFile::encodeName(calls_.path()));
  }
  ~StandInOpener() {
    qputenv("PATH", oldPath_);
    qunsetenv("OPENER_CALLS");
  }

  struct Call {
    QStringList args;
    QString folder;
    QByteArray content;
  };

  // The calls that have finished.
  QList<Call> Calls() const {
    QList<Call> calls;
    const QDir dir(calls_.path());
    for (const QString& name : dir.entryList({QStringLiteral("call.*")}, QDir::Dirs)) {
      const QString call = dir.filePath(name);
      if (!QFile::exists(call + QStringLiteral("/done"))) continue;
      QString args = QString::fromLocal8Bit(Contents(call + QStringLiteral("/args")));
      args.chop(1);
      calls << Call{args.split(QLatin1Char('\n')),
                    QString::fromLocal8Bit(Contents(call + QStringLiteral("/cwd"))).trimmed(),
                    Contents(call + QStringLiteral("/content"))};
    }
    return calls;
  }

 private:
  QTemporaryDir bin_;
  QTemporaryDir calls_;
  QByteArray oldPath_;
};
