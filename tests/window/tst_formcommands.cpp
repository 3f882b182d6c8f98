// New, Exit and the choice boxes' memory, driven through the real window.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "AnsiCodePage.h"
#include "ListBox.h"
#include "LocalDate.h"
#include "MapText.h"
#include "QuilloryConfig.h"
#include "ShownWindow.h"
#include "TabControl.h"

using quillory::ListBox;

namespace {

// Drives a shown form window through clicks, typed text and focus changes, then compares its
// snapshot, list items or written file with the expected state. Each test builds its own Window,
// so no form state passes between tests, and a _data function supplies the rows for the test of
// the same name. A choice box appends its text to its list when the focus leaves it, so those
// tests move the focus for real. The answer to a modal question is set up before the click that
// raises it, because the test reads the result right after that click.
struct Window : ShownWindow {
  // Gives `name` the focus as a click on it would, on its own tab.
  void Focus(const char* name) {
    auto* control = Get<QWidget>(name);
    // The tab is found by ancestry, so callers need not know it; a control on none of the four
    // pages leaves the current tab alone. The switch comes before setFocus because a widget on a
    // hidden page cannot take the focus at once.
    for (int tab = 0; tab < 4; ++tab)
      if (Get<quillory::TabControl>("SSTab1")->page(tab)->isAncestorOf(control))
        Get<quillory::TabControl>("SSTab1")->setCurrentIndex(tab);
    control->setFocus(Qt::MouseFocusReason);
    // Runs what the focus change has queued before the caller compares anything.
    QCoreApplication::processEvents();
  }
};

}  // namespace

class FormCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  void newEmptiesAllButThreeFields();
  void newThenCompileAsksBeforeWritingOverTheLastMap_data();
  void newThenCompileAsksBeforeWritingOverTheLastMap();
  void endsAtOnceWithoutAsking_data();
  void endsAtOnceWithoutAsking();
  void leavingAChoiceBoxRemembersItsText_data();
  void leavingAChoiceBoxRemembersItsText();
  void pickedChoiceIsRememberedOnLeaving();
  void openingTheListIsNotLeaving();
};

void FormCommandsTest::newEmptiesAllButThreeFields() {
  Window win;
  for (const char* name :
       {"txtMisc_0", "txtMisc_1", "txtMisc_2", "txtMisc_3", "txtMisc_4", "txtConst_0", "txtConst_1",
        "txtConst_2", "txtConst_3", "txtConst_4", "txtDesc", "txtNotes", "txtLegal", "txtMax"})
    win.Type(name, QStringLiteral("typed"));
  for (const char* name : kChoiceBoxes) win.Type(name, QStringLiteral("Yes, with bots"));
  for (const char* name : {"List1", "List2", "List3"})
    win.w.AppendEntry(win.Get<ListBox>(name), QStringLiteral("entry"));
  win.Get<QCheckBox>("chkDisplay")->setChecked(true);
  // Read before New is clicked, because the list of suggestions must come through unchanged.
  const QStringList suggestions = Items(*win.Get<QComboBox>("cboSPlayer"));

  win.Click("Command2");

  // A default MapInfo plus the three kept values. Comparing whole snapshots fails both when a
  // fourth field survives and when one of these three is lost.
  quillory::MapInfo expected;
  expected.Botmatch = u"Yes, with bots";
  expected.IntendedMod = u"Yes, with bots";
  expected.MaxPlayers = u"typed";
  expected.Legal.clear();  // emptied, not the default text again
  QCOMPARE(win.w.Snapshot(), expected);
  // The check box and the suggestions are compared on their own, as form state that New leaves
  // alone.
  QVERIFY(win.Get<QCheckBox>("chkDisplay")->isChecked());
  QCOMPARE(Items(*win.Get<QComboBox>("cboSPlayer")), suggestions);
}

void FormCommandsTest::newThenCompileAsksBeforeWritingOverTheLastMap_data() {
  QTest::addColumn<bool>("yes");
  QTest::newRow("No keeps the last map") << false;
  QTest::newRow("Yes writes the new one") << true;
}

void FormCommandsTest::newThenCompileAsksBeforeWritingOverTheLastMap() {
  QFETCH(bool, yes);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("map.txt"));
  Window win;
  win.Type("txtMisc_0", QStringLiteral("Castle"));
  win.Type("cboBot", QStringLiteral("Yes"));
  win.w.AppendEntry(win.Get<ListBox>("List1"), QStringLiteral("Jane"));
  win.CompileAs(path);
  // The exact bytes are kept, so the No row can show that the file was not rewritten, even with
  // equal content in another layout.
  const QByteArray castle = Contents(path);
  QVERIFY(castle.contains("Castle"));

  win.Click("Command2");
  // New empties the fields but not the file name, so the next Compile still aims at the old map.
  // That is why it has to ask.
  QCOMPARE(win.w.LastFileName(), path);
  QVERIFY(win.Get<QPushButton>("cmdSave")->isEnabled());
  MessageSeen question;
  AnswerMessageBox(yes ? QMessageBox::Yes : QMessageBox::No, &question);
  win.Click("cmdSave");
  QCOMPARE(question.count, 1);
  QCOMPARE(question.text, QStringLiteral("Write this new map over map.txt?"));
  // With No as the default, a stray Enter keeps the file.
  QCOMPARE(question.defaultButton, QMessageBox::No);
  if (!yes) {
    QCOMPARE(Contents(path), castle);
    return;
  }
  // Only the bot choice typed above outlives New here; the title and the credit must be gone from
  // the file.
  quillory::MapInfo emptied;
  emptied.Botmatch = u"Yes";
  emptied.Legal.clear();
  const std::string expected =
      quillory::ToAnsiCodePage(quillory::CompileMapText(emptied, quillory::TodayText(),
                                                        quillory::ProgramVersion,
                                                        quillory::HomePageAddress))
          .bytes;
  QCOMPARE(Contents(path), QByteArray::fromStdString(expected));
  // Asked once: the file holds the new map now.
  win.Type("txtMisc_0", QStringLiteral("Tower"));
  win.Click("cmdSave");
  QCOMPARE(question.count, 1);
  QVERIFY(Contents(path).contains("Tower"));
}

