// The preview on the real window: it shows the bytes Compile writes, follows every change, takes a
// click on a line to the control the line came from, marks and names what the code page cannot
// hold, leads from its hints to their fields, reads out to a screen reader, and keeps its place.
#include <QAccessible>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QToolTip>
#include <QtTest>

#include "AnsiCodePage.h"
#include "AwkwardForms.h"
#include "CommandKeys.h"
#include "FilledForm.h"
#include "ListBox.h"
#include "LocalDate.h"
#include "MapText.h"
#include "MapTextPreview.h"
#include "PreviewText.h"
#include "QuilloryConfig.h"
#include "ShownWindow.h"
#include "TabControl.h"

using quillory::MapTextPreview;
using quillory::PreviewText;

namespace {

// Opens the preview with its key, from the first field.
MapTextPreview* OpenPreview(ShownWindow& win) {
  // The key goes to a field of the main window, so that window is made active first. Failing to
  // become active only warns, as some platforms refuse activation.
  win.w.activateWindow();
  if (!QTest::qWaitForWindowActive(&win.w)) qWarning("the window did not become active");
  QTest::keySequence(win.Get<QWidget>("txtMisc_0"), quillory::CommandKeys::PreviewKey());
  // The preview is looked up as a child of the window, so callers get a pointer the window owns
  // and must not delete it.
  auto* preview = win.w.findChild<MapTextPreview*>();
  // qFatal ends the whole run, which is why callers use the returned pointer without checking it.
  if (!preview || !QTest::qWaitForWindowExposed(preview)) qFatal("the preview did not open");
  return preview;
}

// The preview's text in the code page again, every line ended by CR LF as it is shown.
QByteArray Encoded(const PreviewText& text) {
  QString all;
  // CR LF goes between lines and not after the last one. Bytes ending in CR LF therefore match
  // only if the preview shows an empty last line after them: "a\r\n" has to be the two lines "a"
  // and "".
  for (int line = 0; line < text.LineCount(); ++line) {
    if (line != 0) all += QStringLiteral("\r\n");
    all += text.LineText(line);
  }
  const quillory::AnsiText ansi = quillory::ToAnsiCodePage(all.toStdU16String());
  return QByteArray(ansi.bytes.data(), static_cast<qsizetype>(ansi.bytes.size()));
}

// The first line that starts with `start`, after line `after`.
int LineStartingWith(const PreviewText& text, const QString& start, int after = -1) {
  for (int line = after + 1; line < text.LineCount(); ++line)
    if (text.LineText(line).startsWith(start)) return line;
  qWarning("no line starts with %s", qPrintable(start));
  return -1;
}

void ClickLine(PreviewText& text, int line, int column) {
  // The line is scrolled into view before its rectangle is asked for, because the click below is
  // given in viewport coordinates and would miss a line outside the viewport.
  text.ShowLine(line);
  QTest::mouseClick(text.viewport(), Qt::LeftButton, {}, text.CharacterRect(line, column).center());
}

// The control holding the window's focus: a choice box for its text field.
QWidget* Focused(ShownWindow& win) {
  // The window's own focus widget is asked for, not the application's. It stays known while the
  // preview is the active window, as it is after a click there.
  QWidget* focus = win.w.focusWidget();
  // In an editable choice box the focus may sit on the inner text field, whose parent is the box.
  // The box is returned so that tests can compare it with the control they name.
  if (focus)
    if (auto* box = qobject_cast<QComboBox*>(focus->parentWidget())) return box;
  return focus;
}

}  // namespace

// Each test builds its own window, so the settings directory is the one thing they share. Qt Test
// runs the slots in the order declared and calls a slot once for each row of its _data partner.
class PreviewTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void showsExactlyTheFileCompileWrites_data();
  void showsExactlyTheFileCompileWrites();
  void showsTheFileInUtf8WhenCompileWritesUtf8();
  void followsEveryChange();
  void typingInTheDescriptionKeepsTheBytesExact();
  void clickOnALineFocusesItsControl_data();
  void clickOnALineFocusesItsControl();
  void replacedCharacterIsMarkedAndNamed();
  void hintsLeadToTheirFields();
  void screenReaderReadsTheLines();
  void keepsItsPlaceAndClosingChangesNothing();

 private:
  // The directory lives as long as the test object and is deleted with it, after the last test.
  QTemporaryDir settings_;
};

