// The main window as it stands at start: its fields, its layout with the font this machine has in
// place of Verdana, and how its boxes give back what was typed.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>
#include <set>
#include <utility>

#include "FormFields.h"
#include "ListBox.h"
#include "MapInfo.h"
#include "ShownWindow.h"
#include "TabControl.h"
#include "WindowTestSupport.h"
#include "frmMain.h"

using quillory::frmMain;
using quillory::TabControl;

namespace {

QStringList FromTexts(const std::vector<quillory::Text>& texts) {
  QStringList list;
  for (const auto& t : texts) list << QString::fromStdU16String(t);
  return list;
}

QString Shown(QString caption) { return caption.remove(QLatin1Char('&')); }

// The controls placed in `container`: its visible direct children, without a style's helpers.
QList<QWidget*> PlacedControls(QWidget* container) {
  QList<QWidget*> controls;
  // Visible means that the parents are shown too, so the window has to be on screen before this
  // finds anything.
  for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child->isVisible() && !child->objectName().isEmpty() &&
        !child->objectName().startsWith(QLatin1String("qt_")))
      controls << child;
  return controls;
}

// Why `control` does not show all of its text, or empty when it does.
QString TextProblem(QWidget* control) {
  const QFontMetrics metrics = control->fontMetrics();
  // Gives the complaint or an empty string, so a branch can return its result directly. A text
  // exactly as wide as its control passes.
  const auto tooNarrow = [control](int needed) {
    return needed > control->width() ? QStringLiteral("text needs %1 px wide").arg(needed)
                                     : QString();
  };
  if (auto* label = qobject_cast<QLabel*>(control)) {
    if (label->text().isEmpty()) return {};
    if (label->wordWrap()) {
      // Asks how high the text becomes when wrapped at the width the label really has, so for such
      // a label height alone decides.
      const int needed = label->heightForWidth(label->width());
      return needed > label->height() ? QStringLiteral("text needs %1 px high").arg(needed)
                                      : QString();
    }
    // A one-line label may be lower than the font's line as long as its letters fit.
    const QRect ink = metrics.tightBoundingRect(label->text());
    if (ink.height() > label->height())
      return QStringLiteral("letters need %1 px high").arg(ink.height());
    return tooNarrow(metrics.horizontalAdvance(label->text()));
  }
  if (auto* box = qobject_cast<QCheckBox*>(control)) {
    QStyle* style = box->style();
    // The caption starts after the indicator and a gap, both sized by the style. With a 13 px
    // indicator, a 6 px gap and 60 px of text, the box must be at least 79 px wide.
    return tooNarrow(style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                     style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box) +
                     metrics.horizontalAdvance(box->text()));
  }
  // Measured without the ampersands that mark shortcut letters, as they take no room when drawn,
  // and with 8 px added: a 50 px caption needs a button of 58 px.
  if (auto* button = qobject_cast<QPushButton*>(control))
    return tooNarrow(metrics.horizontalAdvance(Shown(button->text())) + 8);
  // A group box counts its title in its own minimum size hint, so the style's indents around the
  // caption are included.
  if (auto* frame = qobject_cast<QGroupBox*>(control))
    return tooNarrow(frame->minimumSizeHint().width());
  // Controls of other kinds are passed without being measured.
  return {};
}

// The lowest row of the line a frame paints along its top: found in a picture of the frame alone,
// right of its caption, as the first run of painted rows from the top.
int FrameLineBottom(QGroupBox& frame) {
  QImage picture(frame.size(), QImage::Format_ARGB32_Premultiplied);
  // Starting from full transparency makes any pixel with alpha one that the frame painted.
  picture.fill(Qt::transparent);
  // The empty flags leave out the window background and the child widgets, which the default flags
  // would draw as well and which could cover the column read below.
  frame.render(&picture, QPoint(), QRegion(), QWidget::RenderFlags());
  const int x = picture.width() - 8;
  // The first loop skips the clear rows above the line, the second runs down through the line to
  // the first clear row after it. With rows 6 and 7 painted, y ends at 8 and the result is 7. A
  // column with no paint gives the last row of the picture, so controls starting inside the frame
  // would then be reported.
  int y = 0;
  while (y < picture.height() && qAlpha(picture.pixel(x, y)) == 0) ++y;
  while (y < picture.height() && qAlpha(picture.pixel(x, y)) != 0) ++y;
  return y - 1;
}

