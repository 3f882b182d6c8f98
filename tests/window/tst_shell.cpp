// Opening files and links with the desktop's program, seen through a stand-in opener.
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QWidget>
#include <QtTest>
#include <optional>

#include "ShellExecuteStuff.h"
#include "WindowTestSupport.h"

// Hands targets to OpenWithShell and checks what reaches the desktop's opener and what the user is
// told. A StandInOpener takes the real opener's place and records the arguments and working folder
// of each call, so it has to exist before OpenWithShell runs. One test covers targets that open,
// which must arrive whole and without a message. The other covers an opener that fails or is not
// there, which must give exactly one message box. The rows differ by platform because Windows
// needs files that exist.
class ShellTest : public QObject {
  Q_OBJECT

 private slots:
  void opensTargetAsOneArgument_data();
  void opensTargetAsOneArgument();
  void nothingOpenedGivesOneMessage_data();
  void nothingOpenedGivesOneMessage();
};

namespace {

// The message boxes on screen now.
QList<QMessageBox*> MessageBoxes() {
  QList<QMessageBox*> boxes;
  // A box that was closed but not yet deleted is still among the top-level widgets, so only
  // visible ones count.
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) boxes << box;
  return boxes;
}

}  // namespace

#if defined(_WIN32)
// The shell opens only files that are there: each row's file is made in a folder of its own.
QString Made(const QString& name) {
  // Static, so the files outlive this call and are still there when the test rows run. The folder
  // is made under the current one because a relative path cannot lead to another Windows drive.
  static QTemporaryDir folder(QDir::current().filePath(QStringLiteral("shell-XXXXXX")));
  const QString path = folder.filePath(name);
  WriteFile(path, "Title : Castle\r\n");
  return path;
}
#endif

void ShellTest::opensTargetAsOneArgument_data() {
  QTest::addColumn<QString>("target");
  QTest::addColumn<QString>("argument");
  const QDir here = QDir::current();
#if defined(_WIN32)
  QTest::newRow("web address") << "https://quillory.example.org/?a=1&b=2"
                               << "https://quillory.example.org/?a=1&b=2";
  QTest::newRow("mail link") << "mailto:author@quillory.example.org"
                             << "mailto:author@quillory.example.org";
  const QString spaced = Made(QStringLiteral("a map.txt"));
  QTest::newRow("absolute path") << spaced << spaced;
  const QString named = Made(QString::fromUtf16(u"\u0141\u00f3d\u017a \u5730\u56fe.txt"));
  QTest::newRow("name of no code page") << named << named;
  const QString relative = Made(QStringLiteral("castle.txt"));
  QTest::newRow("relative path") << here.relativeFilePath(relative) << relative;
  const QString option = Made(QStringLiteral("-n.txt"));
  QTest::newRow("looks like an option") << here.relativeFilePath(option) << option;
  const QString command = Made(QStringLiteral("x& echo injected.txt"));
  QTest::newRow("looks like a command") << here.relativeFilePath(command) << command;
#else
  // A shell would treat "&" as the end of a command, so the address must come through unchanged.
  QTest::newRow("web address") << "https://quillory.example.org/?a=1&b=2"
                               << "https://quillory.example.org/?a=1&b=2";
  QTest::newRow("mail link") << "mailto:author@quillory.example.org"
                             << "mailto:author@quillory.example.org";
  QTest::newRow("absolute path") << "/tmp/a map.txt"
                                 << "/tmp/a map.txt";
  QTest::newRow("relative path") << "maps/castle.txt" << here.absoluteFilePath("maps/castle.txt");
  // Made absolute, the path begins with a slash and the opener cannot take it for an option.
  QTest::newRow("looks like an option") << "-n.txt" << here.absoluteFilePath("-n.txt");
  // If a shell ever ran this text, it would create a file called "injected" in the working folder.
  // The test looks for that file after the call.
  QTest::newRow("looks like a command")
      << "x; touch injected" << here.absoluteFilePath("x; touch injected");
#endif
}

