// Work is never lost, through the real window and real files: Compile writes to the file the form
// came from, the first Compile after New asks, the form is kept as a draft that comes back at the
// next start (after Exit, the close box, a crash or the end of the session), two windows keep a
// draft each, a draft that cannot be read is moved aside, and the title and hint line say which
// file Compile writes and what it wrote.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <memory>

#include "AnsiCodePage.h"
#include "EndOfSession.h"
#include "FilledForm.h"
#include "FormDraft.h"
#include "ListBox.h"
#include "LocalDate.h"
#include "MapText.h"
#include "QuilloryConfig.h"
#include "ShownWindow.h"

using quillory::MapInfo;

namespace {

// Every field filled, some with characters the code page cannot hold, so a draft that lost any
// field or any character shows.
MapInfo FullForm(const char16_t* title) {
  MapInfo m = quillory::testsupport::FilledForm();
  m.Title = title;
  m.Author = u"\u0141ukasz \u0414\u043c\u0438\u0442\u0440\u0438\u0439";
  m.Description = u"Night in \u0141\u00f3d\u017a \U0001F319\r\nTwo bridges.";
  m.Credits = {u"Sam for the sky", u"\u65e5\u672c for testing"};
  m.KnownBugs = {u"Lift sticks", u"Door \u2192 wall"};
  return m;
}

QStringList Drafts(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("draft-*.txt")}, QDir::Files);
}

// A window that keeps its drafts in `folder`.
struct DraftWindow : ShownWindow {
  explicit DraftWindow(const QString& folder) { w.KeepDraftsIn(folder); }
  QString Title() { return w.windowHandle()->title(); }
  QString Hint() { return Get<QLabel>("lblHint")->text(); }
};

// A window started as the program starts without a file: its draft comes back once it shows.
std::unique_ptr<quillory::frmMain> Restarted(const QString& folder) {
  auto w = std::make_unique<quillory::frmMain>();
  w->KeepDraftsIn(folder);
  w->RestoreDraftWhenShown();
  w->show();
  if (!QTest::qWaitForWindowExposed(w.get())) qWarning("the window did not show");
  // The restore runs from the event loop right after the first show.
  QTest::qWait(50);
  return w;
}

QString Today() { return QString::fromStdU16String(quillory::TodayText()); }

const char kTypedInChild[] = "Typed before the end";

// The other process of the crash and session tests: a window that keeps its drafts in `folder`,
// a title typed into it, then the event loop until a signal ends it.
int EditAndWait(int argc, char** argv) {
  QApplication app(argc, argv);
  quillory::QuitOnEndOfSession();
  quillory::frmMain w;
  w.KeepDraftsIn(QString::fromLocal8Bit(argv[2]));
  w.show();
  if (!QTest::qWaitForWindowExposed(&w)) return 3;
  auto* title = w.findChild<QLineEdit*>(QStringLiteral("txtMisc_0"));
  title->setFocus();
  TypeText(title, QString::fromLatin1(kTypedInChild));
  std::fputs("typed\n", stdout);
  std::fflush(stdout);
  return app.exec();
}

}  // namespace

class DraftTest : public QObject {
  Q_OBJECT

 private slots:
  void compileWritesTheFileTheFormCameFrom();
  void aReadmeIsReplacedOnlyThroughSaveAs();
  void draftRestoresEveryFieldAndTheFileCompileWrites_data();
  void draftRestoresEveryFieldAndTheFileCompileWrites();
  void crashOrEndOfSessionLeavesADraft_data();
  void crashOrEndOfSessionLeavesADraft();
  void programTakesADraftOnlyWhenStartedWithoutAFile_data();
  void programTakesADraftOnlyWhenStartedWithoutAFile();
  void newAndOpenKeepTheFormBeforeAsADraft_data();
  void newAndOpenKeepTheFormBeforeAsADraft();
  void twoWindowsKeepADraftEach();
  void formThatCannotBeKeptIsReplacedOnlyWhenTheUserSays_data();
  void formThatCannotBeKeptIsReplacedOnlyWhenTheUserSays();
  void draftsLiveInTheStateFolder();
  void unreadableDraftIsMovedAsideAndReported_data();
  void unreadableDraftIsMovedAsideAndReported();
  void titleAndHintFollowEveryCommand();
  void compiledDescriptionIsTheFilesUntilItChanges();
};