// Checks the controls of `container` and, below it, of every frame and the tab control's page in
// front: each lies inside its container, shows its whole text and overlaps no other.
void CheckLayout(QWidget* container, QStringList& problems) {
  // The version stands on the big picture on purpose.
  static const std::set<std::pair<QString, QString>> kMeantToOverlap = {
      {QStringLiteral("Image1"), QStringLiteral("lblversion")}};
  const QList<QWidget*> controls = PlacedControls(container);
  for (int i = 0; i < controls.size(); ++i) {
    QWidget* c = controls[i];
    const QString name = c->objectName();
    // A child's geometry is in its parent's coordinates, as rect() is, so the two compare without
    // mapping.
    if (!container->rect().contains(c->geometry()))
      problems << name + QStringLiteral(" reaches outside ") + container->objectName();
    // The top row of a control must lie below the line: with the line ending at row 7, a control
    // at y 8 passes and one at y 7 is reported.
    if (auto* frame = qobject_cast<QGroupBox*>(container);
        frame && c->y() <= FrameLineBottom(*frame))
      problems << name + QStringLiteral(" stands on or above the line of ") + frame->objectName();
    if (const QString problem = TextProblem(c); !problem.isEmpty())
      problems << name + QStringLiteral(": ") + problem;
    // Starting at i + 1 looks at each pair once and keeps a control from being compared with
    // itself.
    for (int j = i + 1; j < controls.size(); ++j) {
      QString a = name, b = controls[j]->objectName();
      // Puts the pair in the order used by kMeantToOverlap, whichever child came first. Capitals
      // sort before small letters, so lblversion and Image1 become Image1 and lblversion.
      if (b < a) std::swap(a, b);
      if (c->geometry().intersects(controls[j]->geometry()) && !kMeantToOverlap.count({a, b}))
        problems << a + QStringLiteral(" overlaps ") + b;
    }
    // Goes into the page in front alone, so a caller that wants another page checked has to bring
    // it forward and call again.
    if (auto* tabs = qobject_cast<TabControl*>(c))
      CheckLayout(tabs->page(tabs->currentIndex()), problems);
    else if (qobject_cast<QGroupBox*>(c))
      CheckLayout(c, problems);
  }
}

}  // namespace

// Each test function builds a new window for each of its rows, so nothing typed in one reaches the
// next. Input goes in through controls found by object name, and results are read from the
// controls or from Snapshot(), which gives the form as a MapInfo. Renaming a control in the form
// therefore means changing its name here too.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void startsWithInitialValues();
  void windowIsFixedAndCentred();
  void layoutShowsEveryTextWithoutOverlap();
  void choiceBoxKeepsTextAsTyped_data();
  void choiceBoxKeepsTextAsTyped();
  void multiLineBoxGivesBackTyping();
  void multiLineBoxGivesBackPastedText_data();
  void multiLineBoxGivesBackPastedText();
  void multiLineBoxScrollsSideways();
  void singleLineFieldsHoldLongText();
  void everyFieldHasOneControlOfItsKind();
  void oddTextsStandAsWritten_data();
  void oddTextsStandAsWritten();
};

void MainWindowTest::startsWithInitialValues() {
  ShownWindow win;
  frmMain& w = win.w;

  QCOMPARE(w.Snapshot(), quillory::MapInfo{});
  // toPlainText() separates lines by a bare line feed, unlike the texts from Snapshot(), which
  // have CR LF.
  QCOMPARE(w.findChild<QPlainTextEdit*>("txtLegal")->toPlainText(),
           QStringLiteral("Authors may NOT use this level as a base to build other levels.\n"
                          "This map is intended to be distributed over the Internet/BBS's.\n"
                          "You are not allowed to sell this map without prior written consent by "
                          "the author.\n"
                          "This text file MUST be also distributed with the bsp file.\n"));
  QCOMPARE(w.findChild<TabControl*>("SSTab1")->currentIndex(), 0);
  // No file has been compiled or opened yet, so there is none for this button to write;
  // LastFileName() is empty for the same reason.
  QVERIFY(!w.findChild<QPushButton*>("cmdSave")->isEnabled());
  QVERIFY(!w.findChild<QCheckBox*>("chkDisplay")->isChecked());
  QVERIFY(w.LastFileName().isEmpty());

  const QStringList yesNo = FromTexts(quillory::YesNoChoices());
  for (const char* name : {"cboSPlayer", "cboCoop", "cboDM", "cboBot", "cboSounds", "cboGraphics"})
    QCOMPARE(Items(*w.findChild<QComboBox*>(name)), yesNo);
  QCOMPARE(Items(*w.findChild<QComboBox*>("cboIntended")),
           FromTexts(quillory::IntendedGameChoices()));
  QCOMPARE(Items(*w.findChild<QComboBox*>("cboMod")), FromTexts(quillory::IntendedModChoices()));
  // In this mode a click toggles one entry and leaves the others selected, without Ctrl being
  // held.
  for (auto* list : w.findChildren<QListWidget*>())
    QCOMPARE(list->selectionMode(), QAbstractItemView::MultiSelection);
  QCOMPARE(w.findChild<QLabel*>("lblversion")->text(), QStringLiteral("v1.10"));
  QVERIFY(w.findChild<QLabel*>("lblOver")->text().isEmpty());
}

