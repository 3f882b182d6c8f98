// Preloaded into every program the start-up benchmark measures (LD_PRELOAD), so that a program
// built elsewhere ends exactly as ours do: when the application object is made, an event filter
// goes onto it that ends the process once the first window has been painted. The library's
// constructor registers that with Qt as a start-up function before the program's main() runs.
// Every measured program ends the same way: three times (CLOCK_MONOTONIC) and three CPU times (in
// nanoseconds, 8 bytes each) go to the file descriptor named by QUILLORY_PAINT_FD when it is set,
// and the process exits at once, without the teardown that costs the programs different amounts.
// The times: when the application had connected to the display (its start-up functions run then),
// when the first paint began, and when it ended (the end of the last widget's paint event before
// the program returned to its event loop); the CPU time of the whole process and of its main
// thread at that end, taken there, not at the exit: what a program does after its first paint
// (Quillory builds its hidden tabs then) and its teardown are not counted; and the CPU time of the
// whole process when the first paint began, so that the paint's own CPU time is known.

#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace {

std::int64_t Nanoseconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// When the application was made, when the first paint began, when the last widget painted so
// far had been painted; the CPU time of the process and of the main thread by then, which set
// side by side tell how much of the work ran on other threads; and the CPU time of the process
// when the first paint began.
std::int64_t times[6] = {};

void ReportPaintAndExit() {
  if (const char* fd = std::getenv("QUILLORY_PAINT_FD")) {
    const ssize_t written = write(std::atoi(fd), times, sizeof times);
    std::_Exit(written == sizeof times ? 0 : 1);
  }
  std::_Exit(0);
}

class QuitAtFirstPaint : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    if (times[1] == 0) {
      times[1] = Nanoseconds(CLOCK_MONOTONIC);
      times[5] = Nanoseconds(CLOCK_PROCESS_CPUTIME_ID);
    }
    // The widget is painted here and now, so that the time after it is known. A window's
    // children are painted after it, each with a paint event of its own.
    watched->event(event);
    times[2] = Nanoseconds(CLOCK_MONOTONIC);
    times[3] = Nanoseconds(CLOCK_PROCESS_CPUTIME_ID);
    times[4] = Nanoseconds(CLOCK_THREAD_CPUTIME_ID);
    if (widget->isWindow() && !quitting_) {
      quitting_ = true;
      // Queued, so the paint of the window and its children finishes first. Anything the
      // program does after its paint and before it returns to the event loop is not counted.
      QMetaObject::invokeMethod(QCoreApplication::instance(), &ReportPaintAndExit,
                                Qt::QueuedConnection);
    }
    return true;
  }

 private:
  bool quitting_ = false;
};

// Runs when the library is loaded, before the program's main(): nothing the program starts in its
// turn (a helper such as dbus-launch) loads this library, or pays for loading Qt into it.
__attribute__((constructor)) void LeaveNoPreloadToChildren() { unsetenv("LD_PRELOAD"); }

void InstallQuitAtFirstPaint() {
  times[0] = Nanoseconds(CLOCK_MONOTONIC);
  QCoreApplication* app = QCoreApplication::instance();
  app->installEventFilter(new QuitAtFirstPaint(app));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallQuitAtFirstPaint)