void DraftTest::compileWritesTheFileTheFormCameFrom() {
  QTemporaryDir dir;
  const QString a = dir.filePath(QStringLiteral("A.txt"));
  const QString b = dir.filePath(QStringLiteral("B.txt"));
  WriteFile(b, Compiled(FullForm(u"Map B")));
  ShownWindow win;
  win.Type("txtMisc_0", QStringLiteral("Map A"));
  win.CompileAs(a);
  const QByteArray mapA = Contents(a);
  QVERIFY(mapA.contains("Map A"));

  win.w.OpenMapTextFile(b);
  QCOMPARE(win.w.LastFileName(), b);
  win.Type("txtMisc_0", QStringLiteral(" edited"));
  // Nothing to ask, twice: B is as it was opened, then as it was written (a question would hold
  // the click until the test's time runs out).
  win.Click("cmdSave");
  win.Click("cmdSave");
  QCOMPARE(Contents(a), mapA);
  MapInfo edited = FullForm(u"Map B edited");
  QCOMPARE(Contents(b), Compiled(edited));

  // Changed on the disk since it was opened: asked first, and No leaves it.
  const QString c = dir.filePath(QStringLiteral("C.txt"));
  WriteFile(c, Compiled(FullForm(u"Map C")));
  win.w.OpenMapTextFile(c);
  WriteFile(c, "someone else's text, and longer than before\r\n");
  MessageSeen asked;
  AnswerMessageBox(QMessageBox::No, &asked);
  win.Click("cmdSave");
  QCOMPARE(asked.count, 1);
  QCOMPARE(Contents(c), QByteArray("someone else's text, and longer than before\r\n"));
}

void DraftTest::aReadmeIsReplacedOnlyThroughSaveAs() {
  const QByteArray bytes = "Title : Hand made\nFilename : castle.bsp\nAuthor : Jo\n";
  QTemporaryDir compiledIn;
  QTemporaryDir readmeIn;
  const QString earlier = compiledIn.filePath(QStringLiteral("earlier.txt"));
  const QString readme = readmeIn.filePath(QStringLiteral("readme.txt"));
  WriteFile(readme, bytes);
  ShownWindow win;
  win.CompileAs(earlier);
  win.w.OpenMapTextFile(readme);
  QVERIFY(!win.Get<QPushButton>("cmdSave")->isEnabled());
  QCOMPARE(win.w.LastFileName(), QString());
  // Beside the readme, with a name from Map Filename.
  FileDialogSeen shown = win.SaveAsStart();
  QCOMPARE(QFileInfo(shown.folder).canonicalFilePath(),
           QFileInfo(readmeIn.path()).canonicalFilePath());
  QCOMPARE(shown.name, QStringLiteral("castle.txt"));

  // Chosen all the same, it is replaced after the question.
  MessageSeen question;
  WhenModalShows<QFileDialog>([&](QFileDialog* dialog) {
    AnswerMessageBox(QMessageBox::Yes, &question);
    EnterFileName(dialog, readme);
  });
  win.Click("Command3");
  QCOMPARE(question.count, 1);
  QCOMPARE(win.w.LastFileName(), readme);
  QVERIFY(Contents(readme).startsWith("===="));
  QVERIFY(Contents(readme).contains("Hand made"));
}

void DraftTest::draftRestoresEveryFieldAndTheFileCompileWrites_data() {
  QTest::addColumn<QString>("end");
  QTest::newRow("Exit") << QStringLiteral("Exit");
  QTest::newRow("close box") << QStringLiteral("close");
  QTest::newRow("window gone") << QStringLiteral("destroyed");
}