void MainWindowTest::windowIsFixedAndCentred() {
  ShownWindow win;
  frmMain& w = win.w;

  QCOMPARE(w.windowTitle(), QStringLiteral("QRY -- Quillory"));
  QCOMPARE(w.size(), QSize(610, 366));
  // Equal limits are what keep the user from resizing the window.
  QCOMPARE(w.minimumSize(), w.maximumSize());
  QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
  QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
  // Both rectangles are in desktop coordinates. geometry() leaves out the frame around the window,
  // and availableGeometry() leaves out task bars and panels.
  QCOMPARE(w.geometry().center(), w.screen()->availableGeometry().center());
  QVERIFY(!w.windowIcon().isNull());
}

void MainWindowTest::layoutShowsEveryTextWithoutOverlap() {
  ShownWindow win;
  frmMain& w = win.w;
#if defined(_WIN32)
  // The layout is measured for the window's own font, which every Windows has; under wine a
  // taller stand-in takes its place.
  if (QFontInfo(w.font()).family() != w.font().family())
    QSKIP("the window's font is not installed here; the layout is measured for it alone");
#endif
  auto* tabs = w.findChild<TabControl*>("SSTab1");
  QTabBar* strip = tabs->tabBar();

  QStringList problems;
  for (int i = 0; i < tabs->count(); ++i) {
    // CheckLayout() enters just the page in front, so the tabs are brought forward in turn.
    // Controls outside the tabs are checked again on each round, and a problem with one of them is
    // listed once per tab.
    tabs->setCurrentIndex(i);
    // A tab needs the width of its text plus the style's padding: 60 px of text with 24 px of
    // padding need a tab of 84 px.
    const int captionWidth =
        strip->fontMetrics().horizontalAdvance(strip->tabText(i)) +
        strip->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, strip);
    if (captionWidth > strip->tabRect(i).width())
      problems << QStringLiteral("tab %1: caption needs %2 px").arg(i).arg(captionWidth);
    CheckLayout(&w, problems);
    // Frames start below the strip and end inside the tab control.
    for (auto* frame : tabs->page(i)->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly))
      if (frame->y() < strip->height() || frame->geometry().bottom() >= tabs->height() - 2)
        problems << frame->objectName() + QStringLiteral(" is not inside the tab's pane");
  }
  // Problems are gathered and reported together, so one run names them across the tabs instead of
  // stopping at the first.
  QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("\n"))));
}

void MainWindowTest::choiceBoxKeepsTextAsTyped_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("typed");
  // The typed texts must stay as they are: a single N may be neither completed nor swapped for a
  // suggestion.
  for (const char* name : {"cboSPlayer", "cboCoop", "cboDM", "cboBot", "cboSounds", "cboGraphics"})
    QTest::newRow(name) << name << QStringLiteral("N");
  QTest::newRow("cboIntended") << "cboIntended" << QStringLiteral("Quake3");
  QTest::newRow("cboMod") << "cboMod" << QStringLiteral("Cap");
}

void MainWindowTest::choiceBoxKeepsTextAsTyped() {
  QFETCH(QString, name);
  QFETCH(QString, typed);
  ShownWindow win;
  frmMain& w = win.w;
  // The second tab comes to the front first, because a widget that is not visible cannot take the
  // keyboard focus.
  w.findChild<TabControl*>("SSTab1")->setCurrentIndex(1);
  auto* box = w.findChild<QComboBox*>(name);
  const QStringList choices = Items(*box);

  box->setFocus();
  QTest::keyClicks(box, typed);
  QCOMPARE(box->currentText(), typed);
  // By default an editable QComboBox adds the typed text to its list on Return. Comparing the
  // items with those noted earlier shows that this one does not.
  QTest::keyClick(box, Qt::Key_Return);
  QCOMPARE(Items(*box), choices);
  QCOMPARE(box->currentText(), typed);

  // Losing the focus is another moment at which a combo box may change its text, after typing and
  // Return. The other field just gives the focus somewhere to go.
  w.findChild<QLineEdit*>("txtMax")->setFocus();
  QVERIFY(!box->hasFocus());
  QCOMPARE(box->currentText(), typed);
}

