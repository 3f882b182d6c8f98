// The window with the keyboard only: the focus at start, switching tabs from anywhere, Enter on a
// button, the About tab's links and Delete in a list. Keys go to the window, as the desktop
// delivers them, and reach whichever control has the focus.
#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QtTest>

#include "QuilloryConfig.h"
#include "ShownWindow.h"
#include "TabControl.h"

namespace {

// Presses keys in a shown window and checks what they change: the current tab, the focused
// control, the form's snapshot, the links opened or the entries of a list. Apart from the start
// test, each one first places the focus with Focus, then presses with Key and reads the outcome,
// so a wrong starting focus would make the rest meaningless. Keys and modifiers travel through the
// data tables as int and are cast back to Qt types at the press. Each test has a fresh window, so
// nothing carries over.
struct Window : ShownWindow {
  quillory::TabControl* Tabs() { return Get<quillory::TabControl>("SSTab1"); }
  // The key is sent to the native window handle, not to a widget, so Qt chooses the receiver. The
  // handle exists only once the window has been created natively, so the window must be shown
  // first.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(w.windowHandle(), key, modifiers);
  }
  // Gives an empty string when nothing has the focus, so a comparison fails with a readable
  // message instead of crashing on null.
  QString Focused() const {
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QString();
  }
  // Gives `name` the focus on tab `tab`, as a click on it would.
  void Focus(const char* name, int tab) {
    // The page must be current before one of its controls can take the focus.
    Tabs()->setCurrentIndex(tab);
    // "TabStrip" stands for the tab bar, which is taken from the tab control directly.
    // QLatin1String makes this compare the text; two plain char pointers would compare addresses.
    QWidget* control = name == QLatin1String("TabStrip") ? Tabs()->tabBar() : Get<QWidget>(name);
    control->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
  }
};

}  // namespace

class KeyboardTest : public QObject {
  Q_OBJECT

 private slots:
  void typingGoesToTheTitleAtStart();
  void shortcutsSwitchTabsFromAnywhere_data();
  void shortcutsSwitchTabsFromAnywhere();
  void enterClicksTheFocusedButton_data();
  void enterClicksTheFocusedButton();
  void linksOpenFromTheKeyboard();
  void deleteRemovesTheSelectedEntries_data();
  void deleteRemovesTheSelectedEntries();
};

void KeyboardTest::typingGoesToTheTitleAtStart() {
  Window win;
  QCOMPARE(win.Focused(), QStringLiteral("txtMisc_0"));
  // Without Shift the letter keys type lower case, so K, E, E, P gives "keep". Nothing sets the
  // focus first, since the start focus is what is tested.
  for (const Qt::Key key : {Qt::Key_K, Qt::Key_E, Qt::Key_E, Qt::Key_P}) win.Key(key);
  QCOMPARE(QString::fromStdU16String(win.w.Snapshot().Title), QStringLiteral("keep"));
}