void DraftTest::draftRestoresEveryFieldAndTheFileCompileWrites() {
  QFETCH(QString, end);
  QTemporaryDir state;
  QTemporaryDir files;
  const QString castle = files.filePath(QStringLiteral("castle.txt"));
  const MapInfo form = FullForm(u"\u0141\u00f3d\u017a Nights \U0001F319");
  {
    auto win = std::make_unique<DraftWindow>(state.path());
    win->Type("txtMisc_0", QStringLiteral("First"));
    win->CompileAs(castle);
    win->w.Fill(form);
    // Ended before the draft's timer ran: the end itself writes it.
    if (end == QLatin1String("destroyed")) {
      win.reset();
    } else {
      QTimer::singleShot(0, &win->w, [&] {
        if (end == QLatin1String("Exit"))
          win->Click("Command1");
        else
          win->w.close();
      });
      QTimer giveUp;
      giveUp.setSingleShot(true);
      connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(1); });
      giveUp.start(5000);
      QCOMPARE(QCoreApplication::exec(), 0);
    }
    QCOMPARE(Drafts(state.path()).size(), 1);
  }
  const QByteArray castleBytes = Contents(castle);

  const std::unique_ptr<quillory::frmMain> w = Restarted(state.path());
  QCOMPARE(w->Snapshot(), form);
  QCOMPARE(w->LastFileName(), castle);
  QVERIFY(w->findChild<QPushButton*>(QStringLiteral("cmdSave"))->isEnabled());
  QCOMPARE(w->findChild<QLabel*>(QStringLiteral("lblHint"))->text(),
           QStringLiteral("The form is as you left it on %1; New starts a new map.").arg(Today()));
  QCOMPARE(w->windowHandle()->title(), QStringLiteral("castle.txt* - QRY -- Quillory"));
  QCOMPARE(Contents(castle), castleBytes);
  QCOMPARE(Drafts(state.path()).size(), 1);

  // The draft knows the file as it was written: changed since, Compile asks first.
  WriteFile(castle, "changed by hand\r\n");
  MessageSeen question;
  MessageSeen asked;
  WhenModalShows<QMessageBox>([&](QMessageBox* box) {
    question.text = box->text();
    // Then the characters the code page lacks are listed.
    AnswerMessageBox(QMessageBox::Ok, &asked);
    box->button(QMessageBox::Yes)->click();
  });
  QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("cmdSave")), Qt::LeftButton);
  QVERIFY2(question.text.contains(QLatin1String("was changed")), qPrintable(question.text));
  QTRY_COMPARE(asked.count, 1);
  QVERIFY(Contents(castle).contains("Two bridges."));
  // The file holds '?' for them, so the draft keeps the form still.
  QCOMPARE(Drafts(state.path()).size(), 1);
  w->Fill(FullForm(u"Plain title"));
  auto* author = w->findChild<QLineEdit*>(QStringLiteral("txtMisc_2"));
  author->setText(QStringLiteral("Plain author"));
  w->findChild<QPlainTextEdit*>(QStringLiteral("txtDesc"))->setPlainText(QStringLiteral("Plain"));
  for (const char* list : {"List1", "List2"})
    w->findChild<quillory::ListBox*>(QLatin1String(list))->clear();
  QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("cmdSave")), Qt::LeftButton);
  QCOMPARE(Drafts(state.path()), QStringList());
  QCOMPARE(w->windowHandle()->title(), QStringLiteral("castle.txt - QRY -- Quillory"));
}

void DraftTest::crashOrEndOfSessionLeavesADraft_data() {
#ifdef _WIN32
  QSKIP("the signals of a POSIX session");
#else
  QTest::addColumn<int>("signal");
  QTest::addColumn<int>("waitMs");
  QTest::newRow("SIGKILL two seconds after the change") << int(SIGKILL) << 2000;
  QTest::newRow("SIGTERM at once") << int(SIGTERM) << 0;
  QTest::newRow("SIGHUP at once") << int(SIGHUP) << 0;
#endif
}