void PreviewTest::initTestCase() {
  // The preview's place is kept here, not in the home of whoever runs the tests.
  QVERIFY(settings_.isValid());
  // This has to come before a window is made, since QSettings objects that already exist keep the
  // path they were created with.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path());
}

void PreviewTest::showsExactlyTheFileCompileWrites_data() {
  QTest::addColumn<quillory::MapInfo>("form");
  for (const quillory::testsupport::NamedForm& row : quillory::testsupport::AwkwardForms())
    QTest::newRow(row.name) << row.form;
}

// Three things have to agree for each form: the lines on display encoded again, the bytes the
// preview holds, and the file on disk.
void PreviewTest::showsExactlyTheFileCompileWrites() {
  QFETCH(quillory::MapInfo, form);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("map.txt"));
  ShownWindow win;
  win.w.Fill(form);
  MapTextPreview* preview = OpenPreview(win);
  // The warning about characters the code page cannot hold, where one comes: an answerer left
  // waiting would take another test's message box.
  if (!quillory::ToAnsiCodePage(quillory::CompileMapText(win.w.Snapshot(), u"", {}, u""))
           .replaced.empty())
    AnswerMessageBox(QMessageBox::Ok);
  // A message box blocks until it is answered, so the answerer above has to be waiting before the
  // compile starts.
  win.CompileAs(path);
  const QByteArray written = Contents(path);
  QVERIFY(!written.isEmpty());
  // This goes through the lines as shown, so it catches an error in splitting or decoding them.
  // The next comparison takes the held bytes directly and would miss one.
  QCOMPARE(Encoded(*preview->Text()), written);
  QCOMPARE(QByteArray(preview->Text()->Bytes().data(),
                      static_cast<qsizetype>(preview->Text()->Bytes().size())),
           written);
}

// The encoding comes from the file that was opened: a file in UTF-8 has to be previewed and saved
// in UTF-8, with nothing replaced.
void PreviewTest::showsTheFileInUtf8WhenCompileWritesUtf8() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("map.txt"));
  quillory::MapInfo form = quillory::testsupport::FilledForm();
  form.Title = u"\u65e5\u672c Keep";
  form.Description = u"\u2192 first\r\nsecond \U0001F600 line";
  // The file is compiled from a known form here, so the window has a UTF-8 file to open and a path
  // to save back to.
  const std::string utf8 =
      std::string(quillory::CompileUtf8MapText(form, u"01/02/2003", quillory::ProgramVersion,
                                               quillory::HomePageAddress)
                      .bytes);
  WriteFile(path, QByteArray::fromStdString(utf8));
  ShownWindow win;
  win.w.OpenMapTextFile(path);
  QCOMPARE(win.w.Encoding(), quillory::TextEncoding::Utf8);
  MapTextPreview* preview = OpenPreview(win);
  PreviewText& text = *preview->Text();
  const int title = LineStartingWith(text, QStringLiteral("Title"));
  // A value starts at column 31, after a label 29 wide and ": ".
  QCOMPARE(text.LineText(title).mid(31), QStringLiteral("\u65e5\u672c Keep"));
  QCOMPARE(text.ReplacedAt(title, 31), char32_t{0});
  // The title and the description hold characters that could raise the hint about replaced ones.
  // None may appear, as UTF-8 holds them all.
  QVERIFY(preview->Hints().empty());
  // Typed in the description, compiled whole in UTF-8 again.
  win.Type("txtDesc", QStringLiteral("\u0416"));
  const int description = LineStartingWith(text, QStringLiteral("Description"));
  // The form's second description line is one below the labelled one. The check is retried because
  // the preview compiles from the event loop, not at the keystroke.
  QTRY_VERIFY(text.LineText(description + 1).endsWith(QStringLiteral("line\u0416")));
  win.Click("cmdSave");
  const QByteArray written = Contents(path);
  // The file begins with a byte order mark that the preview does not show as text, so it is put in
  // front of the shown lines before they are compared.
  QVERIFY(written.startsWith("\xEF\xBB\xBF"));
  QString all;
  for (int line = 0; line < text.LineCount(); ++line)
    all += (line == 0 ? QString() : QStringLiteral("\r\n")) + text.LineText(line);
  QCOMPARE(QByteArray("\xEF\xBB\xBF") + all.toUtf8(), written);
  // A screen reader counts characters, not bytes, and no byte order mark.
  QAccessibleTextInterface* read = QAccessible::queryAccessibleInterface(&text)->textInterface();
  // The size of a QString counts UTF-16 units, so the emoji in the description adds two here and
  // four to the bytes.
  QCOMPARE(read->characterCount(), static_cast<int>(all.size()));
  QCOMPARE(read->text(0, read->characterCount()), all);
  int start = 0;
  int end = 0;
  QCOMPARE(read->textAtOffset(0, QAccessible::LineBoundary, &start, &end),
           text.LineText(0) + QStringLiteral("\r\n"));
  // The title's two Japanese characters stand at columns 31 and 32, so 33 is the space after them.
  // In bytes that space is at 31 + 6 = 37, so an interface that counted bytes would be off from
  // here on.
  const int offset = static_cast<int>(all.indexOf(QStringLiteral("Title"))) + 33;
  QCOMPARE(read->textAtOffset(offset, QAccessible::LineBoundary, &start, &end),
           text.LineText(title) + QStringLiteral("\r\n"));
  // The start and end just reported are fed back in, to show that they enclose the same line that
  // was returned.
  QCOMPARE(read->text(start, end), text.LineText(title) + QStringLiteral("\r\n"));
  // The emoji is a surrogate pair, so it takes the two offsets from emoji to emoji + 2.
  const int emoji = static_cast<int>(all.indexOf(QStringLiteral("\U0001F600")));
  QCOMPARE(read->text(emoji, emoji + 2), QStringLiteral("\U0001F600"));
}

