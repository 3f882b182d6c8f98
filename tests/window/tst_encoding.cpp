// UTF-8 through the real window: the replaced-characters message offers it, the file is written
// again in UTF-8 at once and from then on, a file opened in UTF-8 compiles back in UTF-8, the
// choice belongs to the file Compile writes, and the title says when it is UTF-8.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include "FilledForm.h"
#include "ShownWindow.h"

using quillory::MapInfo;

namespace {

QByteArray CompiledUtf8(const MapInfo& info) {
  return QByteArray::fromStdString(quillory::CompileUtf8MapText(info, quillory::TodayText(),
                                                                quillory::ProgramVersion,
                                                                quillory::HomePageAddress)
                                       .bytes);
}

// Answers the next message box with the button whose text is `text`, keeping what it said.
void ClickInMessageBox(const QString& text, MessageSeen* seen) {
  WhenModalShows<QMessageBox>([text, seen](QMessageBox* box) {
    seen->text = box->text();
    seen->defaultButton = box->standardButton(box->defaultButton());
    ++seen->count;
    for (QAbstractButton* button : box->buttons())
      if (button->text() == text) button->click();
  });
}

}  // namespace

class EncodingTest : public QObject {
  Q_OBJECT

 private slots:
  void replacedCharactersOfferUtf8ForThatFile();
  void fileOpenedInUtf8CompilesBackInUtf8();
};

void EncodingTest::replacedCharactersOfferUtf8ForThatFile() {
  QTemporaryDir dir;
  const QString castle = dir.filePath(QStringLiteral("castle.txt"));
  const QString other = dir.filePath(QStringLiteral("other.txt"));
  ShownWindow win;
  win.w.Fill(quillory::testsupport::FilledForm());
  win.Type("txtMisc_0", QStringLiteral(" \u0141\u00f3d\u017a"));

  MessageSeen offer;
  ClickInMessageBox(QStringLiteral("Write UTF-8 instead"), &offer);
  win.CompileAs(castle);
  QCOMPARE(offer.count, 1);
  QVERIFY2(offer.text.contains(QLatin1String("U+0141")), qPrintable(offer.text));
  QCOMPARE(offer.defaultButton, QMessageBox::Ok);
  QCOMPARE(Contents(castle), CompiledUtf8(win.w.Snapshot()));
  QCOMPARE(win.w.windowHandle()->title(), QStringLiteral("castle.txt (UTF-8) - QRY -- Quillory"));

  // Compile keeps writing that file in UTF-8, with nothing to ask.
  win.Type("txtMisc_0", QStringLiteral(" \u65e5"));
  win.Click("cmdSave");
  QCOMPARE(Contents(castle), CompiledUtf8(win.w.Snapshot()));

  // Another name is another file: the code page again, and the offer again.
  MessageSeen again;
  ClickInMessageBox(QStringLiteral("OK"), &again);
  win.CompileAs(other);
  QCOMPARE(again.count, 1);
  QCOMPARE(Contents(other), Compiled(win.w.Snapshot()));
  // Its '?' are not what the form holds: the mark stays.
  QCOMPARE(win.w.windowHandle()->title(), QStringLiteral("other.txt* - QRY -- Quillory"));
}

void EncodingTest::fileOpenedInUtf8CompilesBackInUtf8() {
  QTemporaryDir dir;
  QTemporaryDir state;
  const QString path = dir.filePath(QStringLiteral("utf8.txt"));
  MapInfo form = quillory::testsupport::FilledForm();
  form.Author = u"\u0414\u043c\u0438\u0442\u0440\u0438\u0439";
  WriteFile(path, CompiledUtf8(form));
  {
    ShownWindow win;
    win.w.KeepDraftsIn(state.path());
    win.w.OpenMapTextFile(path);
    QCOMPARE(win.w.LastFileName(), path);
    QCOMPARE(win.w.windowHandle()->title(), QStringLiteral("utf8.txt (UTF-8) - QRY -- Quillory"));
    win.Type("txtMisc_0", QStringLiteral(" edited"));
  }
  // The draft keeps the encoding with the file it belongs to.
  quillory::frmMain w;
  w.KeepDraftsIn(state.path());
  w.RestoreDraftWhenShown();
  w.show();
  QTRY_COMPARE(w.windowHandle()->title(), QStringLiteral("utf8.txt* (UTF-8) - QRY -- Quillory"));
  QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("cmdSave")), Qt::LeftButton);
  form.Title += u" edited";
  QCOMPARE(Contents(path), CompiledUtf8(form));
}

QTEST_MAIN(EncodingTest)
#include "tst_encoding.moc"