// Each row gives the starting control and its tab, the key, and the tab and control expected
// afterwards. The target depends only on the tab reached: txtMisc_0, cboSPlayer, txtNotes or
// Image2 for tabs 0 to 3, wherever the focus was before.
void KeyboardTest::shortcutsSwitchTabsFromAnywhere_data() {
  QTest::addColumn<QString>("from");
  QTest::addColumn<int>("tab");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<int>("toTab");
  QTest::addColumn<QString>("toField");
  const int ctrl = Qt::ControlModifier, ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
  QTest::newRow("Ctrl+Tab in a line edit")
      << "txtMisc_1" << 0 << int(Qt::Key_Tab) << ctrl << 1 << "cboSPlayer";
  // A multi-line editor has its own use for Page Down and Tab, so this row and the next show that
  // the shortcut wins over the editor.
  QTest::newRow("Ctrl+PgDn in the description")
      << "txtDesc" << 0 << int(Qt::Key_PageDown) << ctrl << 1 << "cboSPlayer";
  QTest::newRow("Ctrl+Tab in the description")
      << "txtDesc" << 0 << int(Qt::Key_Tab) << ctrl << 1 << "cboSPlayer";
  QTest::newRow("Ctrl+Tab in a choice box")
      << "cboCoop" << 1 << int(Qt::Key_Tab) << ctrl << 2 << "txtNotes";
  QTest::newRow("Ctrl+PgDn in a list")
      << "List3" << 2 << int(Qt::Key_PageDown) << ctrl << 3 << "Image2";
  // Forward from tab 3, the last, goes to tab 0; the Ctrl+PgUp row from tab 0 goes the other way,
  // to tab 3.
  QTest::newRow("Ctrl+Tab wraps to the first")
      << "Image3" << 3 << int(Qt::Key_Tab) << ctrl << 0 << "txtMisc_0";
  QTest::newRow("Ctrl+Shift+Tab in the notes")
      << "txtLegal" << 2 << int(Qt::Key_Tab) << ctrlShift << 1 << "cboSPlayer";
  // Qt may report Tab with Shift held as Key_Backtab, depending on the platform, so both forms
  // have a row.
  QTest::newRow("Ctrl+Shift+Backtab on a button")
      << "Command3" << 1 << int(Qt::Key_Backtab) << ctrlShift << 0 << "txtMisc_0";
  QTest::newRow("Ctrl+PgUp wraps to the last")
      << "txtMisc_4" << 0 << int(Qt::Key_PageUp) << ctrl << 3 << "Image2";
  QTest::newRow("Ctrl+PgUp on the tab strip")
      << "TabStrip" << 2 << int(Qt::Key_PageUp) << ctrl << 1 << "cboSPlayer";
  QTest::newRow("Ctrl+Tab on the check box")
      << "chkDisplay" << 2 << int(Qt::Key_Tab) << ctrl << 3 << "Image2";
}

void KeyboardTest::shortcutsSwitchTabsFromAnywhere() {
  QFETCH(QString, from);
  QFETCH(int, tab);
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(int, toTab);
  QFETCH(QString, toField);
  Window win;
  win.Focus(from.toLatin1().constData(), tab);
  // Makes sure the key starts from the intended control. If the focus had not moved there, the
  // checks below would test some other case.
  QCOMPARE(win.Focused(), from);
  const auto before = win.w.Snapshot();

  win.Key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));

  QCOMPARE(win.Tabs()->currentIndex(), toTab);
  QCOMPARE(win.Focused(), toField);
  // The key reached no field: no tab character, no page scrolled into a list.
  QVERIFY(win.w.Snapshot() == before);
}

void KeyboardTest::enterClicksTheFocusedButton_data() {
  QTest::addColumn<int>("key");
  QTest::newRow("Return") << int(Qt::Key_Return);
  QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
}

void KeyboardTest::enterClicksTheFocusedButton() {
  QFETCH(int, key);
  // A real keypad Enter arrives with the keypad modifier set, so the press carries it as well.
  const Qt::KeyboardModifiers modifiers =
      key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
  Window win;
  win.Type("txtMisc_0", QStringLiteral("Castle"));

  // Add... asks for a credit.
  WhenModalShows<QInputDialog>([](QInputDialog* dialog) {
    QTest::keyClicks(dialog->findChild<QLineEdit*>(), QStringLiteral("Jane"));
    dialog->accept();
  });
  win.Focus("Command5", 0);
  // This press opens the dialog, so the handler above must already be waiting; the credit is
  // checked as soon as the press returns.
  win.Key(Qt::Key(key), modifiers);
  QCOMPARE(win.w.Snapshot().Credits, quillory::EntryList{u"Jane"});

  // New empties the form.
  win.Focus("Command2", 0);
  win.Key(Qt::Key(key), modifiers);
  // Title and credits both held a value before, so finding them empty proves that the key clicked
  // the button.
  QVERIFY(win.w.Snapshot().Title.empty());
  QVERIFY(win.w.Snapshot().Credits.empty());
}