void MainWindowTest::multiLineBoxGivesBackTyping() {
  ShownWindow win;
  frmMain& w = win.w;
  auto* box = w.findChild<QPlainTextEdit*>("txtDesc");
  box->setFocus();

  // toPlainText() would turn the no-break space into a plain one, so this fails if the form is
  // read through it. The spaces at both ends must survive as well.
  TypeText(box, QStringLiteral(" no\u00a0break  "));
  QTest::keyClick(box, Qt::Key_Return);
  QTest::keyClick(box, Qt::Key_Return);
  QTest::keyClicks(box, QStringLiteral("after an empty line"));
  // Shift+Return puts a line separator inside the current block, where Return starts a new block.
  // Both must come out as CR LF.
  QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(box, QStringLiteral("soft break"));
  // Leaves an empty last block, which shows in the result as a closing CR LF.
  QTest::keyClick(box, Qt::Key_Return);

  QCOMPARE(QString::fromStdU16String(w.Snapshot().Description),
           QStringLiteral(" no\u00a0break  \r\n\r\nafter an empty line\r\nsoft break\r\n"));
}

void MainWindowTest::multiLineBoxGivesBackPastedText_data() {
  QTest::addColumn<QString>("pasted");
  QTest::addColumn<QString>("expected");
  QTest::newRow("tabs") << "a\tb\t\tc\t"
                        << "a\tb\t\tc\t";
  QTest::newRow("no-break spaces") << "\u00a0x\u00a0\u00a0"
                                   << "\u00a0x\u00a0\u00a0";
  QTest::newRow("spaces around lines") << "  lead\r\ntrail  \r\n   "
                                       << "  lead\r\ntrail  \r\n   ";
  QTest::newRow("empty lines") << "\r\n\r\nmiddle\r\n\r\n"
                               << "\r\n\r\nmiddle\r\n\r\n";
  QTest::newRow("LF breaks become CR LF") << "one\ntwo\n"
                                          << "one\r\ntwo\r\n";
  QTest::newRow("beyond Latin-1") << "\u4e2d\u20ac\U0001F600"
                                  << "\u4e2d\u20ac\U0001F600";
  // Breaks are looked for 16 characters at a time: lines end just before, at and after a block's
  // end, and a long one spans several blocks.
  const QString a(15, 'a'), b(16, 'b'), c(17, 'c'), d(40, 'd');
  // Counted from the start of the text, the breaks are at 15, the last place of the first 16; at
  // 32 and 33, the first places of the third; and at 51. The 40 characters after that run from 52
  // to 91, across two further block ends.
  QTest::newRow("breaks around blocks")
      << a + "\n" + b + "\n\n" + c + "\n" + d << a + "\r\n" + b + "\r\n\r\n" + c + "\r\n" + d;
}

void MainWindowTest::multiLineBoxGivesBackPastedText() {
  QFETCH(QString, pasted);
  QFETCH(QString, expected);
  ShownWindow win;
  frmMain& w = win.w;
  auto* box = w.findChild<QPlainTextEdit*>("txtNotes");
  // Inserts at the cursor without touching the clipboard. The document keeps CR LF and LF alike as
  // one block break, so the CR LF expected below is made when the form is read, not carried
  // through.
  box->insertPlainText(pasted);
  QCOMPARE(QString::fromStdU16String(w.Snapshot().Notes), expected);
}

void MainWindowTest::multiLineBoxScrollsSideways() {
  ShownWindow win;
  frmMain& w = win.w;
  auto* box = w.findChild<QPlainTextEdit*>("txtDesc");
  box->setFocus();
  QTest::keyClicks(box, QString(200, QLatin1Char('w')));

  // lineCount() counts the rows that one block is laid out in. Wrapping would split the 200
  // letters into several, so 1 shows that it is off.
  QCOMPARE(box->document()->firstBlock().layout()->lineCount(), 1);
  QVERIFY(box->horizontalScrollBar()->isVisible());
  QVERIFY(box->horizontalScrollBar()->maximum() > 0);
  // A single line needs no vertical scrolling, so this bar is visible whether it is needed or not.
  QVERIFY(box->verticalScrollBar()->isVisible());
}

