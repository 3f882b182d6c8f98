// Everything can be reached and found from the window alone: every focusable control has a name
// of its own for screen readers, the commands are on the standard keys, named in the tooltips and
// offered by a right-click on the window, and a map file dropped on the window fills in Map
// Filename.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include "CommandKeys.h"
#include "ListBox.h"
#include "Palettes.h"
#include "ReadableColour.h"
#include "ShownWindow.h"
#include "TabControl.h"

using quillory::CommandKeys;

namespace {

// Qt gives no interface for a widget it cannot describe. That case comes back as an empty string,
// so the tests see it as a missing name.
QString AccessibleText(QWidget* widget, QAccessible::Text kind) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  return face ? face->text(kind) : QString();
}

}  // namespace

// Drives a real window with keys, clicks and drops, and looks its controls up by object name. Each
// test builds a ShownWindow of its own, so typed text and the current tab do not carry over, and
// the slots ending in _data supply the rows for the test they are named after. A modal dialog or
// menu can hold up the call that opens it, so its answer is always queued before the key or click.
// What the answer saw goes into locals and is checked once control is back in the test.
class ReachTest : public QObject {
  Q_OBJECT

 private slots:
  void everyFocusableControlHasANameOfItsOwn();
  void commandsAreOnTheStandardKeys_data();
  void commandsAreOnTheStandardKeys();
  void rightClickOffersTheCommandsWithTheirKeys();
  void focusCueStandsOutInEveryList_data();
  void focusCueStandsOutInEveryList();
  void droppedFileWithAnyBytesInItsNameOpens();
  void fileWithAnyBytesInItsNameGoesThroughTheDialogs();
  void droppedMapFileFillsInMapFilename_data();
  void droppedMapFileFillsInMapFilename();
};

void ReachTest::everyFocusableControlHasANameOfItsOwn() {
  ShownWindow win;
  auto* tabs = win.Get<quillory::TabControl>("SSTab1");
  // Maps an accessible name to the object name of the control that has it. It lives outside the
  // tab loop, so two controls on different tabs may not share a name either.
  QHash<QString, QString> owners;
  QStringList problems;
  for (int tab = 0; tab < tabs->count(); ++tab) {
    // Controls on a page that is not current are not visible and the loop below would skip them,
    // so the page has to be turned first.
    tabs->setCurrentIndex(tab);
    for (QWidget* control : tabs->page(tab)->findChildren<QWidget*>()) {
      // The policy is a set of bits: StrongFocus and WheelFocus contain TabFocus and pass, while
      // ClickFocus and NoFocus do not.
      if (!(control->focusPolicy() & Qt::TabFocus) || !control->isVisible()) continue;
      // A choice box's text field stands for the box, under the box's name.
      QWidget* named = control;
      if (auto* box = qobject_cast<QComboBox*>(control->parentWidget())) named = box;
      const QString name = AccessibleText(control, QAccessible::Name);
      if (name.isEmpty()) {
        problems << control->objectName() + QStringLiteral(" has no name");
        continue;
      }
      const QString owner = owners.value(name);
      // Meeting a name again under the same object name is no clash: an editable choice box and
      // its text field both count as the box.
      if (!owner.isEmpty() && owner != named->objectName())
        problems
            << QStringLiteral("%1 and %2 are both \"%3\"").arg(owner, named->objectName(), name);
      owners.insert(name, named->objectName());
    }
  }
  // Problems are gathered over all tabs and reported together, so one run lists every control that
  // needs a name.
  QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));

  // Each field by its own label, described by the label's tooltip; a list by its frame.
  struct Expected {
    const char* control;
    const char* name;
    const char* description;
  };
  const Expected expected[] = {
      {"txtMisc_0", "Map Title", "Title of your map"},
      {"txtMisc_3", "Author email", "E-mail address of author (ie. yourname@example.com)"},
      {"txtDesc", "Description", "Describe your map here"},
      {"cboSPlayer", "Single Player", "Can the map be used for Signle Player?"},
      {"txtMax", "Max # players", "Maximum number of players the map can handle"},
      {"txtConst_4", "Compile Machine",
       "Compile machine statistics (ie. Pentium 200 MMX, 32 megs of RAM)"},
      {"cboMod", "Intended MOD", "The modification this map was made for"},
      {"List2", "Known Bugs", ""},
      {"txtLegal", "Legal Stuff", ""},
      {"Command6", "Add a 'Known Bug'", "Add a 'Known Bug'"},
  };
  for (const Expected& e : expected) {
    QWidget* control = win.Get<QWidget>(e.control);
    QCOMPARE(AccessibleText(control, QAccessible::Name), QLatin1String(e.name));
    // An empty description in the table means "not checked", not "must be empty": List2 and
    // txtLegal are compared by name alone.
    if (*e.description)
      QCOMPARE(AccessibleText(control, QAccessible::Description), QLatin1String(e.description));
  }
  // Qt can take a field's name from the label whose buddy it is. The link is checked by itself
  // because a name set directly on the field would satisfy the table without it.
  QCOMPARE(win.Get<QLabel>("Label1")->buddy(), win.Get<QWidget>("txtMisc_0"));
  QVERIFY(AccessibleText(win.Get<QWidget>("Image2"), QAccessible::Description)
              .contains(QLatin1String("http")));
}