void DraftTest::crashOrEndOfSessionLeavesADraft() {
#ifndef _WIN32
  QFETCH(int, signal);
  QFETCH(int, waitMs);
  QTemporaryDir state;
  QProcess child;
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--edit-and-wait"), state.path()});
  QVERIFY(child.waitForStarted());
  QByteArray said;
  QTRY_VERIFY_WITH_TIMEOUT((said += child.readAllStandardOutput()).contains("typed") ||
                               child.state() == QProcess::NotRunning,
                           20000);
  QVERIFY2(child.state() == QProcess::Running, child.readAllStandardError().constData());
  QTest::qWait(waitMs);
  ::kill(static_cast<pid_t>(child.processId()), signal);
  QVERIFY(child.waitForFinished(10000));
  // A signal that ends a session lets the program quit as Exit does.
  if (signal != SIGKILL) {
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
  }
  QCOMPARE(Drafts(state.path()).size(), 1);
  const std::unique_ptr<quillory::frmMain> w = Restarted(state.path());
  MapInfo typed;
  typed.Title = u"Typed before the end";
  QCOMPARE(w->Snapshot(), typed);
#endif
}

void DraftTest::programTakesADraftOnlyWhenStartedWithoutAFile_data() {
  QTest::addColumn<bool>("withFile");
  QTest::newRow("without a file") << false;
  QTest::newRow("with a file") << true;
}

void DraftTest::programTakesADraftOnlyWhenStartedWithoutAFile() {
  QFETCH(bool, withFile);
#if !defined(Q_OS_UNIX) || defined(Q_OS_MACOS)
  QSKIP("the program is pointed at a state folder of the test's own through XDG_STATE_HOME");
#endif
  QTemporaryDir state;
  const QString drafts = state.filePath(QStringLiteral("quillory/drafts"));
  {
    quillory::FormDraft draft(drafts);
    QVERIFY(!draft.Write(FullForm(u"Left last time"), {}));
  }
  const QStringList before = Drafts(drafts);
  QCOMPARE(before.size(), 1);
  const QString lock = QDir(drafts).filePath(before.front().chopped(4) + QStringLiteral(".lock"));
  const QString other = state.filePath(QStringLiteral("other.txt"));
  WriteFile(other, Compiled(FullForm(u"Other")));

  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
  program.setProcessEnvironment(env);
  program.start(QStringLiteral(QUILLORY_PROGRAM), withFile ? QStringList{other} : QStringList{});
  QVERIFY(program.waitForStarted());
  if (withFile) {
    QTest::qWait(1000);
    QVERIFY(!QFile::exists(lock));
  } else {
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lock), 10000);
  }
  program.terminate();
  QVERIFY(program.waitForFinished(10000));
  QCOMPARE(program.exitCode(), 0);
  // The draft stays, as it was: nothing was typed.
  QCOMPARE(Drafts(drafts), before);
  QVERIFY(!QFile::exists(lock));
}

void DraftTest::newAndOpenKeepTheFormBeforeAsADraft_data() {
  QTest::addColumn<bool>("open");
  QTest::newRow("New") << false;
  QTest::newRow("Open") << true;
}

void DraftTest::newAndOpenKeepTheFormBeforeAsADraft() {
  QFETCH(bool, open);
  QTemporaryDir state;
  QTemporaryDir files;
  const QString other = files.filePath(QStringLiteral("other.txt"));
  WriteFile(other, Compiled(FullForm(u"Other map")));
  DraftWindow win(state.path());
  win.w.Fill(FullForm(u"Never compiled"));
  if (open)
    win.w.OpenMapTextFile(other);
  else
    win.Click("Command2");
  QVERIFY2(win.Hint().contains(QLatin1String("is kept as a draft")), qPrintable(win.Hint()));
  QCOMPARE(win.w.Snapshot().Title, open ? u"Other map" : u"");

  // The window let go of it: a start now brings it back, while this window goes on.
  const std::unique_ptr<quillory::frmMain> later = Restarted(state.path());
  QCOMPARE(later->Snapshot(), FullForm(u"Never compiled"));
  QCOMPARE(later->LastFileName(), QString());
}

