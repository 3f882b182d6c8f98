// The yardstick for Quillory's start-up: a Qt Widgets program showing one empty window of the same
// fixed size, and nothing else.

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setFixedSize(610, 346);
  window.show();
  return app.exec();
}
