#pragma once

#include <QWidget>

class QStackedWidget;
class QTabBar;

namespace quillory {

// A tab control whose pages cover the whole control, the tab strip included, so that the controls
// on a page are placed relative to the control's top-left corner. (QTabWidget places its pages
// below the strip instead, at a height that depends on the style.)
class TabControl : public QWidget {
  Q_OBJECT

 public:
  explicit TabControl(int stripHeight, QWidget* parent = nullptr);

  // Adds a tab with `caption` and returns its page.
  QWidget* AddTab(const QString& caption);

  int count() const;
  int currentIndex() const;
  void setCurrentIndex(int index);
  QWidget* page(int index) const;
  QTabBar* tabBar() const { return bar_; }
  // The colour the style fills the pane under the pages with, under `palette`.
  QColor PaneColour(const QPalette& palette) const;

 signals:
  void currentChanged(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int stripHeight_;
  QTabBar* bar_;
  QStackedWidget* pages_;
};

}  // namespace quillory