// The text in "expected" also picks the check: "dialog ..." is compared with the title of the file
// dialog that opens, "written" looks into the compiled file, "quit" waits for the event loop to
// end and "About" looks at the current tab. Save has two rows because its result depends on
// whether Compile is on; Save As must ask for a name even when it is.
void ReachTest::commandsAreOnTheStandardKeys_data() {
  QTest::addColumn<QKeySequence>("key");
  QTest::addColumn<bool>("compileOn");
  QTest::addColumn<QString>("expected");
  QTest::newRow("Open") << CommandKeys::OpenKey() << false << QStringLiteral("dialog Open");
  QTest::newRow("Save, Compile off: Compile As")
      << CommandKeys::SaveKey() << false << QStringLiteral("dialog Save As");
  QTest::newRow("Save, Compile on: Compile")
      << CommandKeys::SaveKey() << true << QStringLiteral("written");
  QTest::newRow("Save As") << CommandKeys::SaveAsKey() << true << QStringLiteral("dialog Save As");
  QTest::newRow("Quit") << CommandKeys::QuitKey() << false << QStringLiteral("quit");
  QTest::newRow("About") << CommandKeys::AboutKey() << false << QStringLiteral("About");
}

void ReachTest::commandsAreOnTheStandardKeys() {
  QFETCH(QKeySequence, key);
  QFETCH(bool, compileOn);
  QFETCH(QString, expected);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("map.txt"));
  ShownWindow win;
  if (compileOn) win.CompileAs(path);
  // Typed after CompileAs, so a file written by that call cannot hold "Keyed" yet. Finding it
  // later shows that the key press did the writing.
  win.Type("txtMisc_0", QStringLiteral("Keyed"));
  QWidget* field = win.Get<QWidget>("txtMisc_0");
  win.w.activateWindow();
  // Shortcuts are matched only in the active window, and activation can take a while to arrive
  // from the window system.
  QVERIFY(QTest::qWaitForWindowActive(&win.w));

  // Only where a dialog is to come: an answerer left waiting would take the next test's dialog.
  QString seen;
  if (expected.startsWith(QLatin1String("dialog")))
    WhenModalShows<QFileDialog>([&seen](QFileDialog* dialog) {
      seen = QStringLiteral("dialog ") + dialog->windowTitle();
      dialog->reject();
    });
  // Quitting has no effect before an event loop runs, so the key is sent by a zero timer that
  // fires once exec() has started. If the key does not quit, the second timer ends the loop after
  // five seconds with code 1, and the comparison with 0 fails instead of the test hanging.
  if (expected == QLatin1String("quit")) {
    QTimer::singleShot(0, field, [&] { QTest::keySequence(field, key); });
    QTimer giveUp;
    giveUp.setSingleShot(true);
    connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    giveUp.start(5000);
    QCOMPARE(QCoreApplication::exec(), 0);
    return;
  }
  // The written file and the About tab must be right as soon as the key press returns, so they are
  // checked once. The dialog's title is polled, which also allows for a dialog that opens a little
  // later.
  QTest::keySequence(field, key);
  if (expected == QLatin1String("written"))
    QVERIFY(Contents(path).contains("Keyed"));
  else if (expected == QLatin1String("About"))
    QCOMPARE(win.Get<quillory::TabControl>("SSTab1")->currentIndex(), 3);
  else
    QTRY_COMPARE(seen, expected);
  // The tooltips name the keys.
  QVERIFY(
      win.Get<QWidget>("Command3")
          ->toolTip()
          .endsWith(QStringLiteral("(%1)").arg(CommandKeys::KeyText(CommandKeys::SaveAsKey()))));
  QVERIFY(win.Get<QWidget>("cmdSave")->toolTip().endsWith(
      QStringLiteral("(%1)").arg(CommandKeys::KeyText(CommandKeys::SaveKey()))));
}

