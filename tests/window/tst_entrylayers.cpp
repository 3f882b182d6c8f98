// The layers under the entry lists: the list box's sideways extent and removal, the input dialog,
// and the measuring of entries.
#include <QApplication>
#include <QDialogButtonBox>
#include <QFont>
#include <QFontMetricsF>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

#include "EntryWidth.h"
#include "InputDialog.h"
#include "ListBox.h"
#include "WindowTestSupport.h"

using quillory::ListBox;

namespace {

// Returns the texts from top to bottom, so one comparison checks count, content and order
// together.
QStringList Entries(const QListWidget& list) {
  QStringList out;
  for (int i = 0; i < list.count(); ++i) out << list.item(i)->text();
  return out;
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data first supplies the rows for
// the slot it is named after, which then runs once per row. Tests share no state: each builds its
// own widgets.
class EntryLayersTest : public QObject {
  Q_OBJECT

 private slots:
  void extentIsExactlyWhatWasSet_data();
  void extentIsExactlyWhatWasSet();
  void scrollsSidewaysPixelByPixel();
  void clickTogglesOneEntry();
  void removeSelectedEntries_data();
  void removeSelectedEntries();
  void removeKeepsExtentAndScrollPosition_data();
  void removeKeepsExtentAndScrollPosition();
  void roundsTwipsAndPixelsHalfToEven_data();
  void roundsTwipsAndPixelsHalfToEven();
  void measuresEntryWithTwoSpaces();
  void inputDialogReturnsTextAsTyped();
  void inputDialogCancelReturnsEmpty();
};

// The rows put the extent above, below and at zero against the entries' real width, so an extent
// worked out from the entries would fail.
void EntryLayersTest::extentIsExactlyWhatWasSet_data() {
  QTest::addColumn<QStringList>("entries");
  QTest::addColumn<int>("extent");
  const QString wide(300, QLatin1Char('W'));
  QTest::newRow("empty list, wide extent") << QStringList{} << 900;
  QTest::newRow("entry wider than extent") << QStringList{"short", wide} << 400;
  QTest::newRow("entries narrower than extent") << QStringList{"a", "b"} << 1200;
  QTest::newRow("extent 0 with a wide entry") << QStringList{wide} << 0;
  QTest::newRow("extent inside the view") << QStringList{wide} << 50;
}

void EntryLayersTest::extentIsExactlyWhatWasSet() {
  QFETCH(QStringList, entries);
  QFETCH(int, extent);
  ListBox list;
  list.resize(200, 120);
  list.show();
  QVERIFY(QTest::qWaitForWindowExposed(&list));
  list.addItems(entries);
  list.SetHorizontalExtent(extent);
  QCoreApplication::processEvents();  // the delayed item layout recomputes Qt's own range

  QScrollBar* bar = list.horizontalScrollBar();
  // The bar's maximum is the part of the extent that does not fit the viewport, never below zero.
  // With a viewport 198 pixels wide, an extent of 900 gives 702 and one of 50 gives 0.
  const int expected = std::max(0, extent - list.viewport()->width());
  QCOMPARE(bar->maximum(), expected);

  // Resizing and adding an entry both make Qt lay the items out again. The extent must survive
  // even though the new entry is wider than some of the extents, while the maximum follows the new
  // viewport width.
  list.resize(260, 140);
  list.addItem(QString(500, QLatin1Char('M')));
  QCoreApplication::processEvents();
  QCOMPARE(bar->maximum(), std::max(0, extent - list.viewport()->width()));
}

void EntryLayersTest::scrollsSidewaysPixelByPixel() {
  ListBox list;
  list.resize(200, 120);
  const QString wide(120, QLatin1Char('W'));
  list.addItems({wide, QStringLiteral("short")});
  // The 20 extra pixels leave an empty strip after the text, which the pixel check at the far end
  // relies on.
  list.SetHorizontalExtent(QFontMetrics(list.font()).horizontalAdvance(wide) + 20);
  list.show();
  QVERIFY(QTest::qWaitForWindowExposed(&list));
  const int left = list.visualItemRect(list.item(0)).left();
  list.horizontalScrollBar()->setValue(7);
  QCOMPARE(list.visualItemRect(list.item(0)).left(), left - 7);

  // Scrolled to the far end, every row still spans the view and the wide entry is drawn there.
  QScrollBar* bar = list.horizontalScrollBar();
  bar->setValue(bar->maximum());
  QCoreApplication::processEvents();
  const QRect view = list.viewport()->rect();
  for (int row = 0; row < 2; ++row) {
    const QRect rect = list.visualItemRect(list.item(row));
    QVERIFY(rect.left() <= view.left() && rect.right() >= view.right());
  }
  const QImage shown = list.viewport()->grab().toImage();
  // The row reaches beyond the view, so it is clipped to it; reading a pixel outside the image
  // would be invalid.
  const QRect band = list.visualItemRect(list.item(0)).intersected(view);
  // At the far end this corner lies in the strip past the text, so it gives the plain row colour
  // to compare with.
  const QRgb background = shown.pixel(band.right(), band.top());
  int inked = 0;
  for (int y = band.top(); y <= band.bottom(); ++y)
    for (int x = band.left(); x <= band.right(); ++x) inked += shown.pixel(x, y) != background;
  QVERIFY2(inked > 50, "the wide entry is not drawn at the far end");
}

void EntryLayersTest::clickTogglesOneEntry() {
  ListBox list;
  list.addItems({"one", "two", "three"});
  list.show();
  QVERIFY(QTest::qWaitForWindowExposed(&list));
  auto click = [&](int row) {
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualItemRect(list.item(row)).center());
  };
  // Plain clicks without a modifier key add up: selecting the third entry must not clear the
  // first.
  click(0);
  click(2);
  QVERIFY(list.item(0)->isSelected() && !list.item(1)->isSelected() && list.item(2)->isSelected());
  click(0);
  QVERIFY(!list.item(0)->isSelected() && list.item(2)->isSelected());
}

void EntryLayersTest::removeSelectedEntries_data() {
  QTest::addColumn<QStringList>("entries");
  QTest::addColumn<QList<int>>("selectedRows");
  QTest::addColumn<QStringList>("expected");
  const QStringList five{"a", "b", "a", "c", "a"};
  QTest::newRow("nothing selected") << five << QList<int>{} << five;
  // Removing row 1 moves "c" from row 3 to row 2, so row numbers taken beforehand and used in
  // ascending order would remove an "a" instead.
  QTest::newRow("several, order kept") << five << QList<int>{1, 3} << QStringList{"a", "a", "a"};
  // Removal goes by row and not by text: the equal entries at rows 0 and 4 stay.
  QTest::newRow("one duplicate of three")
      << five << QList<int>{2} << QStringList{"a", "b", "c", "a"};
  QTest::newRow("first and last") << five << QList<int>{0, 4} << QStringList{"b", "a", "c"};
  QTest::newRow("all") << five << QList<int>{0, 1, 2, 3, 4} << QStringList{};
}

void EntryLayersTest::removeSelectedEntries() {
  QFETCH(QStringList, entries);
  QFETCH(QList<int>, selectedRows);
  QFETCH(QStringList, expected);
  ListBox list;
  list.addItems(entries);
  for (int row : selectedRows) list.item(row)->setSelected(true);
  list.RemoveSelectedEntries();
  QCOMPARE(Entries(list), expected);
  // The selection must not pass to a neighbour of a removed entry, or a second removal would take
  // entries nobody picked.
  QVERIFY(list.selectedItems().isEmpty());
}

// Wherever the removed entries were, above, inside or below the part in view, the list stays
// scrolled where it was, down and sideways.
void EntryLayersTest::removeKeepsExtentAndScrollPosition_data() {
  QTest::addColumn<QList<int>>("removed");
  QTest::newRow("below the view") << QList<int>{98, 99};
  QTest::newRow("above the view") << QList<int>{0, 3, 4};
  QTest::newRow("in view") << QList<int>{41, 42};
}

void EntryLayersTest::removeKeepsExtentAndScrollPosition() {
  QFETCH(QList<int>, removed);
  ListBox list;
  list.resize(200, 120);
  for (int i = 0; i < 100; ++i) list.addItem(QString::number(i));
  list.SetHorizontalExtent(700);
  list.show();
  QVERIFY(QTest::qWaitForWindowExposed(&list));
  // A scroll bar clamps its value to its range, so the positions are set only once the list is
  // shown and laid out.
  list.verticalScrollBar()->setValue(40);
  list.horizontalScrollBar()->setValue(30);
  for (int row : removed) list.item(row)->setSelected(true);
  list.RemoveSelectedEntries();
  // Lets the layout delayed by the removal run first, since that is what could still move the bars
  // or change their range.
  QCoreApplication::processEvents();
  QCOMPARE(list.count(), 100 - removed.size());
  QCOMPARE(list.verticalScrollBar()->value(), 40);
  QCOMPARE(list.horizontalScrollBar()->value(), 30);
  QCOMPARE(list.HorizontalExtent(), 700);
  QCOMPARE(list.horizontalScrollBar()->maximum(), 700 - list.viewport()->width());
}

void EntryLayersTest::roundsTwipsAndPixelsHalfToEven_data() {
  QTest::addColumn<double>("advance");
  QTest::addColumn<int>("pixels");
  // advance * 15 twips, rounded halves to even, then / 15, rounded to nearest.
  QTest::newRow("0") << 0.0 << 0;
  // Rounding 0.5 straight to even would give 0; through twips it is 8 / 15 = 0.53, which gives 1.
  QTest::newRow("0.5: 7.5 twips -> 8 -> 1") << 0.5 << 1;
  QTest::newRow("1.5: 22.5 twips -> 22 -> 1") << 1.5 << 1;
  // Rounding the half up would give 113 twips, 7.53 pixels and so 8; to even, 112 / 15 = 7.47
  // gives 7.
  QTest::newRow("7.5: 112.5 twips -> 112 -> 7") << 7.5 << 7;
  QTest::newRow("8.5: 127.5 twips -> 128 -> 9") << 8.5 << 9;
  QTest::newRow("9.47: 142.05 twips -> 142 -> 9") << 9.47 << 9;
  QTest::newRow("9.53: 142.95 twips -> 143 -> 10") << 9.53 << 10;
  QTest::newRow("120.0") << 120.0 << 120;
}

void EntryLayersTest::roundsTwipsAndPixelsHalfToEven() {
  QFETCH(double, advance);
  QFETCH(int, pixels);
  QCOMPARE(quillory::WholePixelsFromAdvance(advance), pixels);
}

void EntryLayersTest::measuresEntryWithTwoSpaces() {
  QFont font(QStringLiteral("Verdana"));
  font.setPointSizeF(8.25);
  const QFontMetricsF metrics(font);
  // An empty entry measures just the two spaces, which gives the base for the check below.
  const int twoSpaces = quillory::EntryWidth(QString(), font);
  // The two advances are summed before rounding; rounding each space by itself could differ by a
  // pixel.
  QCOMPARE(twoSpaces, quillory::WholePixelsFromAdvance(2 * metrics.horizontalAdvance(u' ')));
  QVERIFY(twoSpaces > 0);
  const QString entry = QStringLiteral("Level design: Jane Doe");
  // Both widths are rounded to whole pixels separately, each off by about half a pixel, hence the
  // tolerance of one.
  QVERIFY(std::abs(quillory::EntryWidth(entry, font) - twoSpaces -
                   metrics.horizontalAdvance(entry)) <= 1.0);
}

void EntryLayersTest::inputDialogReturnsTextAsTyped() {
  QWidget parent;
  parent.show();
  QString shownTitle, shownPrompt, shownText;
  // The handler has to be in place before the call below, which does not return until the dialog
  // closes.
  WhenModalShows<QInputDialog>([&](QInputDialog* dialog) {
    shownTitle = dialog->windowTitle();
    shownPrompt = dialog->labelText();
    auto* field = dialog->findChild<QLineEdit*>();
    shownText = field->text();
    QTest::keyClicks(field, QStringLiteral("  two words "));
    QTest::keyClick(field, Qt::Key_Return);
  });
  const QString answer = quillory::AskForText(&parent, QStringLiteral("Please enter it."),
                                              QStringLiteral("Enter a thing"));
  QCOMPARE(shownTitle, QStringLiteral("Enter a thing"));
  QCOMPARE(shownPrompt, QStringLiteral("Please enter it."));
  QCOMPARE(shownText, QString());
  // The spaces at both ends come back untouched, so a caller that wants them trimmed must do it.
  QCOMPARE(answer, QStringLiteral("  two words "));
}

// Text is typed first, so an empty answer shows that Cancel discards it. The comparison treats
// null and empty strings alike, so it does not tell which of them comes back. This also covers a
// dialog without a parent.
void EntryLayersTest::inputDialogCancelReturnsEmpty() {
  WhenModalShows<QInputDialog>([](QInputDialog* dialog) {
    QTest::keyClicks(dialog->findChild<QLineEdit*>(), QStringLiteral("typed, then cancelled"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
  });
  QCOMPARE(quillory::AskForText(nullptr, QStringLiteral("p"), QStringLiteral("t")), QString());
}

// Creates the QApplication that widgets and fonts need before running the tests.
QTEST_MAIN(EntryLayersTest)
#include "tst_entrylayers.moc"
