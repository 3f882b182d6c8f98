// The coloured labels and the hint under light and dark palettes: the design's colours on a light
// one, readable ones of the same hue on a dark one, measured against what is painted behind them.
#include <QApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "CommandKeys.h"
#include "FilledForm.h"
#include "MapTextPreview.h"
#include "Palettes.h"
#include "ReadableColour.h"
#include "ShownWindow.h"
#include "TabControl.h"

using quillory::ContrastRatio;

namespace {

const QColor kDarkRed(128, 0, 0);
const QColor kNavy(0, 0, 128);
const QColor kPurple(128, 0, 128);
const QColor kBurntOrange(192, 64, 0);

struct ColouredLabel {
  const char* name;
  int tab;
  QColor design;
};

const ColouredLabel kLabels[] = {
    {"Label1", 0, kDarkRed},
    {"Label2", 0, kDarkRed},
    {"Label3", 0, kNavy},
    {"Label4", 0, kNavy},
    {"Label16", 0, kNavy},
    {"Label5", 0, kDarkRed},
    {"Label6", 1, kPurple},
    {"Label7", 1, kPurple},
    {"Label8", 1, kPurple},
    {"Label22", 1, kPurple},
    {"Label9", 1, kPurple},
    {"Label10", 1, kPurple},
    {"Label17", 1, kPurple},
    {"Label15", 1, kBurntOrange},
    {"Label14", 1, kBurntOrange},
    {"Label12", 1, kBurntOrange},
    {"Label11", 1, kBurntOrange},
    {"Label18", 1, kBurntOrange},
    {"Label13", 1, kBurntOrange},
    {"Label23", 1, kBurntOrange},
    // On the big picture, whatever the palette.
    {"lblversion", 3, kDarkRed},
};

// The colour painted most often over `rect` of `image`: what the text of a label stands on.
QColor Background(const QImage& image, const QRect& rect) {
  QHash<QRgb, int> counts;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) ++counts[image.pixel(x, y)];
  QRgb most = 0;
  int mostCount = 0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > mostCount) std::tie(most, mostCount) = std::pair(it.key(), it.value());
  return QColor::fromRgb(most);
}

// How far apart two hues are, in degrees round the circle.
int HueDistance(const QColor& a, const QColor& b) {
  const int d = std::abs(a.hslHue() - b.hslHue()) % 360;
  return std::min(d, 360 - d);
}

}  // namespace

class PaletteTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanup() { QApplication::setPalette(LightPalette()); }
  void labelsStayReadable_data();
  void labelsStayReadable();
  void previewHintLinksStayReadable_data();
  void previewHintLinksStayReadable();

 private:
  QTemporaryDir settings_;
};

void PaletteTest::initTestCase() {
  // The preview's place is kept here, not in the home of whoever runs the tests.
  QVERIFY(settings_.isValid());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path());
}

void PaletteTest::labelsStayReadable_data() {
  QTest::addColumn<QPalette>("palette");
  QTest::addColumn<bool>("dark");
  QPalette white = LightPalette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::Button, Qt::white);
  QTest::newRow("light") << LightPalette() << false;
  QTest::newRow("white") << white << false;
  QTest::newRow("dark grey") << DarkPalette() << true;
  QTest::newRow("black") << DarkPalette(Qt::black) << true;
  QTest::newRow("slate") << DarkPalette(QColor(49, 54, 59)) << true;
  QTest::newRow("dark blue") << DarkPalette(QColor(20, 24, 48)) << true;
}

