// Opening files and links with the desktop's program, seen through a stand-in opener.
#include <QCoreApplication>
#include <QDir>
#include <QtTest>

#include "ShellExecuteStuff.h"
#include "WindowTestSupport.h"

class ShellTest : public QObject {
  Q_OBJECT

 private slots:
  void opensTargetAsOneArgument_data();
  void opensTargetAsOneArgument();
};

void ShellTest::opensTargetAsOneArgument_data() {
  QTest::addColumn<QString>("target");
  QTest::addColumn<QString>("argument");
  const QDir here = QDir::current();
  QTest::newRow("web address") << "https://quillory.example.org/?a=1&b=2"
                               << "https://quillory.example.org/?a=1&b=2";
  QTest::newRow("mail link") << "mailto:author@quillory.example.org"
                             << "mailto:author@quillory.example.org";
  QTest::newRow("absolute path") << "/tmp/a map.txt"
                                 << "/tmp/a map.txt";
  QTest::newRow("relative path") << "maps/castle.txt" << here.absoluteFilePath("maps/castle.txt");
  QTest::newRow("looks like an option") << "-n.txt" << here.absoluteFilePath("-n.txt");
  QTest::newRow("looks like a command")
      << "x; touch injected" << here.absoluteFilePath("x; touch injected");
}

void ShellTest::opensTargetAsOneArgument() {
  QFETCH(QString, target);
  QFETCH(QString, argument);
  StandInOpener opener;

  quillory::OpenWithShell(target);

  QTRY_COMPARE(opener.Calls().size(), 1);
  const auto call = opener.Calls().front();
  QCOMPARE(call.args, QStringList{argument});
  QCOMPARE(call.folder, QDir(quillory::ProgramFolder()).canonicalPath());
  QVERIFY(!QFile::exists(QDir(quillory::ProgramFolder()).filePath("injected")));
}

QTEST_GUILESS_MAIN(ShellTest)
#include "tst_shell.moc"