void PreviewTest::followsEveryChange() {
  ShownWindow win;
  MapTextPreview* preview = OpenPreview(win);
  PreviewText& text = *preview->Text();
  // The number is used until the end of the test, so nothing entered below may add a line above
  // the title.
  const int title = LineStartingWith(text, QStringLiteral("Title"));
  win.Type("txtMisc_0", QStringLiteral("Keep"));
  QTRY_VERIFY(text.LineText(title).endsWith(QLatin1String(": Keep")));
  win.Type("txtDesc", QStringLiteral("one"));
  QTest::keyClick(win.Get<QWidget>("txtDesc"), Qt::Key_Return);
  win.Type("txtDesc", QStringLiteral("two"));
  const int description = LineStartingWith(text, QStringLiteral("Description"));
  QTRY_VERIFY(text.LineText(description).endsWith(QLatin1String(": one")));
  QCOMPARE(text.LineText(description + 1), QStringLiteral("%1: two").arg(QString(29, u' ')));
  // The cursor is at the end of "two", in the file's lines and columns.
  QCOMPARE(text.CursorLine(), description + 1);
  // Columns count from 0: the value starts at 31 and "two" is three long, which gives 34.
  QCOMPARE(text.CursorColumn(), 31 + 3);
  // The label counts from 1 where the cursor counts from 0, so line description + 1 reads as
  // description + 2 and column 34 as 35.
  QCOMPARE(preview->findChild<QLabel*>(QStringLiteral("previewPosition"))->text(),
           QStringLiteral("Line %1, Column %2").arg(description + 2).arg(35));
  win.w.AppendEntry(win.Get<quillory::ListBox>("List2"), QStringLiteral("The lift sticks"));
  // The search returns -1 and warns until the preview has caught up, so warnings in the log at
  // this point do not mean a failure.
  QTRY_VERIFY(LineStartingWith(text, QStringLiteral("Known Bugs")) >= 0);
  QVERIFY(text.LineText(LineStartingWith(text, QStringLiteral("Known Bugs")))
              .endsWith(QLatin1String(": The lift sticks")));
  // New empties the form, and the preview with it.
  win.Click("Command2");
  // An empty title keeps its label and separator, so the line ends in ": " with nothing after it.
  QTRY_VERIFY(text.LineText(title).endsWith(QLatin1String(": ")));
  QCOMPARE(Encoded(text).toStdString(), std::string(text.Bytes()));
}

