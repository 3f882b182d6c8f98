#pragma once

#include <QListWidget>

namespace quillory {

// A list box of plain text entries, each click toggling one entry's selection. How far it scrolls
// sideways is set from outside and kept whatever entries it holds, so a list can be scrolled to its
// widest entry ever added even after that entry is gone.
class ListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit ListBox(QWidget* parent = nullptr);

  // The width in pixels of the content the list can be scrolled over sideways; 0 turns sideways
  // scrolling off.
  void SetHorizontalExtent(int pixels);
  int HorizontalExtent() const { return horizontalExtent_; }

  // Removes every selected entry in one pass; the others keep their order and the list keeps its
  // scroll position.
  void RemoveSelectedEntries();

 protected:
  void updateGeometries() override;
  // With the focus, a list shows where it is: a frame around the current entry, or around the
  // whole of an empty list, in the colour of the text it surrounds, so that it stands out from its
  // neighbours at least as much as the text does (the style's own cue may be a faint dotted line,
  // or nothing at all in an empty list).
  void paintEvent(QPaintEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  // The second click of a double-click toggles its entry too, as every other click does.
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void FitHorizontalRange();

  int horizontalExtent_ = 0;
};

}  // namespace quillory
