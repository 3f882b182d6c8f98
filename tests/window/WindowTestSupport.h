#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <functional>
#include <memory>
#include <tuple>

#include "MapInfo.h"

// Runs `answer` on the modal dialog of type Dialog as soon as it is the active modal widget. Set it
// up before the click that opens the dialog: the dialog's own event loop then runs it. Gives up
// after ten seconds, so a dialog that never came cannot be answered in a later test.
template <typename Dialog>
void WhenModalShows(std::function<void(Dialog*)> answer) {
  auto* poll = new QTimer;
  auto ticks = std::make_shared<int>(0);
  QObject::connect(poll, &QTimer::timeout, [poll, answer, ticks] {
    auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    if (dialog || ++*ticks > 1000) {
      poll->stop();
      poll->deleteLater();
    }
    if (dialog) answer(dialog);
  });
  poll->start(10);
}

// Every field of a MapInfo, for comparing whole snapshots.
inline auto Fields(const quillory::MapInfo& m) {
  return std::tie(m.Title, m.Filename, m.Author, m.AuthorEmail, m.AuthorUrl, m.Description,
                  m.Credits, m.SinglePlayer, m.Cooperative, m.Deathmatch, m.Botmatch, m.NewSounds,
                  m.NewGraphics, m.MaxPlayers, m.BaseMap, m.EditorsUsed, m.BuildTime, m.CompileTime,
                  m.CompileMachine, m.IntendedGame, m.IntendedMod, m.KnownBugs, m.OtherMaps,
                  m.Notes, m.Legal);
}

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