// Edits the description in many ways and after each one compares the preview with a fresh compile
// of the whole form. The bytes, the replaced places and the hint must all agree, though the
// preview handles these edits without a whole compile.
void PreviewTest::typingInTheDescriptionKeepsTheBytesExact() {
  ShownWindow win;
  quillory::MapInfo form = quillory::testsupport::FilledForm();
  form.Description = u"first line\r\nsecond \u0416 line\r\nthird";
  win.w.Fill(form);
  MapTextPreview* preview = OpenPreview(win);
  auto* box = win.Get<QPlainTextEdit>("txtDesc");
  // Puts the box's cursor at a position within a block, both counted from 0. A new cursor is made
  // each time, so an earlier selection is dropped.
  const auto at = [box](int block, int position) {
    QTextCursor cursor(box->document()->findBlockByNumber(block));
    cursor.setPosition(cursor.position() + position);
    box->setTextCursor(cursor);
  };
  const auto key = [box](Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(box, k, modifiers);
  };
  struct Step {
    const char* name;
    std::function<void()> act;
  };
  const Step steps[] = {
      {"a letter in a line", [&] { at(1, 3), TypeText(box, QStringLiteral("X")); }},
      {"Enter in a line", [&] { key(Qt::Key_Return); }},
      {"Backspace joining two lines", [&] { at(2, 0), key(Qt::Key_Backspace); }},
      {"Enter at the end, a line the file leaves out", [&] { at(2, 5), key(Qt::Key_Return); }},
      {"typing in that line", [&] { TypeText(box, QStringLiteral("tail")); }},
      {"two Enters at the end", [&] { key(Qt::Key_Return), key(Qt::Key_Return); }},
      {"Backspace at the end", [&] { key(Qt::Key_Backspace); }},
      {"characters the code page cannot hold",
       [&] { at(0, 0), TypeText(box, QStringLiteral("\u0416\u2192")); }},
      {"a selection across lines deleted",
       [&] {
         QTextCursor cursor = box->textCursor();
         cursor.setPosition(4);
         cursor.setPosition(box->document()->findBlockByNumber(2).position() + 2,
                            QTextCursor::KeepAnchor);
         box->setTextCursor(cursor);
         key(Qt::Key_Delete);
       }},
      {"a paste of lines",
       [&] { box->textCursor().insertText(QStringLiteral("p1\np2 \u0416\np3")); }},
      {"undone", [&] { box->undo(); }},
      {"edits in three places before the preview compiles",
       [&] {
         // No events are handled between these keys, so the preview meets all the edits in one go
         // and has to keep their positions straight against each other.
         at(2, 1), key(Qt::Key_Return);
         at(0, 0), TypeText(box, QStringLiteral("B"));
         at(3, 0), key(Qt::Key_Backspace), key(Qt::Key_Backspace);
       }},
      {"the whole description replaced", [&] { box->setPlainText(QStringLiteral("new\n\n")); }},
      {"all gone", [&] { box->selectAll(), key(Qt::Key_Delete); }},
      {"typed from nothing", [&] { TypeText(box, QStringLiteral("again")), key(Qt::Key_Return); }},
  };
  // Read after the preview has opened, so that the compile that first filled it is not counted.
  const int compiles = preview->WholeCompiles();
  for (const Step& step : steps) {
    step.act();
    // The preview compiles once the events waiting now are handled: each step on its own.
    QCoreApplication::processEvents();
    // The form is read from the window after the step, so this is what a whole compile would give
    // now. Kept asks for the replaced places too, which are compared below.
    const quillory::AnsiText expected = quillory::CompileAnsiMapText(
        win.w.Snapshot(), quillory::TodayText(), quillory::ProgramVersion,
        quillory::HomePageAddress, quillory::ReplacedPlaces::Kept);
    QVERIFY2(std::string(preview->Text()->Bytes()) == std::string(expected.bytes), step.name);
    // The bytes can be right while the places are stale, for instance when a line is inserted
    // above a replaced character and its place is not moved along.
    QVERIFY2(preview->Text()->Places() == expected.places, step.name);
    // The hint about replaced characters comes last when there is one. The list is checked for
    // being empty first, as back() on an empty list is undefined.
    const bool counted = !preview->Hints().empty() &&
                         preview->Hints().back().kind == quillory::HintKind::CharactersReplaced;
    QVERIFY2(counted == !expected.replaced.empty(), step.name);
    // The hint's text depends on the number of characters replaced, so a count left over from an
    // earlier step fails here.
    if (counted)
      QVERIFY2(preview->Hints().back().text ==
                   quillory::ReplacedCharactersHint(expected.replaced.size()).text,
               step.name);
  }
  // Typing went into the lines it changed; the form was not compiled whole again.
  QCOMPARE(preview->WholeCompiles(), compiles);
  // A line break typed with Shift+Enter is a break within the box's block: the form is compiled
  // whole then, and exactly.
  key(Qt::Key_Return, Qt::ShiftModifier);
  TypeText(box, QStringLiteral("after"));
  // The box already holds the typed text, so the expected bytes can be taken at once; only the
  // preview has to be waited for.
  const quillory::AnsiText expected = quillory::CompileAnsiMapText(
      win.w.Snapshot(), quillory::TodayText(), quillory::ProgramVersion, quillory::HomePageAddress);
  QTRY_COMPARE(std::string(preview->Text()->Bytes()), std::string(expected.bytes));
  QVERIFY(preview->WholeCompiles() > compiles);
}

