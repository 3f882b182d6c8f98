// Renders the main window with each tab in front into tab0.png ... in the folder given, so the
// window can be looked at without a desktop.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTextStream>
#include <cstdio>

#include "TabControl.h"
#include "frmMain.h"

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: quillory_screenshots FOLDER\n");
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
  for (int i = 0; i < tabs->count(); ++i) {
    tabs->setCurrentIndex(i);
    QApplication::processEvents();
    const QString file = folder.filePath(QStringLiteral("tab%1.png").arg(i));
    if (!window.grab().save(file)) {
      std::fprintf(stderr, "quillory_screenshots: cannot write %s\n", qPrintable(file));
      return 1;
    }
    QTextStream(stdout) << file << '\n';
  }
  return 0;
}