void DraftTest::twoWindowsKeepADraftEach() {
  QTemporaryDir state;
  auto first = std::make_unique<DraftWindow>(state.path());
  auto second = std::make_unique<DraftWindow>(state.path());
  first->Type("txtMisc_0", QStringLiteral("First window"));
  second->Type("txtMisc_0", QStringLiteral("Second window"));
  QTRY_COMPARE(Drafts(state.path()).size(), 2);
  // A draft a running window holds is not taken by another start, however long it has held it.
  // On Windows the holder keeps its lock file open without sharing it, so nothing can age it.
#if !defined(_WIN32)
  const QDateTime hourAgo = QDateTime::currentDateTime().addSecs(-3600);
  for (const QString& lock : QDir(state.path()).entryList({QStringLiteral("*.lock")})) {
    QFile file(state.filePath(lock));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(hourAgo, QFileDevice::FileModificationTime));
  }
#endif
  {
    const std::unique_ptr<quillory::frmMain> meanwhile = Restarted(state.path());
    QCOMPARE(meanwhile->Snapshot(), MapInfo{});
  }
  first.reset();
  second.reset();
  QStringList titles;
  const std::unique_ptr<quillory::frmMain> a = Restarted(state.path());
  const std::unique_ptr<quillory::frmMain> b = Restarted(state.path());
  const std::unique_ptr<quillory::frmMain> c = Restarted(state.path());
  for (const auto* w : {a.get(), b.get(), c.get()})
    titles << QString::fromStdU16String(w->Snapshot().Title);
  titles.sort();
  QCOMPARE(titles, QStringList({QString(), QStringLiteral("First window"),
                                QStringLiteral("Second window")}));
}

void DraftTest::formThatCannotBeKeptIsReplacedOnlyWhenTheUserSays_data() {
  QTest::addColumn<bool>("replace");
  QTest::newRow("No keeps the form") << false;
  QTest::newRow("Yes replaces it") << true;
}

void DraftTest::formThatCannotBeKeptIsReplacedOnlyWhenTheUserSays() {
  QFETCH(bool, replace);
  QTemporaryDir state;
  // A file where the drafts folder would be.
  const QString blocked = state.filePath(QStringLiteral("drafts"));
  WriteFile(blocked, "not a folder");
  DraftWindow win(blocked);
  win.Type("txtMisc_0", QStringLiteral("Unkept"));
  QTRY_VERIFY(win.Hint().contains(QDir::toNativeSeparators(blocked)));
  MessageSeen question;
  AnswerMessageBox(replace ? QMessageBox::Yes : QMessageBox::No, &question);
  win.Click("Command2");
  QCOMPARE(question.count, 1);
  QVERIFY2(question.text.contains(QLatin1String("could not be kept")), qPrintable(question.text));
  QCOMPARE(question.defaultButton, QMessageBox::No);
  QCOMPARE(win.w.Snapshot().Title, replace ? u"" : u"Unkept");
}

void DraftTest::draftsLiveInTheStateFolder() {
#if !defined(Q_OS_UNIX) || defined(Q_OS_MACOS)
  QSKIP("the XDG state folder is where Linux desktops keep state");
#endif
  const QByteArray old = qgetenv("XDG_STATE_HOME");
  qputenv("XDG_STATE_HOME", "/somewhere/state");
  QCOMPARE(quillory::FormDraft::DefaultFolder(),
           QStringLiteral("/somewhere/state/quillory/drafts"));
  // A relative path is not a state folder: the default one is taken.
  qputenv("XDG_STATE_HOME", "relative/state");
  QCOMPARE(quillory::FormDraft::DefaultFolder(),
           QDir::homePath() + QStringLiteral("/.local/state/quillory/drafts"));
  qputenv("XDG_STATE_HOME", old);
}

void DraftTest::unreadableDraftIsMovedAsideAndReported_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::newRow("holds NUL bytes") << QByteArray("====\0\0\0 not text", 17);
  QTest::newRow("not laid out as a draft") << QByteArray("Title : typed by hand\r\n");
}