// Each row names a line by its start, the column to click, and the control, tab and place that
// must result. Entries, lines and positions count from 0.
void PreviewTest::clickOnALineFocusesItsControl_data() {
  QTest::addColumn<QString>("lineStart");
  QTest::addColumn<int>("skip");  // further lines of the same start to pass over first
  QTest::addColumn<int>("column");
  QTest::addColumn<QString>("control");
  QTest::addColumn<int>("tab");
  // Where in the control: the list's current entry, the box's line and column, or the field's
  // cursor position.
  QTest::addColumn<QString>("where");
  // The place in a field is the clicked column less the 31 before the value: 33 gives 2 here, and
  // 40 gives 9 for the web page. A click within the label, as at column 3 for the address, gives
  // 0.
  QTest::newRow("title") << "Title" << 0 << 33 << "txtMisc_0" << 0 << "at 2";
  QTest::newRow("file name") << "Filename" << 0 << 31 << "txtMisc_1" << 0 << "at 0";
  QTest::newRow("author's address") << "Author E-Mail" << 0 << 3 << "txtMisc_3" << 0 << "at 0";
  QTest::newRow("web page") << "Author WWW page" << 0 << 40 << "txtMisc_4" << 0 << "at 9";
  QTest::newRow("intended mod") << "<MOD> Intended for" << 0 << 31 << "cboMod" << 1 << "at 0";
  QTest::newRow("description, first line")
      << "Description" << 0 << 35 << "txtDesc" << 0 << "line 0 at 4";
  // Lines after the first have blanks for a label, so they all start alike. The first match is the
  // description's second line, and skipping one reaches the third.
  QTest::newRow("description, third line")
      << "                             : " << 1 << 31 << "txtDesc" << 0 << "line 2 at 0";
  QTest::newRow("second credit") << "                             : Credit to Alex" << 0 << 40
                                 << "List1" << 0 << "entry 1";
  QTest::newRow("single player") << "Single Player" << 0 << 0 << "cboSPlayer" << 1 << "at 0";
  QTest::newRow("max players") << "Suggested max players" << 0 << 0 << "txtMax" << 1 << "at 0";
  QTest::newRow("compile machine") << "Compile machine" << 0 << 0 << "txtConst_4" << 1 << "at 0";
  QTest::newRow("known bug") << "Known Bugs" << 0 << 30 << "List2" << 1 << "entry 0";
  QTest::newRow("third other map") << "    -- " << 2 << 10 << "List3" << 2 << "entry 2";
  // The notes are written without a label, so the clicked column is the position in the line: 6
  // stays 6.
  QTest::newRow("notes, second line")
      << "Notes second" << 0 << 6 << "txtNotes" << 2 << "line 1 at 6";
  QTest::newRow("legal") << "Legal:" << 0 << 0 << "txtLegal" << 2 << "line 0 at 0";
  // Lines no field wrote leave the form as it was.
  QTest::newRow("date") << "Date" << 0 << 31 << "" << 3 << "";
  // Tab 3 in these rows is the one the test starts from, so it means that the tab did not change.
  QTest::newRow("heading") << "* Play Information *" << 0 << 0 << "" << 3 << "";
  QTest::newRow("footer") << "Generated by" << 0 << 0 << "" << 3 << "";
}

