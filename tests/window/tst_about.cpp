// The About tab: the version label, the hint that follows the pointer, and the two links handed to
// a stand-in for the desktop's opener.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QTabBar>
#include <QWindow>
#include <QtTest>

#include "QuilloryConfig.h"
#include "ShownWindow.h"
#include "TabControl.h"

namespace {

struct Window : ShownWindow {
  quillory::TabControl* tabs = Get<quillory::TabControl>("SSTab1");
  QLabel* hint = Get<QLabel>("lblOver");

  Window() {
    tabs->setCurrentIndex(3);
    QCoreApplication::processEvents();
  }
  QWidget* Control(const QString& name) { return w.findChild<QWidget*>(name); }
  // A point of the window over `place`: a control's centre, the tab strip, or a spot of the About
  // page that no control covers.
  QPoint PointOver(const QString& place) {
    if (place == QLatin1String("strip")) {
      QTabBar* strip = tabs->tabBar();
      return strip->mapTo(&w, strip->tabRect(1).center());
    }
    if (place == QLatin1String("page")) {
      QWidget* page = tabs->page(3);
      for (int y = page->height() - 1; y > 0; y -= 4)
        for (int x = page->width() / 2; x < page->width(); x += 4)
          if (!page->childAt(x, y)) return page->mapTo(&w, QPoint(x, y));
      qFatal("the About page has no bare spot");
    }
    QWidget* control = Control(place);
    return control->mapTo(&w, control->rect().center());
  }
  // Moves the pointer there as the desktop does: the move goes to the widget under it.
  void MoveTo(const QString& place) {
    const QPoint at = PointOver(place);
    QWidget* under = w.childAt(at);
    if (!under) under = &w;
    QTest::mouseMove(under, under->mapFrom(&w, at));
  }
};

}  // namespace

class AboutTest : public QObject {
  Q_OBJECT

 private slots:
  void versionIsShownFromTheStart();
  void picturesFitTheScreensScale();
  void picturesFollowTheWindowToAnotherScreen();
  void hintFollowsThePointer_data();
  void hintFollowsThePointer();
  void picturesOpenTheirLinks_data();
  void picturesOpenTheirLinks();
};

void AboutTest::versionIsShownFromTheStart() {
  ShownWindow win;
  QCOMPARE(win.Get<QLabel>("lblversion")->text(), QStringLiteral("v1.10"));
}

// Run at scale 1 and 2: each picture has a pixel of its own for every pixel of the screen, and at
// scale 1 it is the small one, read only when the About tab first shows.
void AboutTest::picturesFitTheScreensScale() {
  ShownWindow win;
  const qreal ratio = win.w.devicePixelRatioF();
  const QList<QLabel*> pictures = {win.Get<QLabel>("Image1"), win.Get<QLabel>("Image2"),
                                   win.Get<QLabel>("Image3")};
  for (QLabel* picture : pictures) QVERIFY(picture->pixmap().isNull());

  win.Get<quillory::TabControl>("SSTab1")->setCurrentIndex(3);
  for (QLabel* picture : pictures) {
    const QPixmap pixmap = picture->pixmap();
    const QSize needed = (QSizeF(picture->size()) * ratio).toSize();
    QVERIFY2(pixmap.width() >= needed.width() && pixmap.height() >= needed.height(),
             qPrintable(picture->objectName()));
    if (ratio == 1) QCOMPARE(pixmap.size(), picture->size());
  }

  // The title bar's and task bar's icon sizes, the largest one only where a screen needs it.
  int largest = 0;
  for (const QSize& size : win.w.windowIcon().availableSizes())
    largest = std::max(largest, size.width());
  QCOMPARE(largest, ratio > 1 ? 128 : 64);
}

// Run with two screens, the second at scale 2: moved there, the window draws its pictures anew.
void AboutTest::picturesFollowTheWindowToAnotherScreen() {
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.size() < 2 || screens[0]->devicePixelRatio() == screens[1]->devicePixelRatio())
    QSKIP("needs two screens of different scales");
  ShownWindow win;
  auto* about = win.Get<QLabel>("Image1");
  win.Get<quillory::TabControl>("SSTab1")->setCurrentIndex(3);
  QCOMPARE(about->pixmap().size(), about->size());

  win.w.windowHandle()->setScreen(screens[1]);
  win.w.move(screens[1]->geometry().topLeft() + QPoint(10, 10));
  QTRY_COMPARE(win.w.devicePixelRatioF(), screens[1]->devicePixelRatio());
  QTRY_COMPARE(about->pixmap().size(), about->size() * 2);
  int largest = 0;
  for (const QSize& size : win.w.windowIcon().availableSizes())
    largest = std::max(largest, size.width());
  QCOMPARE(largest, 128);
}

void AboutTest::hintFollowsThePointer_data() {
  QTest::addColumn<QStringList>("moves");
  QTest::addColumn<QString>("hint");
  const QString home = QStringLiteral("Visit our homepage");
  const QString mail = QStringLiteral("Click here to e-mail me");
  QTest::newRow("home") << QStringList{"Image2"} << home;
  QTest::newRow("home to mail") << QStringList{"Image2", "Image3"} << mail;
  QTest::newRow("home, mail, home") << QStringList{"Image2", "Image3", "Image2"} << home;
  QTest::newRow("onto the hint clears") << QStringList{"Image3", "lblOver"} << QString();
  QTest::newRow("onto the bare page clears") << QStringList{"Image2", "page"} << QString();
  QTest::newRow("onto the tab strip clears") << QStringList{"Image3", "strip"} << QString();
  QTest::newRow("onto a text label stays") << QStringList{"Image2", "Label20"} << home;
  QTest::newRow("onto the big picture stays") << QStringList{"Image3", "Image1"} << mail;
  QTest::newRow("cleared, then a label") << QStringList{"Image2", "page", "Label21"} << QString();
}

void AboutTest::hintFollowsThePointer() {
  QFETCH(QStringList, moves);
  QFETCH(QString, hint);
  Window win;
  QCOMPARE(win.hint->text(), QString());
  for (const QString& place : moves) win.MoveTo(place);
  QCOMPARE(win.hint->text(), hint);
}

void AboutTest::picturesOpenTheirLinks_data() {
  QTest::addColumn<QString>("picture");
  QTest::addColumn<QString>("target");
  QTest::newRow("home page") << QStringLiteral("Image2")
                             << QString::fromUtf16(quillory::HomePageAddress);
  QTest::newRow("mail") << QStringLiteral("Image3")
                        << QStringLiteral("mailto:") +
                               QString::fromUtf16(quillory::AuthorMailAddress);
}

void AboutTest::picturesOpenTheirLinks() {
  QFETCH(QString, picture);
  QFETCH(QString, target);
  StandInOpener opener;
  Window win;
  QWidget* control = win.Control(picture);
  QCOMPARE(control->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseClick(control, Qt::LeftButton);
  QTRY_COMPARE(opener.Calls().size(), 1);
  const auto call = opener.Calls().front();
  QCOMPARE(call.args, QStringList{target});
  QCOMPARE(call.folder, QDir(QCoreApplication::applicationDirPath()).canonicalPath());
}

QTEST_MAIN(AboutTest)
#include "tst_about.moc"
