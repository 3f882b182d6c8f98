// The window under a file-size limit and with too little memory, each in a child process of its
// own so that the limit ends with it: the program stays alive, says what went wrong and keeps
// every field as it was.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

#include "MapTextFile.h"
#include "Sanitizers.h"
#include "ShownWindow.h"

namespace {

constexpr char kChildVariable[] = "QUILLORY_LIMITS_CHILD";

bool InChild() { return qEnvironmentVariableIsSet(kChildVariable); }

// Runs this test program again with only `function`, which then runs as the child.
void RunChild(const char* function) {
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QLatin1String(kChildVariable), QStringLiteral("1"));
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {QLatin1String(function)});
  QVERIFY(child.waitForFinished(90000));
  const QByteArray output = child.readAll();
  QVERIFY2(child.exitStatus() == QProcess::NormalExit, output.constData());
  QVERIFY2(child.exitCode() == 0, output.constData());
  if (const qsizetype skip = output.indexOf("SKIP   : "); skip >= 0)
    QSKIP(output.mid(skip).constData());
}

// The address space this process holds now.
rlim_t AddressSpace() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  return statm.readAll().split(' ').front().toULongLong() *
         static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

bool SetLimit(int resource, rlim_t soft) {
  rlimit limit{};
  getrlimit(resource, &limit);
  limit.rlim_cur = soft;
  return setrlimit(resource, &limit) == 0;
}

// A window whose Compile writes to `path`, with a long description typed.
struct FilledWindow : ShownWindow {
  explicit FilledWindow(const QString& path, qsizetype descriptionSize) {
    CompileAs(path);
    Type("txtMisc_0", QStringLiteral("Castle"));
    QString description(descriptionSize, QLatin1Char('d'));
    for (qsizetype i = 70; i < descriptionSize; i += 71) description[i] = QLatin1Char('\n');
    Get<QPlainTextEdit>("txtDesc")->setPlainText(description);
  }
};

// Clicks Compile and gives the text of the message it shows.
QString CompileAndReadMessage(ShownWindow& win) {
  MessageSeen message;
  AnswerMessageBox(QMessageBox::Ok, &message);
  win.Click("cmdSave");
  return message.text;
}

}  // namespace

class LimitsTest : public QObject {
  Q_OBJECT

 private slots:
  void fileSizeLimitIsReported() {
    if (!InChild()) RunChild("fileSizeLimitIsReportedChild");
  }
  void lowMemoryIsReported() {
    if (!InChild()) RunChild("lowMemoryIsReportedChild");
  }

  // The children.
  void init() {
    if (InChild()) return;
    const QString function = QString::fromLatin1(QTest::currentTestFunction());
    if (function.endsWith(QLatin1String("Child"))) QSKIP("runs only as a child");
  }
  void fileSizeLimitIsReportedChild();
  void lowMemoryIsReportedChild();

 private:
  QTemporaryDir dir_;
};

void LimitsTest::fileSizeLimitIsReportedChild() {
  const QString path = dir_.filePath(QStringLiteral("limited.txt"));
  FilledWindow win(path, 64 * 1024);
  const QByteArray old = Contents(path);
  const quillory::MapInfo before = win.w.Snapshot();
  // As the program's main does; without it the limit's signal would end the process.
  std::signal(SIGXFSZ, SIG_IGN);
  QVERIFY(SetLimit(RLIMIT_FSIZE, 16 * 1024));

  const QString message = CompileAndReadMessage(win);

  QVERIFY(SetLimit(RLIMIT_FSIZE, RLIM_INFINITY));
  QCOMPARE(message, QStringLiteral("Could not write \"%1\": File too large").arg(path));
  QCOMPARE(Contents(path), old);
  QVERIFY(win.w.Snapshot() == before);
}

void LimitsTest::lowMemoryIsReportedChild() {
#ifdef QUILLORY_TEST_ASAN
  QSKIP("AddressSanitizer cannot run under a cap on the address space");
#endif
  const QString path = dir_.filePath(QStringLiteral("low-memory.txt"));
  constexpr qsizetype kDescription = qsizetype{50} << 20;
  FilledWindow win(path, kDescription);
  const QByteArray old = Contents(path);
  const QString title = win.Get<QLineEdit>("txtMisc_0")->text();
  const std::size_t descriptionSize = win.w.Snapshot().Description.size();
  // Room for a little more than the window holds, not for a copy of its description.
  const rlim_t cap = AddressSpace() + (rlim_t{48} << 20);
  QVERIFY(SetLimit(RLIMIT_AS, cap));

  const QString message = CompileAndReadMessage(win);

  QVERIFY(SetLimit(RLIMIT_AS, RLIM_INFINITY));
  QCOMPARE(message, quillory::NotEnoughMemoryMessage());
  QCOMPARE(Contents(path), old);
  const quillory::MapInfo after = win.w.Snapshot();
  QCOMPARE(after.Description.size(), descriptionSize);
  QVERIFY(after.Description.starts_with(u"dddd"));
  QCOMPARE(QString::fromStdU16String(after.Title), title);
}

QTEST_MAIN(LimitsTest)
#include "tst_limits.moc"
