// The floor of a form: a Qt Widgets program showing a window of Quillory's size with one line of
// text in the form's font. Drawing any text at all means finding, loading and rasterising a font,
// which the empty window never does.

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include "FormFont.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setFixedSize(610, 366);
  window.setFont(quillory::WindowFont());
  QLabel line(QStringLiteral("Misc. map info (Title, Filename, etc.)"), &window);
  line.move(16, 16);
  window.show();
  return app.exec();
}