void DraftTest::unreadableDraftIsMovedAsideAndReported() {
  QFETCH(QByteArray, bytes);
  QTemporaryDir state;
  const QString draft = state.filePath(QStringLiteral("draft-20260101-120000-000-1.txt"));
  WriteFile(draft, bytes);
  MessageSeen report;
  AnswerMessageBox(QMessageBox::Ok, &report);
  const std::unique_ptr<quillory::frmMain> w = Restarted(state.path());
  QTRY_COMPARE(report.count, 1);
  const QString aside = state.filePath(QStringLiteral("unreadable/") + QFileInfo(draft).fileName());
  QVERIFY2(report.text.contains(QDir::toNativeSeparators(draft)) &&
               report.text.contains(QDir::toNativeSeparators(aside)),
           qPrintable(report.text));
  QCOMPARE(Contents(aside), bytes);
  QVERIFY(!QFile::exists(draft));
  QCOMPARE(w->Snapshot(), MapInfo{});
}

void DraftTest::titleAndHintFollowEveryCommand() {
  QTemporaryDir files;
  const QString castle = files.filePath(QStringLiteral("castle.txt"));
  const QString other = files.filePath(QStringLiteral("other.txt"));
  const QString readme = files.filePath(QStringLiteral("readme.txt"));
  WriteFile(other, Compiled(FullForm(u"Other")));
  WriteFile(readme, "Title : By hand\n");
  QTemporaryDir state;
  DraftWindow win(state.path());
  const auto title = [&win] { return win.Title(); };
  QCOMPARE(title(), QStringLiteral("QRY -- Quillory"));
  win.Type("txtMisc_0", QStringLiteral("Castle"));
  QCOMPARE(title(), QStringLiteral("QRY -- Quillory"));

  win.CompileAs(castle);
  QCOMPARE(title(), QStringLiteral("castle.txt - QRY -- Quillory"));
  QCOMPARE(win.w.windowFilePath(), castle);
  const QRegularExpression wrote(
      QStringLiteral("^Wrote castle\\.txt, (\\d{1,3}(,\\d{3})*) bytes, "
                     "\\d\\d:\\d\\d$"));
  const QRegularExpressionMatch match = wrote.match(win.Hint());
  QVERIFY2(match.hasMatch(), qPrintable(win.Hint()));
  QCOMPARE(match.captured(1).remove(QLatin1Char(',')).toLongLong(), QFileInfo(castle).size());

  win.Type("txtMisc_0", QStringLiteral("!"));
  QCOMPARE(title(), QStringLiteral("castle.txt* - QRY -- Quillory"));
  QCOMPARE(win.Hint(), QString());
  // Taken back: the form is the file's again, and the mark goes once the draft's timer has run.
  QTest::keyClick(win.Get<QLineEdit>("txtMisc_0"), Qt::Key_Backspace);
  QTRY_COMPARE(title(), QStringLiteral("castle.txt - QRY -- Quillory"));
  QCOMPARE(Drafts(state.path()), QStringList());

  // An entry added to a list is a change too.
  win.w.AppendEntry(win.Get<quillory::ListBox>("List3"), QStringLiteral("Tower"));
  QCOMPARE(title(), QStringLiteral("castle.txt* - QRY -- Quillory"));
  win.Type("txtMisc_0", QStringLiteral(" II"));
  win.Click("cmdSave");
  QCOMPARE(title(), QStringLiteral("castle.txt - QRY -- Quillory"));
  win.Click("Command2");
  QCOMPARE(title(), QStringLiteral("castle.txt* - QRY -- Quillory"));
  AnswerMessageBox(QMessageBox::Yes);
  win.Click("cmdSave");
  QCOMPARE(title(), QStringLiteral("castle.txt - QRY -- Quillory"));

  // After New, Save As suggests the new map's own name, beside the last file.
  win.Click("Command2");
  win.Type("txtMisc_1", QStringLiteral("tower.bsp"));
  QCOMPARE(win.SaveAsStart().name, QStringLiteral("tower.txt"));

  win.w.OpenMapTextFile(other);
  QCOMPARE(title(), QStringLiteral("other.txt - QRY -- Quillory"));
  win.w.OpenMapTextFile(readme);
  QCOMPARE(title(), QStringLiteral("QRY -- Quillory"));
  QCOMPARE(win.w.windowFilePath(), QString());
}