void PreviewTest::clickOnALineFocusesItsControl() {
  QFETCH(QString, lineStart);
  QFETCH(int, skip);
  QFETCH(int, column);
  QFETCH(QString, control);
  QFETCH(int, tab);
  QFETCH(QString, where);
  ShownWindow win;
  win.w.Fill(quillory::testsupport::FilledForm());
  MapTextPreview* preview = OpenPreview(win);
  auto* tabs = win.Get<quillory::TabControl>("SSTab1");
  // No row expects a control on this tab, so reaching the right one proves that the click changed
  // the page.
  tabs->setCurrentIndex(3);
  // Taken after the tab change, which can itself move the focus, so that a later difference can
  // come only from the click.
  QWidget* before = Focused(win);
  PreviewText& text = *preview->Text();
  int line = LineStartingWith(text, lineStart);
  for (int i = 0; i < skip; ++i) line = LineStartingWith(text, lineStart, line);
  QVERIFY(line >= 0);
  ClickLine(text, line, column);
  QCOMPARE(tabs->currentIndex(), tab);
  if (control.isEmpty()) {
    QCOMPARE(Focused(win), before);
    return;
  }
  QWidget* expected = win.Get<QWidget>(qPrintable(control));
  QCOMPARE(Focused(win), expected);
  // A window can remember a focus widget on a page that is not shown, so focus alone does not
  // prove that the user sees the control.
  QVERIFY(expected->isVisible());
  QString found;
  // The place is put into the same words as the row's last column, by the kind of control: a
  // list's current entry, a box's block and position, or the cursor of a field.
  if (auto* list = qobject_cast<QListWidget*>(expected))
    found = QStringLiteral("entry %1").arg(list->currentRow());
  else if (auto* box = qobject_cast<QPlainTextEdit*>(expected))
    found = QStringLiteral("line %1 at %2")
                .arg(box->textCursor().blockNumber())
                .arg(box->textCursor().positionInBlock());
  else if (auto* field = qobject_cast<QLineEdit*>(expected))
    found = QStringLiteral("at %1").arg(field->cursorPosition());
  else if (auto* choice = qobject_cast<QComboBox*>(expected))
    found = QStringLiteral("at %1").arg(choice->lineEdit()->cursorPosition());
  QCOMPARE(found, where);
}

