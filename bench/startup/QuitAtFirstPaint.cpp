// Linked into a start-up measuring program beside its own main(): when the application object is
// made, an event filter goes onto it that ends the process once the first window has been
// painted. Every measured program ends the same way, so the process lives exactly from its start to
// its first paint: the time of that paint (CLOCK_MONOTONIC, in nanoseconds, as 8 bytes) goes to
// the file descriptor named by QUILLORY_PAINT_FD when it is set, and the process exits at once,
// without the teardown that costs the programs different amounts.

#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace {

void ReportPaintAndExit() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::int64_t nanoseconds = std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
  if (const char* fd = std::getenv("QUILLORY_PAINT_FD")) {
    const ssize_t written = write(std::atoi(fd), &nanoseconds, sizeof nanoseconds);
    std::_Exit(written == sizeof nanoseconds ? 0 : 1);
  }
  std::_Exit(0);
}

class QuitAtFirstPaint : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !quitting_) {
      const auto* widget = qobject_cast<QWidget*>(watched);
      if (widget && widget->isWindow()) {
        quitting_ = true;
        // Queued, so the paint of the window and its children and the flush to the screen
        // finish first.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &ReportPaintAndExit,
                                  Qt::QueuedConnection);
      }
    }
    return false;
  }

 private:
  bool quitting_ = false;
};

void InstallQuitAtFirstPaint() {
  QCoreApplication* app = QCoreApplication::instance();
  app->installEventFilter(new QuitAtFirstPaint(app));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallQuitAtFirstPaint)
