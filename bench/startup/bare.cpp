// The least a window costs: a Qt Widgets program showing one empty window of Quillory's fixed
// size, and nothing else.

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setFixedSize(610, 366);
  window.show();
  return app.exec();
}