void FormCommandsTest::endsAtOnceWithoutAsking_data() {
  QTest::addColumn<bool>("exitButton");
  QTest::newRow("Exit") << true;
  QTest::newRow("close box") << false;
}

void FormCommandsTest::endsAtOnceWithoutAsking() {
  QFETCH(bool, exitButton);
  Window win;
  win.Type("txtMisc_0", QStringLiteral("never compiled"));
  win.w.AppendEntry(win.Get<ListBox>("List1"), QStringLiteral("unsaved"));
  // Queued so that it runs inside exec() below. Ending the program before the loop has started
  // would not make that later exec() return.
  QTimer::singleShot(0, &win.w, [&] {
    if (exitButton)
      win.Click("Command1");
    else
      win.w.close();
  });
  // Any question would keep the event loop running until this gives up.
  QTimer giveUp;
  giveUp.setSingleShot(true);
  // Exit code 1 tells a timeout apart from the normal end, which gives 0.
  connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  giveUp.start(5000);
  QCOMPARE(QCoreApplication::exec(), 0);
  QVERIFY(!win.w.isVisible());
}

void FormCommandsTest::leavingAChoiceBoxRemembersItsText_data() {
  QTest::addColumn<QByteArray>("box");
  for (const char* name : kChoiceBoxes) QTest::newRow(name) << QByteArray(name);
}

void FormCommandsTest::leavingAChoiceBoxRemembersItsText() {
  QFETCH(QByteArray, box);
  const char* name = box.constData();
  Window win;
  auto* choice = win.Get<QComboBox>(name);
  const QStringList before = Items(*choice);

  win.Focus(name);
  // Empty text is remembered too: a box with n items has n + 1 after this visit.
  win.Focus("txtMax");  // left empty
  QCOMPARE(Items(*choice), before + QStringList{QString()});

  win.Focus(name);
  TypeText(choice->lineEdit(), QStringLiteral("N"));
  // Leaves by the Tab key instead of a click, which must append just the same, making n + 2 items.
  QTest::keyClick(choice->lineEdit(), Qt::Key_Tab);
  QCOMPARE(Items(*choice), before + QStringList({QString(), QStringLiteral("N")}));
  QCOMPARE(choice->currentText(), QStringLiteral("N"));

  // The same text again is appended again.
  win.Focus(name);
  // A third visit without typing: the box still shows N, so leaving adds a second N instead of
  // skipping the duplicate.
  win.Focus("txtConst_0");
  QCOMPARE(Items(*choice).count(QStringLiteral("N")), 2);
}

void FormCommandsTest::pickedChoiceIsRememberedOnLeaving() {
  Window win;
  auto* box = win.Get<QComboBox>("cboSPlayer");
  win.Focus("cboSPlayer");
  box->showPopup();
  auto* view = box->view();
  // The popup may take a while to appear, and a click sent before that would miss its row.
  QTRY_VERIFY(view->isVisible());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    view->visualRect(box->model()->index(0, 0)).center());
  QTRY_VERIFY(!view->isVisible());
  QCOMPARE(box->currentText(), QStringLiteral("Yes"));
  // Picking a row and closing the popup adds nothing yet; the append waits until the focus leaves
  // the box.
  QCOMPARE(Items(*box), (QStringList{"Yes", "No"}));

  win.Focus("cboCoop");
  // The picked text was already row 0 and is still appended, so two items become three.
  QCOMPARE(Items(*box), (QStringList{"Yes", "No", "Yes"}));
  QCOMPARE(box->currentText(), QStringLiteral("Yes"));
}

void FormCommandsTest::openingTheListIsNotLeaving() {
  Window win;
  auto* box = win.Get<QComboBox>("cboIntended");
  const QStringList before = Items(*box);
  // An open popup takes the keyboard from the box, which Qt reports as a focus loss with a popup
  // reason. The list must not grow from that, neither on opening nor on closing.
  win.Focus("cboIntended");
  box->showPopup();
  QTRY_VERIFY(box->view()->isVisible());
  QCOMPARE(Items(*box), before);
  box->hidePopup();
  QTRY_VERIFY(!box->view()->isVisible());
  QCOMPARE(Items(*box), before);
  // The box has the focus again, so a real leave can still follow.
  QVERIFY(box->hasFocus());
}

QTEST_MAIN(FormCommandsTest)
#include "tst_formcommands.moc"
