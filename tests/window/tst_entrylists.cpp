// The three entry lists driven through the real window: Add through the real input dialog, Remove
// with the real button after clicking entries, and each list's sideways extent.
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

#include "EntryWidth.h"
#include "ListBox.h"
#include "MapText.h"
#include "QuilloryConfig.h"
#include "ShownWindow.h"
#include "TabControl.h"

using quillory::ListBox;

namespace {

// Stands for pressing Cancel in the input dialog.
const QString kCancel = QStringLiteral("<cancel>");

struct EntryListControls {
  const char* list;
  const char* add;
  const char* remove;
  int tab;
};

constexpr EntryListControls kLists[] = {
    {"List1", "Command5", "cmdDel", 0},
    {"List2", "Command6", "Command7", 1},
    {"List3", "Command4", "Command8", 2},
};

QStringList Entries(const QListWidget& list) {
  QStringList out;
  for (int i = 0; i < list.count(); ++i) out << list.item(i)->text();
  return out;
}

struct Window : ShownWindow {
  ListBox* List(int i) { return Get<ListBox>(kLists[i].list); }
  void ShowTab(int tab) {
    Get<quillory::TabControl>("SSTab1")->setCurrentIndex(tab);
    QCoreApplication::processEvents();
  }
  // Clicks Add and answers the dialog with `answer` typed and OK, or Cancel; keeps what it showed.
  void Add(int i, const QString& answer, QString* title = nullptr, QString* prompt = nullptr) {
    WhenModalShows<QInputDialog>([=](QInputDialog* dialog) {
      if (title) *title = dialog->windowTitle();
      if (prompt) *prompt = dialog->labelText();
      auto* field = dialog->findChild<QLineEdit*>();
      if (answer == kCancel) {
        QTest::keyClicks(field, QStringLiteral("typed, then cancelled"));
        dialog->reject();
        return;
      }
      QTest::keyClicks(field, answer);
      QTest::keyClick(field, Qt::Key_Return);
    });
    QTest::mouseClick(Get<QPushButton>(kLists[i].add), Qt::LeftButton);
  }
  void ClickEntry(int i, int row) {
    ShowTab(kLists[i].tab);
    ListBox* list = List(i);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
  }
  void Remove(int i) { QTest::mouseClick(Get<QPushButton>(kLists[i].remove), Qt::LeftButton); }
};

}  // namespace

class EntryListsTest : public QObject {
  Q_OBJECT

 private slots:
  void addAsksAndStoresTrimmedEntries_data();
  void addAsksAndStoresTrimmedEntries();
  void compiledFileListsEntriesInOrder();
  void addTakesALongEntryWhole();
  void removeTakesEverySelectedEntry();
  void everyClickOfADoubleClickToggles();
  void extentFollowsWidestEntryOfItsOwnList_data();
  void extentFollowsWidestEntryOfItsOwnList();
};

void EntryListsTest::addAsksAndStoresTrimmedEntries_data() {
  QTest::addColumn<int>("list");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("prompt");
  QTest::newRow("credits") << 0 << QStringLiteral("Enter a credit")
                           << QStringLiteral("Please enter someone which you wish to credit.");
  QTest::newRow("known bugs") << 1 << QStringLiteral("Enter a known bug")
                              << QStringLiteral("Please enter the known bug with this map.");
  QTest::newRow("other maps") << 2 << QStringLiteral("Enter other maps")
                              << QStringLiteral("Please enter any other maps which you have made.");
}

void EntryListsTest::addAsksAndStoresTrimmedEntries() {
  QFETCH(int, list);
  QFETCH(QString, title);
  QFETCH(QString, prompt);
  Window win;
  QString shownTitle, shownPrompt;
  win.Add(list, QStringLiteral("  Jane  Doe "), &shownTitle, &shownPrompt);
  QCOMPARE(shownTitle, title);
  QCOMPARE(shownPrompt, prompt);

  // Cancel, nothing typed and only spaces add nothing; the same entry again is added again.
  for (const QString& answer :
       {kCancel, QString(), QStringLiteral("    "), QStringLiteral("Jane  Doe")})
    win.Add(list, answer);
  QCOMPARE(Entries(*win.List(list)), (QStringList{"Jane  Doe", "Jane  Doe"}));
  for (int other = 0; other < 3; ++other)
    if (other != list) QCOMPARE(win.List(other)->count(), 0);
}

void EntryListsTest::addTakesALongEntryWhole() {
  Window win;
  const QString longEntry(40000, QLatin1Char('y'));
  WhenModalShows<QInputDialog>([&](QInputDialog* dialog) {
    dialog->findChild<QLineEdit*>()->setText(longEntry);
    dialog->accept();
  });
  QTest::mouseClick(win.Get<QPushButton>(kLists[0].add), Qt::LeftButton);
  QCOMPARE(Entries(*win.List(0)), QStringList{longEntry});
}

void EntryListsTest::compiledFileListsEntriesInOrder() {
  Window win;
  win.Add(0, QStringLiteral("Jane"));
  win.Add(0, QStringLiteral("  Ann"));
  win.Add(1, QStringLiteral("Door sticks"));
  win.Add(1, QStringLiteral("Sky leaks "));
  win.Add(2, QStringLiteral("Tower"));
  win.Add(2, QStringLiteral("Keep"));
  const QString text = QString::fromStdU16String(quillory::CompileMapText(
      win.w.Snapshot(), u"01/02/2003", quillory::ProgramVersion, quillory::HomePageAddress));
  const QString expected[] = {
      QStringLiteral("\r\nCredits                      : Jane\r\n"
                     "                             : Ann\r\n"
                     "================================================================\r\n"),
      QStringLiteral("\r\nKnown Bugs              : Door sticks\r\n"
                     "                        : Sky leaks\r\n\r\n"),
      QStringLiteral("\r\n* Other maps made by me *\r\n    -- Tower\r\n    -- Keep\r\n\r\n"),
  };
  for (const QString& block : expected) QVERIFY2(text.contains(block), qPrintable(text));
}

