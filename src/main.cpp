#include <QApplication>

#include "CommandLine.h"
#include "QuilloryConfig.h"
#include "frmMain.h"

int main(int argc, char* argv[]) {
  // The command line needs no display, so it runs before anything of the window is made.
  if (quillory::WantsCommandLine(argc, argv)) return quillory::RunCommandLine(argc, argv);
  QApplication app(argc, argv);
  QGuiApplication::setDesktopFileName(QString::fromUtf16(quillory::DesktopFileName));
  quillory::frmMain window;
  window.show();
  return app.exec();
}
