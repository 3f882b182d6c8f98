// Renders the main window with each tab in front, under a light and a dark palette, into
// tab0-light.png, tab0-dark.png ... in the folder given, so the window can be looked at without a
// desktop. The scale comes from the environment (QT_SCALE_FACTOR), the style from -style.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTextStream>
#include <cstdio>
#include <utility>

#include "Palettes.h"
#include "TabControl.h"
#include "frmMain.h"

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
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
  return 0;
}