void EntryListsTest::removeTakesEverySelectedEntry() {
  Window win;
  for (const char* entry : {"A", "B", "A", "C", "A"}) win.w.AppendEntry(win.List(1), entry);

  win.Remove(1);  // nothing selected
  QCOMPARE(Entries(*win.List(1)), (QStringList{"A", "B", "A", "C", "A"}));

  // The second of three equal entries and the one after it go in one click.
  win.ClickEntry(1, 2);
  win.ClickEntry(1, 3);
  win.Remove(1);
  QCOMPARE(Entries(*win.List(1)), (QStringList{"A", "B", "A"}));

  // A click toggles: selected twice is not selected.
  win.ClickEntry(1, 0);
  win.ClickEntry(1, 1);
  win.ClickEntry(1, 1);
  win.Remove(1);
  QCOMPARE(Entries(*win.List(1)), (QStringList{"B", "A"}));
}

// Two quick clicks make a double-click; each of them toggles, as on the classic list box. The
// clicks go through the window, so the toolkit itself turns the second one into a double-click.
void EntryListsTest::everyClickOfADoubleClickToggles() {
  Window win;
  win.ShowTab(1);
  ListBox* list = win.List(1);
  for (const char* entry : {"A", "B", "C"}) win.w.AppendEntry(list, entry);
  const auto at = [&](int row) {
    return list->viewport()->mapTo(&win.w, list->visualItemRect(list->item(row)).center());
  };
  const auto doubleClick = [&](int row) {
    QTest::mouseDClick(win.w.windowHandle(), Qt::LeftButton, {}, at(row));
  };
  const auto selected = [&] {
    QList<int> rows;
    for (int row = 0; row < list->count(); ++row)
      if (list->item(row)->isSelected()) rows << row;
    return rows;
  };

  doubleClick(1);  // selected and unselected again
  QCOMPARE(selected(), QList<int>{});
  QTest::mouseClick(win.w.windowHandle(), Qt::LeftButton, {}, at(2));
  doubleClick(0);
  doubleClick(2);
  QCOMPARE(selected(), QList<int>{2});
  QTest::mouseClick(win.w.windowHandle(), Qt::LeftButton, {}, at(1));
  doubleClick(1);
  QCOMPARE(selected(), (QList<int>{1, 2}));
  win.Remove(1);
  QCOMPARE(Entries(*list), (QStringList{"A"}));
}

void EntryListsTest::extentFollowsWidestEntryOfItsOwnList_data() {
  QTest::addColumn<int>("list");
  QTest::newRow("credits") << 0;
  QTest::newRow("known bugs") << 1;
  QTest::newRow("other maps") << 2;
}

// Each list's extent is the widest entry it has held itself. The other two lists are given entries
// wider than this list's narrow ones first, so a list that took another's widest entry would show
// the wrong extent.
void EntryListsTest::extentFollowsWidestEntryOfItsOwnList() {
  QFETCH(int, list);
  Window win;
  const auto width = [&](const QString& entry) {
    return quillory::EntryWidth(entry, win.w.font());
  };
  const QString others[] = {QStringLiteral("A middling credit"),
                            QStringLiteral("A middling known bug, longer"),
                            QStringLiteral("Another map, longer still than that")};
  QList<int> expected{0, 0, 0};
  for (int other = 0; other < 3; ++other) {
    if (other == list) continue;
    win.ShowTab(kLists[other].tab);
    win.Add(other, others[other]);
    expected[other] = width(others[other]);
  }
  win.ShowTab(kLists[list].tab);
  ListBox* box = win.List(list);
  auto extents = [&] {
    return QList<int>{win.List(0)->HorizontalExtent(), win.List(1)->HorizontalExtent(),
                      win.List(2)->HorizontalExtent()};
  };
  const auto expect = [&](const QString& widest) {
    QList<int> all = expected;
    all[list] = width(widest);
    return all;
  };
  const QString wide = QStringLiteral(
      "An entry described in so many words that the list box is far "
      "too narrow to show all of them at once");

  win.Add(list, QStringLiteral("narrow"));
  QCOMPARE(extents(), expect(QStringLiteral("narrow")));
  win.Add(list, QStringLiteral("  ") + wide);
  QCOMPARE(extents(), expect(wide));
  QVERIFY(width(wide) > box->viewport()->width());
  QCOMPARE(box->horizontalScrollBar()->maximum(), width(wide) - box->viewport()->width());

  win.Add(list, QStringLiteral("tiny"));
  QCOMPARE(extents(), expect(wide));

  // Removing the widest entry leaves the extent, and the list still scrolls over all of it.
  win.ClickEntry(list, 1);
  win.Remove(list);
  QCOMPARE(Entries(*box), (QStringList{"narrow", "tiny"}));
  QCoreApplication::processEvents();
  QCOMPARE(extents(), expect(wide));
  QCOMPARE(box->horizontalScrollBar()->maximum(), width(wide) - box->viewport()->width());

  // New does not lower it either, nor does a narrower entry afterwards.
  win.Click("Command2");
  win.Add(list, QStringLiteral("x"));
  QCOMPARE(extents(), expect(wide));
}

QTEST_MAIN(EntryListsTest)
#include "tst_entrylists.moc"
