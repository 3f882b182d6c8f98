// Opening a map text file into the real window: through the Open dialog (Ctrl+O), a drop and the
// file named on the command line; what opening replaces and what it leaves; files it refuses; and
// where the Save As dialog starts.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "AnsiCodePage.h"
#include "EntryWidth.h"
#include "FilledForm.h"
#include "ListBox.h"
#include "LocalDate.h"
#include "MapText.h"
#include "QuilloryConfig.h"
#include "ReadMapTextFile.h"
#include "ShownWindow.h"

using quillory::EntryList;
using quillory::ListBox;
using quillory::MapInfo;
using quillory::testsupport::FilledForm;

namespace {

// A second form, for what the window held before opening.
MapInfo EarlierForm() {
  // The texts differ from one another, so a field that opening left behind can be recognised in a
  // failed comparison.
  MapInfo m;
  m.Title = u"Earlier";
  m.Description = u"Earlier description";
  m.Credits = {u"Earlier credit"};
  m.Botmatch = u"Earlier bots";
  m.IntendedMod = u"Earlier mod";
  m.MaxPlayers = u"Earlier max";
  m.Notes = u"Earlier notes";
  return m;
}

// Adds the steps these tests share to ShownWindow, which supplies the window w and helpers such as
// Get, Type, CompileAs and SaveAsStart.
struct Window : ShownWindow {
  void Fill(const MapInfo& info) { w.Fill(info); }
  // Shortcuts reach only the active window, which it is again a moment after a dialog closes.
  void PressCtrlO() {
    w.activateWindow();
    // Running out of time only warns: the key is sent anyway, and the log then holds a hint if no
    // dialog opens.
    if (!QTest::qWaitForWindowActive(&w)) qWarning("the window did not become active");
    QTest::keyClick(Get<QWidget>("txtMisc_0"), Qt::Key_O, Qt::ControlModifier);
  }
  // How far the lists can scroll sideways, in the order credits, known bugs, other maps.
  std::array<int, 3> Extents() {
    return {Get<ListBox>("List1")->HorizontalExtent(), Get<ListBox>("List2")->HorizontalExtent(),
            Get<ListBox>("List3")->HorizontalExtent()};
  }
};

// The width that a list's extent should have after filling, or 0 for no entries.
int WidestOf(const EntryList& entries, const QFont& font) {
  int widest = 0;
  for (const auto& e : entries)
    widest = std::max(widest, quillory::EntryWidth(QString::fromStdU16String(e), font));
  return widest;
}

// Makes two spellings of one folder equal, for instance when one leads through a symbolic link.
// The folder has to exist, as the result is empty otherwise.
QString Canonical(const QString& folder) { return QFileInfo(folder).canonicalFilePath(); }

}  // namespace

// Most tests here first set up a form and an answer to the dialog they expect, then open a file
// and compare Snapshot() with the form that should result. Opening may finish after the call or
// drop that started it, so results are waited for with QTRY_COMPARE, and a fixed short wait stands
// where nothing may happen.
class OpenTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void fillPutsEveryFieldInItsOwnControl();
  void opensThreeWays_data();
  void opensThreeWays();
  void dragsOtherThanOneLocalFileAreNotTaken();
  void linesMovedToTheNotesAreToldOnce();
  void manyMovedLinesShowTheFirstEightCut();
  void badFileLeavesTheFormAsItWas_data();
  void badFileLeavesTheFormAsItWas();
  void saveAsStartsBesideTheLastFileCompiledOrOpened();
  void saveAsFirstStartsInDocumentsWithTheMapsName_data();
  void saveAsFirstStartsInDocumentsWithTheMapsName();

 private:
  // Shared by the tests that call In(), so their file names have to differ. Both folders are
  // deleted along with the test object.
  QTemporaryDir dir_;
  QTemporaryDir home_;
  QString In(const char* name) const { return dir_.filePath(QLatin1String(name)); }
  QString Documents() const { return home_.filePath(QStringLiteral("Documents")); }
};