void KeyboardTest::linksOpenFromTheKeyboard() {
  // Records each opening with its arguments, so the test can count the calls and compare their
  // targets.
  StandInOpener opener;
  Window win;
  auto* hint = win.Get<QLabel>("lblOver");
  auto* home = win.Get<QLabel>("Image2");

  // From the About tab's strip, Tab reaches the home-page link, and the hint names it.
  win.Focus("TabStrip", 3);
  // Taken while the strip has the focus, to compare with the picture once the link has it.
  const QImage unfocused = home->grab().toImage();
  win.Key(Qt::Key_Tab);
  QCOMPARE(win.Focused(), QStringLiteral("Image2"));
  QCOMPARE(hint->text(), QStringLiteral("Visit our homepage"));
  // The picture shows that it has the focus.
  QVERIFY(home->grab().toImage() != unfocused);

  win.Key(Qt::Key_Tab);
  QCOMPARE(win.Focused(), QStringLiteral("Image3"));
  QCOMPARE(hint->text(), QStringLiteral("Click here to e-mail me"));
  win.Key(Qt::Key_Space);
  // The call may be recorded a little after the key press, so this waits for it.
  QTRY_COMPARE(opener.Calls().size(), 1);
  QCOMPARE(opener.Calls()[0].args, QStringList{QStringLiteral("mailto:") +
                                               QString::fromUtf16(quillory::AuthorMailAddress)});

  win.Key(Qt::Key_Tab, Qt::ShiftModifier);
  QCOMPARE(win.Focused(), QStringLiteral("Image2"));
  QCOMPARE(hint->text(), QStringLiteral("Visit our homepage"));
  win.Key(Qt::Key_Return);
  QTRY_COMPARE(opener.Calls().size(), 2);

  // Leaving the links takes the hint away.
  win.Key(Qt::Key_Tab);
  win.Key(Qt::Key_Tab);
  QVERIFY(win.Focused() != QStringLiteral("Image3"));
  QCOMPARE(hint->text(), QString());
  const auto calls = opener.Calls();
  // Space and Return each acted on their own link, so the two targets differ.
  QVERIFY(calls[0].args != calls[1].args);
  for (const auto& call : calls)
    QVERIFY(call.args == QStringList{QString::fromUtf16(quillory::HomePageAddress)} ||
            call.args[0].startsWith(QLatin1String("mailto:")));
}

void KeyboardTest::deleteRemovesTheSelectedEntries_data() {
  QTest::addColumn<int>("focused");
  QTest::newRow("credits") << 0;
  QTest::newRow("known bugs") << 1;
  QTest::newRow("other maps") << 2;
}

void KeyboardTest::deleteRemovesTheSelectedEntries() {
  QFETCH(int, focused);
  const struct {
    const char* name;
    int tab;
  } lists[] = {{"List1", 0}, {"List2", 1}, {"List3", 2}};
  Window win;
  // Filled in the order of lists, so that the index focused means the same list in both.
  QList<QListWidget*> all;
  for (const auto& l : lists) {
    auto* list = win.Get<QListWidget>(l.name);
    for (const char* entry : {"A", "B", "C", "D"}) list->addItem(QLatin1String(entry));
    all << list;
  }
  const auto& target = lists[focused];
  win.Focus(target.name, target.tab);

  // With an empty selection Delete must do nothing, not fall back on the current row.
  win.Key(Qt::Key_Delete);  // nothing selected
  QCOMPARE(all[focused]->count(), 4);
  for (QListWidget* list : all) {
    // Rows 1 and 3, B and D, are selected in all three lists, so an untouched list shows that the
    // focus decides, not the selection. The rows are not adjacent on purpose of the check: once B
    // is gone, D has moved from row 3 to row 2, and a removal that used the old row numbers would
    // leave A, C, D.
    list->item(1)->setSelected(true);
    list->item(3)->setSelected(true);
  }

  // Delete in another control of the same tab leaves the list alone.
  win.Focus(target.tab == 0   ? "txtMisc_0"
            : target.tab == 1 ? "txtConst_0"
                              : "txtNotes",
            target.tab);
  win.Key(Qt::Key_Delete);
  QCOMPARE(all[focused]->count(), 4);

  win.Focus(target.name, target.tab);
  win.Key(Qt::Key_Delete);
  for (int i = 0; i < all.size(); ++i) {
    QStringList entries;
    for (int row = 0; row < all[i]->count(); ++row) entries << all[i]->item(row)->text();
    // The focused list keeps A and C; the other two keep all four entries although theirs were
    // selected as well.
    QCOMPARE(entries, (i == focused ? QStringList{"A", "C"} : QStringList{"A", "B", "C", "D"}));
  }
}

QTEST_MAIN(KeyboardTest)
#include "tst_keyboard.moc"