void ShellTest::opensTargetAsOneArgument() {
  QFETCH(QString, target);
  QFETCH(QString, argument);
  StandInOpener opener;

  quillory::OpenWithShell(target);

  // The opener is a separate process, so its record of the call may appear only after
  // OpenWithShell has returned.
  QTRY_COMPARE(opener.Calls().size(), 1);
  const auto call = opener.Calls().front();
  // A list of exactly one argument: "/tmp/a map.txt" split at its space would give two and fail.
  QCOMPARE(call.args, QStringList{argument});
  // Symbolic links are resolved because a process can report its working folder by its real path.
  QCOMPARE(call.folder, QDir(quillory::ProgramFolder()).canonicalPath());
  QVERIFY(!QFile::exists(QDir(quillory::ProgramFolder()).filePath("injected")));
  // It opened, so nothing is said.
  QTest::qWait(300);
  QVERIFY(MessageBoxes().isEmpty());
}

void ShellTest::nothingOpenedGivesOneMessage_data() {
  QTest::addColumn<QString>("target");
  QTest::addColumn<int>("status");  // the opener's exit status; -1: there is no opener
#if defined(_WIN32)
  // Windows names hold no '<': markup that a rich text label would show differently instead.
  QTest::newRow("no program for the file")
      << QDir::toNativeSeparators(Made(QStringLiteral("&lt;b&gt;castle.txt"))) << 3;
  QTest::newRow("the opener failed on a web address") << "https://quillory.example.org/" << 4;
  QTest::newRow("no opener for a mail link") << "mailto:author@quillory.example.org" << -1;
  QTest::newRow("no opener for a file") << QDir::toNativeSeparators(Made("castle.txt")) << -1;
#else
  // The markup in the name must be shown letter by letter; read as rich text, it would vanish and
  // leave "castle" in bold.
  QTest::newRow("no program for the file") << "/tmp/<b>castle</b>.txt" << 3;
  QTest::newRow("the opener failed on a web address") << "https://quillory.example.org/" << 4;
  QTest::newRow("no opener for a mail link") << "mailto:author@quillory.example.org" << -1;
  QTest::newRow("no opener for a file") << "/tmp/castle.txt" << -1;
#endif
}

void ShellTest::nothingOpenedGivesOneMessage() {
  QFETCH(QString, target);
  QFETCH(int, status);
  std::optional<StandInOpener> opener;
  QTemporaryDir emptyBin;
  const QByteArray path = qgetenv("PATH");
#if defined(_WIN32)
  // The shell finds the program registered for the target, not one on PATH: a missing program
  // stands for both.
  opener.emplace(status == 0 ? 1 : status);
  if (false)
#else
  if (status < 0)
#endif
    qputenv("PATH", QFile::encodeName(emptyBin.path()));
  else
    opener.emplace(status);
  QWidget owner;
  owner.setWindowTitle(QStringLiteral("Quillory"));
  owner.show();

  quillory::OpenWithShell(target, &owner);

  QTRY_COMPARE(MessageBoxes().size(), 1);
  // Allows time for a second box. The boxes are then counted afresh, since the wait above stops as
  // soon as there is one.
  QTest::qWait(300);
  const QList<QMessageBox*> boxes = MessageBoxes();
  // Put back before the checks that follow, because a failing one leaves the function at once and
  // later rows need the real PATH.
  qputenv("PATH", path);
  QCOMPARE(boxes.size(), 1);
  QMessageBox* box = boxes.front();
  QVERIFY2(box->text().contains(QLatin1Char('"') + target + QLatin1Char('"')),
           qPrintable(box->text()));
  QCOMPARE(box->textFormat(), Qt::PlainText);
  // The box must belong to the window passed in, so that it stays on top of that window.
  QCOMPARE(box->parentWidget(), &owner);
  box->close();
}

QTEST_MAIN(ShellTest)
#include "tst_shell.moc"