void OpenTest::initTestCase() {
  // A documents folder of the test's own, where no user-dirs file points elsewhere.
  qputenv("HOME", QFile::encodeName(home_.path()));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.filePath(QStringLiteral(".config"))));
  QVERIFY(QDir().mkpath(Documents()));
  // Confirms that the redirection took hold, as the Save As tests below count on this folder.
  QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), Documents());
}

void OpenTest::fillPutsEveryFieldInItsOwnControl() {
  Window win;
  // Noted before filling, because setting a box's text must not add that text to its suggestions.
  QMap<QString, QStringList> suggestions;
  for (const char* box : kChoiceBoxes) suggestions[box] = Items(*win.Get<QComboBox>(box));
  // A wide credit added through Add before: opening, like Add, never narrows the extent.
  const QString wide = QStringLiteral("A credit wider than any entry of the form, added before");
  win.w.AppendEntry(win.Get<ListBox>("List1"), wide);

  const MapInfo form = FilledForm();
  win.Fill(form);

  QCOMPARE(win.w.Snapshot(), form);
  const QFont font = win.w.font();
  // The first extent belongs to the credit that filling has just removed, since an extent never
  // shrinks. Nothing was added to the other two lists before, so theirs come from the widest entry
  // of the form.
  const std::array<int, 3> extents = {quillory::EntryWidth(wide, font),
                                      WidestOf(form.KnownBugs, font),
                                      WidestOf(form.OtherMaps, font)};
  QCOMPARE(win.Extents(), extents);
  for (const char* box : kChoiceBoxes) QCOMPARE(Items(*win.Get<QComboBox>(box)), suggestions[box]);

  // A form with fewer entries and empty fields empties them; the extents stay.
  win.Fill(MapInfo{});
  QCOMPARE(win.w.Snapshot(), MapInfo{});
  QCOMPARE(win.Extents(), extents);
}

void OpenTest::opensThreeWays_data() {
  QTest::addColumn<QString>("way");
  QTest::newRow("Ctrl+O and the Open dialog") << QStringLiteral("dialog");
  QTest::newRow("dropped on a text box") << QStringLiteral("drop on text box");
  QTest::newRow("dropped on a label") << QStringLiteral("drop on label");
  QTest::newRow("named on the command line") << QStringLiteral("command line");
}

void OpenTest::opensThreeWays() {
  QFETCH(QString, way);
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("keep.txt"));
  WriteFile(path, Compiled(FilledForm()));
  // What was compiled comes back, every field in its own control.
  const MapInfo expected = FilledForm();
  // A folder apart from that of the file to open, so the folder the dialog shows tells which file
  // it started from.
  QTemporaryDir compiledIn;
  const QString compiled = compiledIn.filePath(QStringLiteral("compiled before.txt"));

  if (way == QLatin1String("command line")) {
    // Built directly, because OpenWhenShown() has to be called before the window is shown. The
    // form must still be empty right after that call, and it fills at some point after show().
    quillory::frmMain w;
    w.OpenWhenShown(path);
    QCOMPARE(w.Snapshot(), MapInfo{});
    w.show();
    QTRY_COMPARE(w.Snapshot(), expected);
    return;
  }

  Window win;
  win.Fill(EarlierForm());
  win.CompileAs(compiled);
  auto* display = win.Get<QCheckBox>("chkDisplay");
  display->setChecked(true);

  if (way == QLatin1String("dialog")) {
    FileDialogSeen shown;
    // Set up before the key press: what the dialog showed is compared straight after PressCtrlO(),
    // so it must have been answered by then.
    AnswerFileDialog(path, &shown);
    win.PressCtrlO();
    QCOMPARE(shown.title, QStringLiteral("Open"));
    QCOMPARE(shown.filters,
             QStringList({QStringLiteral("txt Files (*.txt)"), QStringLiteral("All Files (*)")}));
    // Beside the last file compiled.
    QCOMPARE(Canonical(shown.folder), Canonical(compiledIn.path()));
  } else {
    // A scrolling text box gets its drag events on the viewport. Left to itself it would insert
    // dropped text, so this row shows that the file is opened instead.
    QWidget* target = way == QLatin1String("drop on text box")
                          ? win.Get<QPlainTextEdit>("txtDesc")->viewport()
                          : win.Get<QLabel>("Label1");
    QVERIFY(Drop(target, FilesDrag({path})));
  }

  // The drop may be accepted before the file has been read, hence the repeated comparison.
  QTRY_COMPARE(win.w.Snapshot(), expected);
  // A file of the program's own is the one Compile writes now; Display stays as it was.
  QCOMPARE(win.w.LastFileName(), QFileInfo(path).absoluteFilePath());
  QVERIFY(win.Get<QPushButton>("cmdSave")->isEnabled());
  QVERIFY(display->isChecked());
}

