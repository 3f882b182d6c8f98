#include <QApplication>

#include "frmMain.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  quillory::frmMain window;
  window.show();
  return app.exec();
}