void PaletteTest::labelsStayReadable() {
  QFETCH(QPalette, palette);
  QFETCH(bool, dark);
  // The window is made under the light palette and follows the change, as on a theme switch.
  ShownWindow win;
  QApplication::setPalette(palette);
  QCoreApplication::processEvents();
  auto* tabs = win.Get<quillory::TabControl>("SSTab1");

  for (int tab : {0, 1, 3}) {
    tabs->setCurrentIndex(tab);
    QCoreApplication::processEvents();
    const QImage shown = win.w.grab().toImage();
    for (const ColouredLabel& l : kLabels) {
      if (l.tab != tab) continue;
      auto* label = win.Get<QLabel>(l.name);
      const QColor colour = label->palette().color(QPalette::WindowText);
      const QColor behind = Background(shown, QRect(label->mapTo(&win.w, QPoint()), label->size()));
      const double contrast = ContrastRatio(colour, behind);
      const QString what = QStringLiteral("%1: %2 on %3, contrast %4")
                               .arg(QLatin1String(l.name), colour.name(), behind.name())
                               .arg(contrast, 0, 'f', 2);
      QVERIFY2(contrast >= quillory::kMinimumContrast, qPrintable(what));
      if (!dark || QLatin1String(l.name) == QLatin1String("lblversion")) {
        QVERIFY2(colour == l.design, qPrintable(what));
      } else {
        QVERIFY2(HueDistance(colour, l.design) <= 2, qPrintable(what));
        QVERIFY2(colour.lightness() > l.design.lightness(), qPrintable(what));
      }
    }
  }

  auto* hint = win.Get<QLabel>("lblOver");
  const QColor hintBack = hint->palette().color(QPalette::Window);
  const QColor hintText = hint->palette().color(QPalette::WindowText);
  QCOMPARE(hintBack, dark ? palette.color(QPalette::Window) : QColor(224, 224, 224));
  QCOMPARE(hintText, palette.color(QPalette::WindowText));
  QVERIFY(ContrastRatio(hintText, hintBack) >= quillory::kMinimumContrast);

  // Back on the light palette, the design's colours return exactly.
  QApplication::setPalette(LightPalette());
  QCoreApplication::processEvents();
  for (const ColouredLabel& l : kLabels)
    QCOMPARE(win.Get<QLabel>(l.name)->palette().color(QPalette::WindowText), l.design);
  QCOMPARE(hint->palette().color(QPalette::Window), QColor(224, 224, 224));
}

void PaletteTest::previewHintLinksStayReadable_data() {
  QTest::addColumn<QPalette>("palette");
  QTest::addColumn<bool>("dark");
  // A theme that sets its dark colours but leaves the links Qt's own dark blue.
  QPalette darkWithBlueLinks = DarkPalette();
  darkWithBlueLinks.setColor(QPalette::Link, QPalette().color(QPalette::Link));
  QTest::newRow("light") << LightPalette() << false;
  QTest::newRow("dark") << DarkPalette() << true;
  QTest::newRow("dark, blue links") << darkWithBlueLinks << true;
}

void PaletteTest::previewHintLinksStayReadable() {
  QFETCH(QPalette, palette);
  QFETCH(bool, dark);
  // The hints are shown under the light palette, then the theme changes.
  ShownWindow win;
  quillory::MapInfo form = quillory::testsupport::FilledForm();
  form.AuthorEmail = u"renee";
  win.w.Fill(form);
  QTest::keySequence(win.Get<QWidget>("txtMisc_0"), quillory::CommandKeys::PreviewKey());
  auto* preview = win.w.findChild<quillory::MapTextPreview*>();
  QVERIFY(preview && QTest::qWaitForWindowExposed(preview));
  QApplication::setPalette(palette);
  QCoreApplication::processEvents();

  auto* hints = preview->findChild<QLabel*>(QStringLiteral("previewHints"));
  QVERIFY(hints->isVisible());
  const QImage shown = hints->grab().toImage();
  const QColor behind = Background(shown, shown.rect());
  // The link's underline is drawn in the link's own colour: the most frequent colour but the
  // background's.
  QHash<QRgb, int> counts;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      if (shown.pixel(x, y) != behind.rgb()) ++counts[shown.pixel(x, y)];
  QVERIFY(!counts.isEmpty());
  QRgb most = 0;
  int mostCount = 0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > mostCount) std::tie(most, mostCount) = std::pair(it.key(), it.value());
  const QColor link = QColor::fromRgb(most);
  const QString what = QStringLiteral("link %1 on %2").arg(link.name(), behind.name());
  QVERIFY2(ContrastRatio(link, behind) >= quillory::kMinimumContrast, qPrintable(what));
  const QColor design = palette.color(QPalette::Link);
  if (dark)
    QVERIFY2(HueDistance(link, design) <= 2, qPrintable(what));
  else
    QVERIFY2(link == design, qPrintable(what));
}

QTEST_MAIN(PaletteTest)
#include "tst_palette.moc"