void OpenTest::dragsOtherThanOneLocalFileAreNotTaken() {
  Window win;
  win.Fill(EarlierForm());
  const MapInfo before = win.w.Snapshot();
  WriteFile(In("one.txt"), Compiled(FilledForm()));
  WriteFile(In("two.txt"), Compiled(FilledForm()));

  // Two files in one drag are refused although either alone could be opened.
  QVERIFY(!Drop(win.Get<QLabel>("Label1"), FilesDrag({In("one.txt"), In("two.txt")})));
  auto web = std::make_unique<QMimeData>();
  web->setUrls({QUrl(QStringLiteral("https://example.com/readme.txt"))});
  QVERIFY(!Drop(win.Get<QLabel>("Label1"), std::move(web)));
  // A file taken by mistake might be read only after the drop returns, so it gets 50 ms to show up
  // before the form is compared.
  QTest::qWait(50);
  QCOMPARE(win.w.Snapshot(), before);
}

void OpenTest::linesMovedToTheNotesAreToldOnce() {
  // A readme filled in by hand: two lines fit no field of the form.
  const QString path = In("handmade <readme>.txt");
  WriteFile(path,
            "Title                   : Castle\r\n"
            "Author                  : Jane Mapper\r\n"
            "Difficulty Settings     : hard\r\n"
            "Scoring                 : frags\r\n"
            "\r\n"
            "* Notes *\r\n"
            "Bring a rope.\r\n");
  // Reads the file once without the window, which gives the form that the window must show and the
  // number of lines that its message must name.
  const quillory::FileReadResult read = quillory::ReadMapTextFile(path);
  QVERIFY(read.ok);
  const auto moved = static_cast<qsizetype>(read.report.linesMovedToNotes.size());
  QCOMPARE(moved, 2);

  Window win;
  MessageSeen message;
  // Prepared before the drop, since a message box would otherwise stand waiting for a click.
  AnswerMessageBox(QMessageBox::Ok, &message);
  QVERIFY(Drop(win.Get<QLabel>("Label1"), FilesDrag({path})));

  QTRY_COMPARE(message.count, 1);
  QCOMPARE(win.w.Snapshot(), read.info);
  QCOMPARE(win.w.Snapshot().Title, u"Castle");
  QVERIFY2(message.text.startsWith(
               QStringLiteral("%1 lines of \"%2\"").arg(moved).arg(QDir::toNativeSeparators(path))),
           qPrintable(message.text));
  QVERIFY2(message.text.contains(QLatin1String("end of the notes")), qPrintable(message.text));
  // Line numbers count from 1 and refer to the file: the difficulty is on its third line and the
  // scoring on its fourth.
  QVERIFY2(message.text.contains(QLatin1String("\nline 3: Difficulty Settings     : hard\n"
                                               "line 4: Scoring                 : frags")),
           qPrintable(message.text));
  // The file name has angle brackets, which rich text would take for a tag and not show.
  QCOMPARE(message.format, Qt::PlainText);
  // The lines themselves follow the file's own notes, in the file's order.
  const QString notes = QString::fromStdU16String(win.w.Snapshot().Notes);
  QCOMPARE(notes, QStringLiteral("Bring a rope.\r\nDifficulty Settings     : hard\r\n"
                                 "Scoring                 : frags"));
  // Leaves time for a second message, which would raise the count.
  QTest::qWait(50);
  QCOMPARE(message.count, 1);
}

