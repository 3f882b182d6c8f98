// Opening a big file through the real window: a question first above the size limit, a progress
// dialog once the open takes a while, and Cancel leaving the form exactly as it was, even when it
// comes while the long texts are going into their boxes.
#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "OpenInPieces.h"
#include "ReadMapTextFile.h"
#include "ShownWindow.h"

using quillory::MapInfo;

namespace {

// A readme of many short lines that fit no field: they all go into the notes, which then take a
// while to fill.
QByteArray ManyLines(int lines) {
  QByteArray text = "Title : Big one\r\nAuthor : Jo\r\n";
  for (int i = 0; i < lines; ++i) text += "line " + QByteArray::number(i) + "\r\n";
  return text;
}

struct Limits {
  Limits(qint64 askOver, int progressAfterMs)
      : ask_(quillory::frmMain::AskBeforeOpeningOver()),
        progress_(quillory::OpenInPieces::ProgressAfterMs()) {
    quillory::frmMain::AskBeforeOpeningOver() = askOver;
    quillory::OpenInPieces::ProgressAfterMs() = progressAfterMs;
  }
  ~Limits() {
    quillory::frmMain::AskBeforeOpeningOver() = ask_;
    quillory::OpenInPieces::ProgressAfterMs() = progress_;
  }
  qint64 ask_;
  int progress_;
};

// A form of the user's that an open must not touch when it does not happen.
MapInfo Typed(ShownWindow& win) {
  win.Type("txtMisc_0", QStringLiteral("Mine"));
  win.Type("txtDesc", QStringLiteral("My own description"));
  return win.w.Snapshot();
}

}  // namespace

class BigOpenTest : public QObject {
  Q_OBJECT

 private slots:
  void bigFileAsksFirst_data();
  void bigFileAsksFirst();
  void progressShowsAndTheFormFills();
  void cancelWhileFillingLeavesTheFormAsItWas();
  void piecesGiveTheBoxWhatOneFillGives_data();
  void piecesGiveTheBoxWhatOneFillGives();
};

void BigOpenTest::bigFileAsksFirst_data() {
  QTest::addColumn<bool>("open");
  QTest::newRow("No leaves the form") << false;
  QTest::newRow("Yes opens it") << true;
}

void BigOpenTest::bigFileAsksFirst() {
  QFETCH(bool, open);
  const Limits limits(1000, 60000);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("big.txt"));
  WriteFile(path, ManyLines(200));
  ShownWindow win;
  const MapInfo before = Typed(win);
  MessageSeen question;
  AnswerMessageBox(open ? QMessageBox::Yes : QMessageBox::No, &question);
  if (open) AnswerMessageBox(QMessageBox::Ok);  // then the lines moved to the notes are told
  win.w.OpenMapTextFile(path);
  QCOMPARE(question.count, 1);
  QVERIFY2(question.text.startsWith(QLatin1String("big.txt is ")) &&
               question.text.endsWith(
                   QLatin1String(" KiB; a map text file is rarely over 1 MiB. Open it anyway?")),
           qPrintable(question.text));
  QCOMPARE(question.defaultButton, QMessageBox::No);
  if (open)
    QCOMPARE(win.w.Snapshot(), quillory::ReadMapTextFile(path).info);
  else
    QCOMPARE(win.w.Snapshot(), before);
}

void BigOpenTest::progressShowsAndTheFormFills() {
  const Limits limits(qint64{1} << 40, 0);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("long.txt"));
  WriteFile(path, ManyLines(100000));
  ShownWindow win;
  bool shown = false;
  WhenModalShows<QProgressDialog>([&shown](QProgressDialog* progress) {
    shown = progress->isVisible() && progress->windowModality() == Qt::WindowModal;
  });
  AnswerMessageBox(QMessageBox::Ok);
  win.w.OpenMapTextFile(path);
  QVERIFY(shown);
  QCOMPARE(win.w.Snapshot(), quillory::ReadMapTextFile(path).info);
  QVERIFY(!win.w.findChild<QProgressDialog*>());
}

void BigOpenTest::cancelWhileFillingLeavesTheFormAsItWas() {
  const Limits limits(qint64{1} << 40, 0);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("long.txt"));
  // Long enough that the notes take many pieces.
  WriteFile(path, ManyLines(200000));
  ShownWindow win;
  const MapInfo before = Typed(win);
  auto* notes = win.Get<QPlainTextEdit>("txtNotes");
  auto* description = win.Get<QPlainTextEdit>("txtDesc");
  const QTextDocument* notesBefore = notes->document();
  const QTextDocument* descriptionBefore = description->document();
  const QString titleBefore = win.w.windowTitle();

  // Cancelled once the notes box has taken some of the new text.
  auto* poll = new QTimer(&win.w);
  bool cancelled = false;
  connect(poll, &QTimer::timeout, [&] {
    auto* progress = win.w.findChild<QProgressDialog*>();
    if (!progress || notes->document() == notesBefore || notes->document()->isEmpty()) return;
    cancelled = true;
    poll->stop();
    progress->findChild<QPushButton*>()->click();
  });
  poll->start(1);
  win.w.OpenMapTextFile(path);
  QVERIFY(cancelled);
  QCOMPARE(win.w.Snapshot(), before);
  // The very documents the boxes had, with their cursors and undo histories.
  QCOMPARE(notes->document(), notesBefore);
  QCOMPARE(description->document(), descriptionBefore);
  QVERIFY(description->document()->isUndoAvailable());
  QCOMPARE(win.w.windowTitle(), titleBefore);
  QCOMPARE(win.w.LastFileName(), QString());
  QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void BigOpenTest::piecesGiveTheBoxWhatOneFillGives_data() {
  QTest::addColumn<QString>("text");
  constexpr int piece = quillory::OpenInPieces::kPieceCharacters;
  const QString face = QString::fromUtf16(u"\U0001F600");
  QTest::newRow("CR LF across a piece's end")
      << QString(piece - 1, u'a') + QStringLiteral("\r\n") + QStringLiteral("b\r\n").repeated(9000);
  QTest::newRow("lone CR lines") << QStringLiteral("x\r").repeated(40000);
  QTest::newRow("lines longer than a piece")
      << QString(3 * piece + 5, u'x') + QStringLiteral("\r\n") +
             QStringLiteral("short\n").repeated(10) + QString(2 * piece, u'y');
  QTest::newRow("a pair across a piece's end")
      << QString(piece - 1, u'a') + face + QStringLiteral("\n") + QString(piece, u'b') + face;
}

// However the text is cut into pieces, the box ends with the very text and lines one fill gives.
void BigOpenTest::piecesGiveTheBoxWhatOneFillGives() {
  QFETCH(QString, text);
  QWidget window;
  QPlainTextEdit box(&window), bare;
  quillory::OpenInPieces pieces(&window);
  QVERIFY(pieces.Fill(&box, text));
  pieces.Commit();
  bare.setPlainText(text);
  QCOMPARE(box.document()->blockCount(), bare.document()->blockCount());
  QCOMPARE(box.toPlainText(), bare.toPlainText());
}

QTEST_MAIN(BigOpenTest)
#include "tst_bigopen.moc"
