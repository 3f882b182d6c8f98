// Linked into a start-up measuring program beside its own main(): when the application object is
// made, an event filter goes onto it that ends the event loop once the first window has been
// painted, so the process lives exactly from start to first paint.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

namespace {

class QuitAtFirstPaint : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !quitting_) {
      const auto* widget = qobject_cast<QWidget*>(watched);
      if (widget && widget->isWindow()) {
        quitting_ = true;
        // Queued, so the paint of the window and its children finishes first.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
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
