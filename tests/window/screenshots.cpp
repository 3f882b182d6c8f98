// Renders the main window with each tab in front, under a light and a dark palette, into
// tab0-light.png, tab0-dark.png ... in the folder given, and the filled form beside its preview
// into preview-light.png and preview-dark.png, so the windows can be looked at without a desktop.
// The scale comes from the environment (QT_SCALE_FACTOR), the style from -style.
#include <QApplication>
#include <QDir>
#include <QKeySequence>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <cstdio>
#include <utility>

#include "CommandKeys.h"
#include "FilledForm.h"
#include "MapTextPreview.h"
#include "Palettes.h"
#include "TabControl.h"
#include "frmMain.h"

namespace {

// The form and the preview side by side, as they stand on a desktop.
QPixmap FormBesidePreview(QWidget& form, QWidget& preview) {
  const QPixmap left = form.grab();
  const QPixmap right = preview.grab();
  const qreal ratio = left.devicePixelRatio();
  constexpr int kGap = 12;
  QPixmap both(QSize(left.width() + right.width() + int(kGap * ratio),
                     std::max(left.height(), right.height())));
  both.setDevicePixelRatio(ratio);
  both.fill(QColor(96, 96, 96));
  QPainter painter(&both);
  painter.drawPixmap(0, 0, left);
  painter.drawPixmap(QPointF(left.width() / ratio + kGap, 0), right);
  return both;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The preview keeps its place in a folder of its own here, not in the user's settings.
  QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  const QStringList args = QCoreApplication::arguments();
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: quillory_screenshots [-style STYLE] FOLDER\n");
    return 2;
  }
  const QDir folder(args[1]);
  if (!folder.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "quillory_screenshots: cannot create %s\n", qPrintable(args[1]));
    return 1;
  }

  quillory::frmMain window;
  window.show();
  auto* tabs = window.findChild<quillory::TabControl*>(QStringLiteral("SSTab1"));
  const std::pair<const char*, QPalette> palettes[] = {{"light", LightPalette()},
                                                       {"dark", DarkPalette()}};
  for (const auto& [name, palette] : palettes) {
    QApplication::setPalette(palette);
    for (int i = 0; i < tabs->count(); ++i) {
      tabs->setCurrentIndex(i);
      QApplication::processEvents();
      const QString file =
          folder.filePath(QStringLiteral("tab%1-%2.png").arg(i).arg(QLatin1String(name)));
      if (!window.grab().save(file)) {
        std::fprintf(stderr, "quillory_screenshots: cannot write %s\n", qPrintable(file));
        return 1;
      }
      QTextStream(stdout) << file << '\n';
    }
  }

  // The filled form, an e-mail address without its @ and a character the code page cannot hold,
  // the cursor in the description, and its preview.
  quillory::MapInfo form = quillory::testsupport::FilledForm();
  form.AuthorEmail = u"renee.example.com";
  form.Description = u"A keep on a rock\r\nwith two towers \u2192 and a lake below";
  window.Fill(form);
  tabs->setCurrentIndex(0);
  QTest::keySequence(&window, quillory::CommandKeys::PreviewKey());
  auto* preview = window.findChild<quillory::MapTextPreview*>();
  preview->resize(preview->width(), window.height());
  auto* description = window.findChild<QPlainTextEdit*>(QStringLiteral("txtDesc"));
  description->setFocus();
  description->moveCursor(QTextCursor::End);
  for (const auto& [name, palette] : palettes) {
    QApplication::setPalette(palette);
    QApplication::processEvents();
    const QString file = folder.filePath(QStringLiteral("preview-%1.png").arg(QLatin1String(name)));
    if (!FormBesidePreview(window, *preview).save(file)) {
      std::fprintf(stderr, "quillory_screenshots: cannot write %s\n", qPrintable(file));
      return 1;
    }
    QTextStream(stdout) << file << '\n';
  }
  return 0;
}