void ReachTest::rightClickOffersTheCommandsWithTheirKeys() {
  ShownWindow win;
  QStringList entries;
  // Starts as true so that a menu without a Compile entry, or one that never showed, fails the
  // check below.
  bool compileEnabled = true;
  QString previewTip;
  WhenShows<QMenu>(&QApplication::activePopupWidget, [&](QMenu* menu) {
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      // Text and key are joined by a tab, so one list comparison covers wording, keys and order.
      // Separators are left out of it.
      entries << action->text() + QLatin1Char('\t') + CommandKeys::KeyText(action->shortcut());
      if (action->text() == QLatin1String("Compile")) compileEnabled = action->isEnabled();
      if (action->text() == QLatin1String("Preview")) previewTip = action->toolTip();
    }
    for (QAction* action : menu->actions())
      if (action->text() == QLatin1String("About")) menu->setActiveAction(action);
    // Return on the active entry chooses About as a keyboard user would. The tab index at the end
    // of the test shows that the command ran.
    QTest::keyClick(menu, Qt::Key_Return);
  });
  // On a tab page, beside the fields.
  QWidget* page = win.Get<QWidget>("Frame1")->parentWidget();
  // Five pixels in from the bottom right corner of the page. The event carries this point both in
  // page and in screen coordinates.
  const QPoint at(page->width() - 5, page->height() - 5);
  QContextMenuEvent click(QContextMenuEvent::Mouse, at, page->mapToGlobal(at));
  QApplication::sendEvent(page, &click);
  const auto key = [](const QKeySequence& k) { return CommandKeys::KeyText(k); };
  QCOMPARE(entries, QStringList({QStringLiteral("Open...\t") + key(CommandKeys::OpenKey()),
                                 QStringLiteral("Compile As...\t") + key(CommandKeys::SaveAsKey()),
                                 QStringLiteral("Compile\t") + key(CommandKeys::SaveKey()),
                                 QStringLiteral("Preview\t") + key(CommandKeys::PreviewKey()),
                                 QStringLiteral("About\t") + key(CommandKeys::AboutKey())}));
  // Compile is off in a fresh window, so the entry must be listed but disabled.
  QVERIFY(!compileEnabled);
  QVERIFY(previewTip.endsWith(QStringLiteral("(%1)").arg(key(CommandKeys::PreviewKey()))));
  QCOMPARE(win.Get<quillory::TabControl>("SSTab1")->currentIndex(), 3);
}

void ReachTest::focusCueStandsOutInEveryList_data() {
  QTest::addColumn<bool>("dark");
  QTest::addColumn<int>("entries");
  QTest::addColumn<bool>("selected");
  // Two palettes with three list states each give six rows.
  for (const bool dark : {false, true}) {
    const char* palette = dark ? "dark" : "light";
    QTest::addRow("%s, empty list", palette) << dark << 0 << false;
    QTest::addRow("%s, current entry", palette) << dark << 3 << false;
    QTest::addRow("%s, current entry selected", palette) << dark << 3 << true;
  }
}