void PreviewTest::replacedCharacterIsMarkedAndNamed() {
  ShownWindow win;
  win.Type("txtMisc_0", QStringLiteral("\u0416?"));
  MapTextPreview* preview = OpenPreview(win);
  PreviewText& text = *preview->Text();
  const int line = LineStartingWith(text, QStringLiteral("Title"));
  QVERIFY(text.LineText(line).endsWith(QLatin1String(": ??")));
  // The first '?' stands for the character; the second is one.
  QCOMPARE(text.ReplacedAt(line, 31), char32_t{0x416});
  // Zero means that nothing was replaced at this column, which tells a typed '?' from one that
  // stands for another character.
  QCOMPARE(text.ReplacedAt(line, 32), char32_t{0});
  QCOMPARE(text.ReplacedAt(line, 30), char32_t{0});

  // The help event is sent straight to the viewport, so the test needs no resting mouse. An empty
  // string means that no tooltip is showing.
  const auto tooltipAt = [&](int column) {
    const QPoint at = text.CharacterRect(line, column).center();
    QHelpEvent help(QEvent::ToolTip, at, text.viewport()->mapToGlobal(at));
    QApplication::sendEvent(text.viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  QCOMPARE(tooltipAt(31),
           QStringLiteral("Written as '?': the code page cannot hold U+0416 \u0416"));
  // Qt hides an open tooltip after a short delay, so the question is repeated until the one from
  // column 31 has gone.
  QTRY_COMPARE(tooltipAt(32), QString());

  // The mark is drawn behind the replaced '?' only.
  const QImage shown = text.viewport()->grab().toImage();
  // Samples one pixel inside the cell's top left corner, where background shows rather than the
  // character. A grabbed image is in device pixels, so at a ratio of 2 the point (11, 21) is read
  // at (22, 42).
  const auto corner = [&](int column) {
    const QRect cell = text.CharacterRect(line, column);
    return shown.pixelColor(QPoint(cell.left() + 1, cell.top() + 1) * shown.devicePixelRatio());
  };
  // (The line the cursor is on has a band of its own, behind every cell alike.)
  QVERIFY(corner(31) != corner(34));
  // Column 34 is past the end of the text, which stops after column 32, so it gives the line's
  // plain background to compare with.
  QCOMPARE(corner(32), corner(34));
  QCOMPARE(corner(30), corner(34));
  QCOMPARE(preview->Hints().back().kind, quillory::HintKind::CharactersReplaced);
}

void PreviewTest::hintsLeadToTheirFields() {
  ShownWindow win;
  quillory::MapInfo form = quillory::testsupport::FilledForm();
  form.Title.clear();
  form.Filename = u"keep";
  form.AuthorEmail = u"renee";
  form.AuthorUrl = u"example.com";
  form.Author.clear();
  form.Description = u"first\r\nsecond \u2192";
  win.w.Fill(form);
  MapTextPreview* preview = OpenPreview(win);
  auto* label = preview->findChild<QLabel*>(QStringLiteral("previewHints"));
  // The order matters: an entry's index is also the number its link carries, and the description's
  // hint has to come last for the cursor checks after the loop.
  const std::pair<quillory::HintKind, const char*> expected[] = {
      {quillory::HintKind::TitleEmpty, "txtMisc_0"},
      {quillory::HintKind::FilenameWithoutExtension, "txtMisc_1"},
      {quillory::HintKind::AuthorEmpty, "txtMisc_2"},
      {quillory::HintKind::EmailWithoutAt, "txtMisc_3"},
      {quillory::HintKind::AddressWithoutScheme, "txtMisc_4"},
      {quillory::HintKind::CharactersReplaced, "txtDesc"},
  };
  // Checked before the loop, which indexes the hints by the length of the expected list.
  QCOMPARE(preview->Hints().size(), std::size(expected));
  auto* tabs = win.Get<quillory::TabControl>("SSTab1");
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const quillory::ReleaseHint& hint = preview->Hints()[i];
    QCOMPARE(hint.kind, expected[i].first);
    // The hint's text is escaped for HTML, as in the label, and then for the pattern, so that its
    // punctuation is matched literally. Other attributes may follow the href.
    const QRegularExpression link(
        QStringLiteral("<a href=\"%1\"[^>]*>%2</a>")
            .arg(QString::number(i),
                 QRegularExpression::escape(QString::fromStdString(hint.text).toHtmlEscaped())));
    QVERIFY2(label->text().contains(link), qPrintable(label->text()));
    // The fields are all on tab 0, so each round starts on another one to show that the link
    // switches back.
    tabs->setCurrentIndex(2);
    // The signal is emitted directly in place of a mouse click, with the hint's index as the link.
    emit label->linkActivated(QString::number(i));
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(Focused(win), win.Get<QWidget>(expected[i].second));
  }
  // The replaced character's hint puts the cursor on it.
  const QTextCursor cursor = win.Get<QPlainTextEdit>("txtDesc")->textCursor();
  // The arrow is in the second line, block 1, after the seven characters of "second ", so it is at
  // position 7.
  QCOMPARE(cursor.blockNumber(), 1);
  QCOMPARE(cursor.positionInBlock(), 7);
  // Once all is well, no hint is left.
  win.w.Fill(quillory::testsupport::FilledForm());
  QTRY_VERIFY(preview->Hints().empty());
  QVERIFY(label->isHidden());
}

void PreviewTest::screenReaderReadsTheLines() {
  ShownWindow win;
  win.w.Fill(quillory::testsupport::FilledForm());
  MapTextPreview* preview = OpenPreview(win);
  PreviewText& text = *preview->Text();
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&text);
  QVERIFY(face);
  QCOMPARE(face->role(), QAccessible::EditableText);
  // The role alone would announce a field that can be typed in; this state tells the reader that
  // it cannot.
  QVERIFY(face->state().readOnly);
  QAccessibleTextInterface* read = face->textInterface();
  QVERIFY(read);
  // The form is compiled in the code page here with one byte to a character, so the two counts are
  // equal.
  QCOMPARE(read->characterCount(), static_cast<int>(text.Bytes().size()));
  const int line = LineStartingWith(text, QStringLiteral("Author E-Mail"));
  // An offset inside the line, not at its start, so the reader has to find both ends of the line
  // itself.
  const int offset = static_cast<int>(text.LineStart(line)) + 5;
  int start = 0;
  int end = 0;
  QCOMPARE(read->textAtOffset(offset, QAccessible::LineBoundary, &start, &end),
           text.LineText(line) + QStringLiteral("\r\n"));
  QCOMPARE(start, static_cast<int>(text.LineStart(line)));
  QCOMPARE(read->textAfterOffset(offset, QAccessible::LineBoundary, &start, &end),
           text.LineText(line + 1) + QStringLiteral("\r\n"));
  QCOMPARE(read->textBeforeOffset(offset, QAccessible::LineBoundary, &start, &end),
           text.LineText(line - 1) + QStringLiteral("\r\n"));
  QCOMPARE(read->text(0, read->characterCount()).toLatin1(),
           QByteArray(text.Bytes().data(), static_cast<qsizetype>(text.Bytes().size())));
  // A change is read from then on.
  win.Get<QLineEdit>("txtMisc_3")->setText(QStringLiteral("sam@example.com"));
  // The old offset still falls in this line, since the change is further along it and the lines
  // above stay as they were. The interface is the one fetched before the change.
  QTRY_VERIFY(read->textAtOffset(offset, QAccessible::LineBoundary, &start, &end)
                  .contains(QLatin1String(": sam@example.com")));
  QCOMPARE(read->characterCount(), static_cast<int>(text.Bytes().size()));
}