// Qt's line edits stop at 32,767 characters unless told otherwise; a long paste must arrive whole.
void MainWindowTest::singleLineFieldsHoldLongText() {
  ShownWindow win;
  frmMain& w = win.w;
  const QString longText(40000, QLatin1Char('x'));
  // An editable combo box holds a QLineEdit as its child, so this reaches the choice boxes as well
  // as the plain fields.
  for (QLineEdit* field : w.findChildren<QLineEdit*>()) field->setText(longText);
  const quillory::MapInfo info = w.Snapshot();
  // Fields are read through their pointers to members, so one added to kFields is covered here
  // without a change.
  for (const quillory::Field& field : quillory::kFields)
    if (field.kind == quillory::FieldKind::Line || field.kind == quillory::FieldKind::Choice)
      QCOMPARE((info.*field.text).size(), std::size_t{40000});
}

// The table of controls follows the form's field list: each field in its place, held by a control
// of its kind that holds no other field.
void MainWindowTest::everyFieldHasOneControlOfItsKind() {
  ShownWindow win;
  win.w.Fill(quillory::MapInfo{});  // builds the tabs behind the first
  const auto bound = quillory::BoundControls(win.w);
  std::set<const QObject*> controls;
  for (std::size_t i = 0; i < quillory::kFieldCount; ++i) {
    const quillory::Field& field = quillory::kFields[i];
    const quillory::BoundControl& c = bound[i];
    // The two tables run in parallel by index. Equal member pointers tie entry i of one to entry i
    // of the other before the control itself is looked at.
    QCOMPARE(c.text, field.text);
    QCOMPARE(c.list, field.list);
    const QObject* control = nullptr;
    // Takes the pointer that belongs to the field's kind. If the control was not bound under that
    // pointer, it is null and the check after the switch fails.
    switch (field.kind) {
      case quillory::FieldKind::Line:
        control = c.line;
        break;
      case quillory::FieldKind::Lines:
        control = c.lines;
        break;
      case quillory::FieldKind::Choice:
        control = c.choice;
        break;
      case quillory::FieldKind::List:
        control = c.entries;
        break;
    }
    // The message is read as a C string, so the names in kFields must end in a null character.
    QVERIFY2(control != nullptr, field.name.data());
    // insert() reports false for a control already in the set, which is how two fields sharing one
    // control are found.
    QVERIFY2(controls.insert(control).second, field.name.data());
  }
}

// The window's own texts keep their spelling, odd or not; the row names what is odd.
void MainWindowTest::oddTextsStandAsWritten_data() {
  QTest::addColumn<QString>("control");
  // Naming the Qt property in the row lets tooltips, label texts and frame titles go through the
  // same test.
  QTest::addColumn<QByteArray>("property");
  QTest::addColumn<QString>("text");
  QTest::newRow("Signle") << "cboSPlayer" << QByteArray("toolTip")
                          << "Can the map be used for Signle Player?";
  QTest::newRow("maches") << "cboBot" << QByteArray("toolTip")
                          << "Can the map be used for bot maches?";
  QTest::newRow("ie.") << "Label2" << QByteArray("toolTip") << "Map filename (ie. yourmap.bsp)";
  QTest::newRow("space before !") << "Label19" << QByteArray("text")
                                  << "Well, this one is for all you mappers out there !:).";
  QTest::newRow("two spaces between sentences")
      << "Label21" << QByteArray("text")
      << "When typing in the \"Notes\", \"Legal Stuff\", and \"Description\" fields, you must "
         "press 'Enter' in order to get to a new line.  Make sure you don't type too much on one "
         "line, cause it can get rather long :)";
  QTest::newRow("dots after a frame caption") << "Frame5" << QByteArray("title") << "Known Bugs...";
  QTest::newRow("quoted known bug(s)")
      << "Command7" << QByteArray("toolTip") << "Remove selected 'known bug(s)'";
}

void MainWindowTest::oddTextsStandAsWritten() {
  QFETCH(QString, control);
  QFETCH(QByteArray, property);
  QFETCH(QString, text);
  ShownWindow win;
  QWidget* widget = win.w.findChild<QWidget*>(control);
  // findChild() gives null for a name the window lacks; checking here makes that a plain failure
  // before the pointer is used.
  QVERIFY(widget);
  // A property the widget lacks reads as an empty string, so a wrong property name fails the
  // comparison too.
  QCOMPARE(widget->property(property.constData()).toString(), text);
}

// Widgets need a QApplication, which this macro creates before the tests run.
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