// Draws the list into an image and compares the colour of the focus cue with the colour inside it.
// A contrast of 3 to 1 is the usual minimum for graphics that have to be seen.
void ReachTest::focusCueStandsOutInEveryList() {
  QFETCH(bool, dark);
  QFETCH(int, entries);
  QFETCH(bool, selected);
  // Set before the window is built, so the window starts out with these colours. The palette
  // belongs to the whole application, so the light one is put back once the inner block has
  // destroyed the window.
  QApplication::setPalette(dark ? DarkPalette() : LightPalette());
  {
    ShownWindow win;
    auto* list = win.Get<quillory::ListBox>("List1");
    for (int i = 0; i < entries; ++i) win.w.AppendEntry(list, QStringLiteral("e"));
    if (entries > 0) {
      // Both flags make the middle entry current; Clear leaves it unselected, so the cue is tested
      // on the plain background as well as on the highlight.
      list->setCurrentRow(1, selected ? QItemSelectionModel::Select : QItemSelectionModel::Clear);
    }
    list->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(list->hasFocus());
    const QImage shown = list->viewport()->grab().toImage();
    // The image is in device pixels while the list's rectangles are in logical ones. At a ratio of
    // 2, the point (30, 1) is read from pixel (60, 2).
    const qreal ratio = shown.devicePixelRatio();
    const auto at = [&](int x, int y) { return shown.pixelColor(QPoint(x, y) * ratio); };
    // An empty list has no entry to mark, so the cue is looked for around the whole viewport.
    const QRect row =
        entries > 0 ? list->visualRect(list->currentIndex()) : list->viewport()->rect();
    // Three quarters of the way along lies well past the short text "e", so no letter is sampled.
    // An entry can be wider than the view: with a right edge of 199 and a view 160 wide, x is 160
    // * 3 / 4 = 120.
    const int x = std::min(row.right(), list->viewport()->width()) * 3 / 4;
    // The cue along the top of the entry (or the list) against what it surrounds.
    const QColor cue = at(x, row.top() + 1);
    const QColor inside = at(x, row.center().y());
    QVERIFY2(quillory::ContrastRatio(cue, inside) >= 3.0,
             qPrintable(QStringLiteral("cue %1 on %2").arg(cue.name(), inside.name())));
  }
  QApplication::setPalette(LightPalette());
}

void ReachTest::droppedFileWithAnyBytesInItsNameOpens() {
#ifdef _WIN32
  QSKIP("file names are UTF-16 on Windows");
#else
  QTemporaryDir dir;
  // 0xFF is no part of UTF-8: the name is bytes, and the drop's address carries them.
  const QByteArray name = QFile::encodeName(dir.path()) + "/bad\xff.txt";
  // Made with the system call because a QString cannot carry the byte 0xFF: a name passed through
  // QFile would be encoded as a different one.
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  QVERIFY(fd >= 0);
  const QByteArray text = "Title : Byte named\r\n";
  QCOMPARE(::write(fd, text.constData(), static_cast<size_t>(text.size())), text.size());
  ::close(fd);
  auto mime = std::make_unique<QMimeData>();
  // Slashes are kept and the odd byte becomes %FF, so the address ends in "/bad%FF.txt". It is
  // built from encoded bytes, as going through a QString path would lose the byte.
  mime->setUrls({QUrl::fromEncoded("file://" + name.toPercentEncoding("/"))});
  ShownWindow win;
  QVERIFY(Drop(win.Get<QWidget>("Label1"), std::move(mime)));
  QTRY_COMPARE(win.Get<QLineEdit>("txtMisc_0")->text(), QStringLiteral("Byte named"));
  ::unlink(name.constData());
#endif
}

