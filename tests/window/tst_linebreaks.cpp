// Line breaks pasted or dropped into a one-line field: each break becomes one space, in a line
// edit, a choice box and the Add dialog alike, so the compiled file keeps its layout.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest>

#include "ListBox.h"
#include "ShownWindow.h"
#include "TabControl.h"

namespace {

struct Field {
  const char* name;  // a control, or "Add" for the credits' Add dialog
  int tab;
  const char* label;  // how its line of the file starts
};

constexpr Field kFields[] = {
    {"txtMisc_0", 0, "Title                        : "},
    {"txtMax", 1, "Suggested max players   : "},
    {"txtConst_1", 1, "Editor(s) used          : "},
    {"cboSPlayer", 1, "Single Player           : "},
    {"cboMod", 1, "<MOD> Intended for           : "},
    {"Add", 0, "Credits                      : "},
};

// Pastes `text` from the real clipboard with Ctrl+V into `field`, between an A typed before and a
// Z typed after, so a cursor left in the wrong place shows too.
void PasteBetween(QLineEdit* field, const QString& text) {
  field->setFocus();
  QTest::keyClicks(field, QStringLiteral("A"));
  QGuiApplication::clipboard()->setText(text);
  QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClicks(field, QStringLiteral("Z"));
}

// Compiles the window's form into `path` through Compile As and returns the file's bytes.
QByteArray CompiledFile(ShownWindow& win, const QString& path) {
  win.CompileAs(path);
  return Contents(path);
}

// The lines of a map text file, which must all end in CR LF with no other CR or LF in them.
QList<QByteArray> Lines(const QByteArray& file) {
  if (file.count('\r') != file.count("\r\n") || file.count('\n') != file.count("\r\n")) return {};
  QList<QByteArray> lines = file.split('\n');
  for (QByteArray& line : lines) line.chop(1);
  return lines;
}

}  // namespace

class LineBreaksTest : public QObject {
  Q_OBJECT

 private slots:
  void pastedBreaksBecomeSpaces_data();
  void pastedBreaksBecomeSpaces();
  void droppedBreaksBecomeSpaces();
};

void LineBreaksTest::pastedBreaksBecomeSpaces_data() {
  QTest::addColumn<int>("field");
  QTest::addColumn<QString>("pasted");
  QTest::addColumn<QByteArray>("line");
  const struct {
    const char* name;
    const char* pasted;
    const char* shown;
  } texts[] = {
      {"CR LF", "Castle\r\nKeep", "Castle Keep"},
      {"LF", "Castle\nKeep", "Castle Keep"},
      {"CR", "Castle\rKeep", "Castle Keep"},
      {"breaks in a row", "a\r\n\r\nb\n\rc\r\r\nd", "a  b  c  d"},
      {"breaks at the ends", "\r\nmid\n", " mid "},
      {"no break", "Plain\ttext  here", "Plain\ttext  here"},
  };
  for (int f = 0; f < int(std::size(kFields)); ++f)
    for (const auto& t : texts)
      QTest::addRow("%s, %s", kFields[f].name, t.name)
          << f << QString::fromLatin1(t.pasted)
          << QByteArray(kFields[f].label) + 'A' + t.shown + 'Z';
}

void LineBreaksTest::pastedBreaksBecomeSpaces() {
  QFETCH(int, field);
  QFETCH(QString, pasted);
  QFETCH(QByteArray, line);
  const Field& f = kFields[field];
  const bool add = QLatin1String(f.name) == QLatin1String("Add");
  QTemporaryDir dir;
  ShownWindow win;
  // The file with a one-line value there: a credit adds its line, the other fields fill theirs.
  auto* credits = win.Get<quillory::ListBox>("List1");
  if (add) win.w.AppendEntry(credits, QStringLiteral("x"));
  const int oneLineValueLines = int(Lines(CompiledFile(win, dir.filePath("one.txt"))).size());
  credits->clear();

  win.Get<quillory::TabControl>("SSTab1")->setCurrentIndex(f.tab);
  if (add) {
    WhenModalShows<QInputDialog>([&](QInputDialog* dialog) {
      auto* answer = dialog->findChild<QLineEdit*>();
      PasteBetween(answer, pasted);
      QTest::keyClick(answer, Qt::Key_Return);
    });
    win.Click("Command5");
  } else {
    QWidget* control = win.Get<QWidget>(f.name);
    auto* box = qobject_cast<QComboBox*>(control);
    PasteBetween(box ? box->lineEdit() : qobject_cast<QLineEdit*>(control), pasted);
  }

  const QList<QByteArray> lines = Lines(CompiledFile(win, dir.filePath("pasted.txt")));
  QVERIFY2(lines.contains(line), qPrintable(QString::fromLatin1(lines.join('\n'))));
  QCOMPARE(lines.size(), oneLineValueLines);
}

void LineBreaksTest::droppedBreaksBecomeSpaces() {
  ShownWindow win;
  auto* field = win.Get<QLineEdit>("txtMisc_2");
  QMimeData text;
  text.setText(QStringLiteral("Jane\r\nDoe\nand\rfriends"));
  const QPoint at = field->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(field, &enter);
  QDropEvent drop(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(field, &drop);
  QCOMPARE(field->text(), QStringLiteral("Jane Doe and friends"));
}

QTEST_MAIN(LineBreaksTest)
#include "tst_linebreaks.moc"