void OpenTest::manyMovedLinesShowTheFirstEightCut() {
  // Lines 2 to 12 fit no field; the first is longer than a line of the message.
  QByteArray bytes = "Title : Many\r\n" + QByteArray(150, 'x') + "\r\n";
  for (int k = 2; k <= 11; ++k) bytes += "Stray " + QByteArray::number(k) + "\r\n";
  const QString path = In("many.txt");
  WriteFile(path, bytes);

  Window win;
  MessageSeen message;
  AnswerMessageBox(QMessageBox::Ok, &message);
  QVERIFY(Drop(win.Get<QLabel>("Label1"), FilesDrag({path})));
  QTRY_COMPARE(message.count, 1);
  // A cut line is 100 characters long: 99 of its own and an ellipsis.
  const QString first =
      QStringLiteral("\nline 2: ") + QString(99, QLatin1Char('x')) + QChar(0x2026);
  QVERIFY2(message.text.contains(first + QStringLiteral("\nline 3: Stray 2\n")),
           qPrintable(message.text));
  QVERIFY2(message.text.endsWith(QStringLiteral("\nline 9: Stray 8\n... and 3 more")),
           qPrintable(message.text));
  // The cut is for the message alone; the notes receive the full 150 characters.
  QCOMPARE(QString::fromStdU16String(win.w.Snapshot().Notes).count(QLatin1Char('x')), 150);
}

void OpenTest::badFileLeavesTheFormAsItWas_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("reason");
  QTest::newRow("missing") << QStringLiteral("missing.txt")
                           << QStringLiteral("No such file or directory");
  QTest::newRow("folder") << QStringLiteral("a folder.txt") << QStringLiteral("It is a folder");
  QTest::newRow("NUL bytes") << QStringLiteral("picture <1>.txt")
                             << QStringLiteral("It is not a text file");
}

void OpenTest::badFileLeavesTheFormAsItWas() {
  QFETCH(QString, name);
  QFETCH(QString, reason);
  QTemporaryDir folder;
  const QString path = folder.filePath(name);
  if (name.startsWith(QLatin1String("a folder"))) QVERIFY(QDir().mkdir(path));
  // A text that would open but for the two bytes at its end. Their length is given because the
  // array would otherwise stop at the NUL and stay empty.
  if (name.startsWith(QLatin1String("picture")))
    WriteFile(path, Compiled(FilledForm()) + QByteArray("\0\x01", 2));

  Window win;
  win.Fill(EarlierForm());
  // Typed before the snapshot, so it belongs to what must stay, and it gives Save As the name
  // checked at the end.
  win.Type("txtMisc_1", QStringLiteral("earlier.bsp"));
  const MapInfo before = win.w.Snapshot();
  const std::array<int, 3> extents = win.Extents();

  MessageSeen message;
  AnswerMessageBox(QMessageBox::Ok, &message);
  QVERIFY(Drop(win.Get<QLabel>("Label1"), FilesDrag({path})));

  QTRY_COMPARE(message.count, 1);
  QVERIFY2(message.text.contains(QLatin1Char('"') + QDir::toNativeSeparators(path) + '"'),
           qPrintable(message.text));
  QVERIFY2(message.text.contains(reason), qPrintable(message.text));
  QCOMPARE(message.format, Qt::PlainText);
  QCOMPARE(win.w.Snapshot(), before);
  QCOMPARE(win.Extents(), extents);
  // Nothing was opened, so Save As still starts from the map's name.
  QCOMPARE(win.SaveAsStart().name, QStringLiteral("earlier.txt"));
}