// Takes one file through opening, compiling and Save As by way of the name the dialog shows, which
// is not its real name. After each step the bytes on disk are read under the real name.
void ReachTest::fileWithAnyBytesInItsNameGoesThroughTheDialogs() {
#ifdef _WIN32
  QSKIP("file names are UTF-16 on Windows");
#else
  QTemporaryDir dir;
  const QByteArray folder = QFile::encodeName(dir.path());
  const QByteArray name = folder + "/bad\xff.txt";
  const QByteArray sibling = folder + "/bad\xfe\xfe.txt";
  const auto write = [](const QByteArray& at, const QByteArray& text) {
    const int fd = ::open(at.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, text.constData(), static_cast<size_t>(text.size())), text.size());
    ::close(fd);
  };
  // Opens by raw bytes and hands the descriptor to QFile, which closes it on destruction. A file
  // that cannot be opened reads as empty, so the checks on its contents fail.
  const auto read = [](const QByteArray& at) {
    QFile file(QFile::decodeName(at));
    const int fd = ::open(at.constData(), O_RDONLY);
    QByteArray bytes;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return bytes;
    return file.readAll();
  };
  quillory::MapInfo info;
  info.Title = u"Byte named";
  write(name, Compiled(info));
  // Another name the dialog shows differently (two bytes, two replacement characters) must not
  // be taken for it.
  write(sibling, QByteArray("Title : Sibling\r\n"));
  // The dialogs show each byte that is not UTF-8 as U+FFFD: that is the name the user picks.
  const QString shown = QFile::decodeName(name);

  ShownWindow win;
  WhenModalShows<QFileDialog>([&](QFileDialog* dialog) {
    // Should the dialog not take the name, it says so in a box of its own: close both, so that
    // the test fails rather than waits.
    QTimer::singleShot(3000, dialog, [dialog] {
      // A message box on top is modal over the dialog, so it is closed first. The dialog is the
      // timer's context: once it has been destroyed, this no longer runs.
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->reject();
      dialog->reject();
    });
    EnterFileName(dialog, shown);
  });
  QTest::keySequence(&win.w, QKeySequence::Open);
  QTRY_COMPARE(win.Get<QLineEdit>("txtMisc_0")->text(), QStringLiteral("Byte named"));
  // The file must open without a complaint, and no dialog may be left that would catch the keys
  // and clicks below.
  QCOMPARE(QApplication::activeModalWidget(), nullptr);

  // Compile writes the very file back, and Save As over it replaces it after asking; no file of
  // the shown name appears.
  win.Type("txtMisc_0", QStringLiteral(" again"));
  win.Click("cmdSave");
  // The title grows from "Byte named" to "Byte named again" and then "Byte named again and again".
  // Including the line break in the search keeps one stage from passing for another.
  QVERIFY2(read(name).contains("Byte named again\r\n"), read(name).constData());
  win.Type("txtMisc_0", QStringLiteral(" and again"));
  QCOMPARE(win.SaveAsStart().name, QFileInfo(shown).fileName());
  MessageSeen question;
  WhenModalShows<QFileDialog>([&](QFileDialog* dialog) {
    // Queued inside the dialog's own answer because the question about replacing the file comes up
    // only after Return is pressed there.
    AnswerMessageBox(QMessageBox::Yes, &question);
    // The suggested name, taken as it stands.
    QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")), Qt::Key_Return);
  });
  win.Click("Command3");
  QCOMPARE(question.count, 1);
  QVERIFY2(read(name).contains("Byte named again and again\r\n"), read(name).constData());
  QCOMPARE(read(sibling), QByteArray("Title : Sibling\r\n"));
  // The shown name holds a real U+FFFD, which is encoded as three valid bytes. Saving under it
  // would leave a new file beside the original.
  QVERIFY(!QFileInfo::exists(shown));
  // Counted with readdir, which returns names as bytes, decodable or not. Names starting with a
  // dot are passed over, among them "." and "..", so only the file and its sibling remain.
  int entries = 0;
  if (DIR* listing = ::opendir(folder.constData())) {
    while (const dirent* entry = ::readdir(listing)) entries += entry->d_name[0] != '.';
    ::closedir(listing);
  }
  QCOMPARE(entries, 2);
  // QTemporaryDir cannot see these names to remove them.
  ::unlink(name.constData());
  ::unlink(sibling.constData());
#endif
}

// The upper-case row checks both that the ending is recognised in either case and that the name is
// filled in with its case kept.
void ReachTest::droppedMapFileFillsInMapFilename_data() {
  QTest::addColumn<QString>("name");
  for (const char* name : {"castle.bsp", "CASTLE.BSP", "e1m1.map", "doom.wad", "pak0.pk3",
                           "maps.pk4", "pak1.pak", "duke.grp", "ctf-face.unr", "release.zip"})
    QTest::newRow(name) << QString::fromLatin1(name);
}

void ReachTest::droppedMapFileFillsInMapFilename() {
  QFETCH(QString, name);
  QTemporaryDir dir;
  const QString path = dir.filePath(name);
  // The length is given because the text holds zero bytes: without it the array would stop after
  // the four letters.
  WriteFile(path, QByteArray("IBSP\0\0\0", 7));
  ShownWindow win;
  // A marker: had the dropped file been read as a map's text, this title would have been replaced.
  win.Type("txtMisc_0", QStringLiteral("Kept"));
  QVERIFY(Drop(win.Get<QWidget>("Label1"), FilesDrag({path})));
  // Only the file name goes into the field, without its folder.
  QTRY_COMPARE(win.Get<QLineEdit>("txtMisc_1")->text(), name);
  // Nothing was read: no message, and the title stays.
  QTest::qWait(50);
  QCOMPARE(QApplication::activeModalWidget(), nullptr);
  QCOMPARE(win.Get<QLineEdit>("txtMisc_0")->text(), QStringLiteral("Kept"));
}

QTEST_MAIN(ReachTest)
#include "tst_reach.moc"
