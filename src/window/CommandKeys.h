#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QWidget;

namespace quillory {

// The window's commands on the platform's standard keys, and the menu a right-click on the
// window's background shows, each entry with its key, so that the commands can be found from the
// window alone.
class CommandKeys : public QObject {
  Q_OBJECT

 public:
  struct Commands {
    std::function<void()> open;
    // Ctrl+S: Compile where it is on, Compile As otherwise.
    std::function<void()> save;
    std::function<void()> compileAs;
    std::function<void()> compile;
    std::function<bool()> compileIsOn;
    std::function<void()> preview;
    std::function<void()> about;
    std::function<void()> exit;
  };

  // The keys work anywhere in `window`, which owns what this makes.
  CommandKeys(QWidget* window, Commands commands);

  // The keys, as the platform names them.
  static QKeySequence OpenKey();
  static QKeySequence SaveKey();
  static QKeySequence SaveAsKey();
  static QKeySequence QuitKey();
  static QKeySequence AboutKey();
  // Ctrl+P: the preview of the file Compile writes (the program prints nothing).
  static QKeySequence PreviewKey();
  // "Ctrl+Shift+S", as menus and tooltips show a key.
  static QString KeyText(const QKeySequence& key);

  // Shows the background's menu at `globalPos`: Open..., Compile As..., Compile, Preview, About.
  void ShowMenu(const QPoint& globalPos);

 private:
  QWidget* window_;
  Commands commands_;
};

}  // namespace quillory