void PreviewTest::keepsItsPlaceAndClosingChangesNothing() {
  const QRect place(120, 90, 520, 410);
  {
    // This window is destroyed at the end of the block, so the second one can learn the place only
    // from the settings.
    ShownWindow win;
    win.Type("txtMisc_0", QStringLiteral("Keep"));
    const quillory::MapInfo before = win.w.Snapshot();
    const bool modified = win.w.isWindowModified();
    MapTextPreview* preview = OpenPreview(win);
    preview->setGeometry(place);
    QTRY_COMPARE(preview->geometry(), place);
    preview->close();
    QCOMPARE(win.w.Snapshot(), before);
    QCOMPARE(win.w.isWindowModified(), modified);
    // Closing hides the preview but keeps the object, which opening it again relies on.
    QVERIFY(win.w.findChild<MapTextPreview*>());
  }
  ShownWindow win;
  MapTextPreview* preview = OpenPreview(win);
  // The window system may apply the geometry a little after the window is exposed, so the size is
  // waited for before the position is compared.
  QTRY_COMPARE(preview->geometry().size(), place.size());
  QCOMPARE(preview->geometry().topLeft(), place.topLeft());
  // The key and the menu open the one preview again.
  preview->close();
  OpenPreview(win);
  QCOMPARE(win.w.findChildren<MapTextPreview*>().size(), 1);
}

// The class with Q_OBJECT is defined in a .cpp, so the code moc generates for it is included after
// it, where the class is known.
QTEST_MAIN(PreviewTest)
#include "tst_preview.moc"