// Compile As writes the description as it stands at the click, its breaks typed with Enter and
// with Shift+Enter alike, and the lists' entries; the form is then the file's until it really
// changes.
void DraftTest::compiledDescriptionIsTheFilesUntilItChanges() {
  QTemporaryDir files;
  const QString castle = files.filePath(QStringLiteral("castle.txt"));
  QTemporaryDir state;
  DraftWindow win(state.path());
  auto* description = win.Get<QPlainTextEdit>("txtDesc");
  win.Type("txtDesc", QStringLiteral("A keep"));
  QTest::keyClick(description, Qt::Key_Return);
  QTest::keyClicks(description, QStringLiteral("two towers"));
  QTest::keyClick(description, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(description, QStringLiteral("and a gate"));
  win.w.AppendEntry(win.Get<quillory::ListBox>("List1"), QStringLiteral("Sam"));
  win.w.AppendEntry(win.Get<quillory::ListBox>("List3"), QStringLiteral("Tower \u00e9"));
  win.CompileAs(castle);
  // Typed right before the click.
  QTest::keyClicks(description, QStringLiteral("!"));
  win.Click("cmdSave");

  const QByteArray file = Contents(castle);
  QCOMPARE(file, Compiled(win.w.Snapshot()));
  QVERIFY2(file.contains("Description                  : A keep\r\n"
                         "                             : two towers\r\n"
                         "                             : and a gate!\r\n"),
           file.constData());
  QCOMPARE(win.Title(), QStringLiteral("castle.txt - QRY -- Quillory"));

  // Taken back, an edit leaves the form the file's.
  QTest::keyClicks(description, QStringLiteral("?"));
  QCOMPARE(win.Title(), QStringLiteral("castle.txt* - QRY -- Quillory"));
  QTest::keyClick(description, Qt::Key_Backspace);
  QTRY_COMPARE(win.Title(), QStringLiteral("castle.txt - QRY -- Quillory"));
  QCOMPARE(Drafts(state.path()), QStringList());

  // So does an entry added and taken out again.
  auto* bugs = win.Get<quillory::ListBox>("List2");
  win.w.AppendEntry(bugs, QStringLiteral("Lift"));
  QCOMPARE(win.Title(), QStringLiteral("castle.txt* - QRY -- Quillory"));
  bugs->item(0)->setSelected(true);
  win.w.RemoveSelectedEntries(bugs);
  QTRY_COMPARE(win.Title(), QStringLiteral("castle.txt - QRY -- Quillory"));
  QCOMPARE(Drafts(state.path()), QStringList());

  // One more break at the end is a description the file does not have, and one more entry a list.
  QTest::keyClick(description, Qt::Key_Return, Qt::ShiftModifier);
  QTRY_COMPARE(Drafts(state.path()).size(), 1);
  QCOMPARE(win.Title(), QStringLiteral("castle.txt* - QRY -- Quillory"));
  QTest::keyClick(description, Qt::Key_Backspace);
  QTRY_COMPARE(Drafts(state.path()), QStringList());
  win.w.AppendEntry(bugs, QStringLiteral("Lift"));
  QTRY_COMPARE(Drafts(state.path()).size(), 1);
  QCOMPARE(win.Title(), QStringLiteral("castle.txt* - QRY -- Quillory"));
}

int main(int argc, char** argv) {
  if (argc == 3 && qstrcmp(argv[1], "--edit-and-wait") == 0) return EditAndWait(argc, argv);
  QApplication app(argc, argv);
  app.setAttribute(Qt::AA_Use96Dpi, true);
  DraftTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_draft.moc"
