#include <QApplication>

#include "CommandLine.h"
#include "frmMain.h"

int main(int argc, char* argv[]) {
  // The command line needs no display, so it runs before anything of the window is made.
  if (quillory::WantsCommandLine(argc, argv)) return quillory::RunCommandLine(argc, argv);
  QApplication app(argc, argv);
  quillory::frmMain window;
  window.show();
  return app.exec();
}
