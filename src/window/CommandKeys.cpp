/*
 * Binds the window's commands to shortcut keys and offers most of the same callbacks in a context
 * menu. The constructor adds one action per key to the window; the menu makes short-lived actions
 * of its own that display those keys. Both take the keys from the same static functions, so what
 * the menu shows is what is bound. Callbacks are called without a check, so the caller must set
 * them all.
 */
#include "CommandKeys.h"

#include <QAction>
#include <QMenu>
#include <QWidget>
#include <utility>

namespace quillory {

namespace {

// A standard key, or `fallback` where the platform binds none (Windows has no standard Save As
// and Quit keys).
QKeySequence StandardOr(QKeySequence::StandardKey key, const QKeySequence& fallback) {
  // A platform may list several bindings for one command; only the first is bound and shown.
  const QList<QKeySequence> keys = QKeySequence::keyBindings(key);
  return keys.isEmpty() ? fallback : keys.front();
}

}  // namespace

QKeySequence CommandKeys::OpenKey() {
  return StandardOr(QKeySequence::Open, QKeySequence(Qt::CTRL | Qt::Key_O));
}
QKeySequence CommandKeys::SaveKey() {
  return StandardOr(QKeySequence::Save, QKeySequence(Qt::CTRL | Qt::Key_S));
}
QKeySequence CommandKeys::SaveAsKey() {
  return StandardOr(QKeySequence::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
}
QKeySequence CommandKeys::QuitKey() {
  return StandardOr(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q));
}
QKeySequence CommandKeys::AboutKey() {
  return StandardOr(QKeySequence::HelpContents, QKeySequence(Qt::Key_F1));
}

QKeySequence CommandKeys::PreviewKey() { return QKeySequence(Qt::CTRL | Qt::Key_P); }

QString CommandKeys::KeyText(const QKeySequence& key) {
  return key.toString(QKeySequence::NativeText);
}

CommandKeys::CommandKeys(QWidget* window, Commands commands)
    : QObject(window), window_(window), commands_(std::move(commands)) {
  // The action must be added to the window, not just be its child, for its shortcut to work there.
  // The inner lambda holds its own copy of the callback.
  const auto onKey = [this](const QKeySequence& key, const std::function<void()>& run) {
    auto* action = new QAction(window_);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [run] { run(); });
    window_->addAction(action);
  };
  onKey(OpenKey(), commands_.open);
  // This key runs save, while the menu's Compile entry shows the same key but runs compile, and is
  // greyed out when compileIsOn returns false.
  onKey(SaveKey(), commands_.save);
  onKey(SaveAsKey(), commands_.compileAs);
  onKey(QuitKey(), commands_.exit);
  onKey(AboutKey(), commands_.about);
  onKey(PreviewKey(), commands_.preview);
}

void CommandKeys::ShowMenu(const QPoint& globalPos) {
  QMenu menu(window_);
  menu.setObjectName(QStringLiteral("backgroundMenu"));
  menu.setToolTipsVisible(true);
  QList<std::pair<QAction*, std::function<void()>>> entries;
  const auto entry = [&](const QString& text, const QKeySequence& key,
                         const std::function<void()>& run) {
    QAction* action = menu.addAction(text);
    // Shown, not bound: the window's own keys do the work.
    action->setShortcut(key);
    // With the window's context, the key would be bound twice while the menu exists, and Qt
    // triggers neither action of an ambiguous shortcut.
    action->setShortcutContext(Qt::WidgetShortcut);
    action->setShortcutVisibleInContextMenu(true);
    entries.append({action, run});
    return action;
  };
  entry(QStringLiteral("Open..."), OpenKey(), commands_.open);
  entry(QStringLiteral("Compile As..."), SaveAsKey(), commands_.compileAs);
  entry(QStringLiteral("Compile"), SaveKey(), commands_.compile)
      ->setEnabled(commands_.compileIsOn());
  entry(QStringLiteral("Preview"), PreviewKey(), commands_.preview)
      ->setToolTip(QStringLiteral("Show the file as Compile will write it, as you type (%1)")
                       .arg(KeyText(PreviewKey())));
  menu.addSeparator();
  entry(QStringLiteral("About"), AboutKey(), commands_.about);
  // The command runs once the menu has closed, as a click on its button would.
  const QAction* chosen = menu.exec(globalPos);
  // A dismissed menu returns null, which matches no entry, so nothing runs. The actions belong to
  // the menu, which lives until this function returns, so the pointers still hold.
  for (const auto& [action, run] : entries)
    if (action == chosen) run();
}

}  // namespace quillory