void OpenTest::saveAsStartsBesideTheLastFileCompiledOrOpened() {
  Window win;
  QTemporaryDir compiledIn;
  QTemporaryDir openedIn;
  const QString compiled = compiledIn.filePath(QStringLiteral("first.txt"));
  const QString opened = openedIn.filePath(QStringLiteral("opened readme.txt"));
  // By itself this name would suggest castle.txt, so the names checked below show that the last
  // file used comes first.
  win.Type("txtMisc_1", QStringLiteral("castle.bsp"));

  win.CompileAs(compiled);
  FileDialogSeen shown = win.SaveAsStart();
  QCOMPARE(shown.title, QStringLiteral("Save As"));
  QCOMPARE(Canonical(shown.folder), Canonical(compiledIn.path()));
  QCOMPARE(shown.name, QStringLiteral("first.txt"));

  WriteFile(opened, Compiled(FilledForm()));
  win.w.OpenMapTextFile(opened);
  shown = win.SaveAsStart();
  QCOMPARE(Canonical(shown.folder), Canonical(openedIn.path()));
  QCOMPARE(shown.name, QStringLiteral("opened readme.txt"));

  // Taking the suggestion as it stands writes the edited form back, after asking.
  win.Type("txtMisc_0", QStringLiteral(" edited"));
  MessageSeen question;
  WhenModalShows<QFileDialog>([&question](QFileDialog* dialog) {
    // Return in the file dialog brings up the question about replacing the file, so the answer has
    // to be ready before the key is pressed.
    AnswerMessageBox(QMessageBox::Yes, &question);
    QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")), Qt::Key_Return);
  });
  win.Click("Command3");
  QCOMPARE(question.count, 1);
  QVERIFY2(question.text.contains(QLatin1String("opened readme.txt")), qPrintable(question.text));
  QCOMPARE(win.w.LastFileName(), opened);
  // The new text ends a line of the file, so the edited form really was written over the old
  // contents.
  QVERIFY(Contents(opened).contains(" edited\r\n"));

  // Opening a file of the program's own makes it the file Compile writes, and Save As starts
  // there.
  win.w.OpenMapTextFile(compiled);
  win.Click("cmdSave");
  QCOMPARE(win.SaveAsStart().name, QStringLiteral("first.txt"));
}

void OpenTest::saveAsFirstStartsInDocumentsWithTheMapsName_data() {
  QTest::addColumn<QString>("mapFileName");
  QTest::addColumn<QString>("suggested");
  QTest::newRow("castle.bsp") << QStringLiteral("castle.bsp") << QStringLiteral("castle.txt");
  QTest::newRow("no suffix") << QStringLiteral("castle") << QStringLiteral("castle.txt");
  // Just the last suffix is replaced, so a dot inside the name stays.
  QTest::newRow("two dots") << QStringLiteral("castle.v2.bsp") << QStringLiteral("castle.v2.txt");
  // The folder and the spaces around the name are dropped, which leaves a bare file name to
  // suggest.
  QTest::newRow("in a folder") << QStringLiteral(" maps/castle.bsp ")
                               << QStringLiteral("castle.txt");
  // Without a map name the suggestion stays empty, rather than being a suffix alone.
  QTest::newRow("empty") << QString() << QString();
}

void OpenTest::saveAsFirstStartsInDocumentsWithTheMapsName() {
  QFETCH(QString, mapFileName);
  QFETCH(QString, suggested);
  Window win;
  win.Type("txtMisc_1", mapFileName);
  const FileDialogSeen shown = win.SaveAsStart();
  // Nothing was compiled or opened in this window, so the dialog falls back to the folder made by
  // initTestCase().
  QCOMPARE(Canonical(shown.folder), Canonical(Documents()));
  QCOMPARE(shown.name, suggested);
}

QTEST_MAIN(OpenTest)
#include "tst_open.moc"
