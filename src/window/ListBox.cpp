#include "ListBox.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QScrollBar>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace quillory {

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::MultiSelection);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Every entry is one line in the same font, so one entry's height serves for all. Measuring each
  // entry instead costs a text layout per entry every time the list lays itself out, which it does
  // after every change: far too slow for a long list. The rows' width comes from the extent.
  setUniformItemSizes(true);
  // An entry wider than its row is cut off at the edge, not shortened with an ellipsis.
  setTextElideMode(Qt::ElideNone);
}

void ListBox::SetHorizontalExtent(int pixels) {
  horizontalExtent_ = std::max(0, pixels);
  updateGeometries();
}

void ListBox::updateGeometries() {
  if (count() > 0) {
    // QListView sizes the sideways range, and the width of every row, from the content width,
    // which its layout takes from the entries; give it the extent as that width instead, so that
    // it shows or hides the scroll bar for the same range as ours.
    resizeContents(horizontalExtent_, contentsSize().height());
    QListWidget::updateGeometries();
  } else {
    // QListView zeroes both ranges of an empty list; the sideways one is ours.
    QAbstractItemView::updateGeometries();
    verticalScrollBar()->setRange(0, 0);
  }
  FitHorizontalRange();
}

bool ListBox::viewportEvent(QEvent* event) {
  const bool handled = QListWidget::viewportEvent(event);
  // The other scroll bar appearing or going changes how much of the extent is in view at once.
  if (event->type() == QEvent::Resize) FitHorizontalRange();
  return handled;
}

void ListBox::paintEvent(QPaintEvent* event) {
  QListWidget::paintEvent(event);
  if (!hasFocus()) return;
  constexpr int kWidth = 2;
  const QModelIndex current = currentIndex();
  QRect around = viewport()->rect();
  QColor colour = palette().color(QPalette::Text);
  if (current.isValid()) {
    around = visualRect(current);
    if (selectionModel()->isSelected(current)) colour = palette().color(QPalette::HighlightedText);
  }
  // Drawn inside the entry, where only its own background is next to it.
  around.adjust(kWidth / 2, kWidth / 2, -(kWidth + 1) / 2, -(kWidth + 1) / 2);
  QPainter painter(viewport());
  painter.setPen(QPen(colour, kWidth));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(around);
}

void ListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  // QAbstractItemView takes the second press of a double-click as no press at all.
  QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->scenePosition(),
                    event->globalPosition(), event->button(), event->buttons(), event->modifiers(),
                    event->pointingDevice());
  mousePressEvent(&press);
  event->setAccepted(press.isAccepted());
}

void ListBox::FitHorizontalRange() {
  QScrollBar* bar = horizontalScrollBar();
  const int page = viewport()->width();
  bar->setPageStep(page);
  bar->setRange(0, std::max(0, horizontalExtent_ - page));
}

void ListBox::RemoveSelectedEntries() {
  // Taking rows out one at a time shifts the rest of the model each time and lets the selection
  // model rescan its ranges each time: quadratic in a long list. Rebuilding from the kept entries
  // costs one pass.
  const int n = count();
  std::vector<bool> selected(static_cast<std::size_t>(n), false);
  bool any = false;
  for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
    selected[static_cast<std::size_t>(index.row())] = true;
    any = true;
  }
  if (!any) return;

  QStringList kept;
  kept.reserve(n);
  for (int row = 0; row < n; ++row) {
    if (!selected[static_cast<std::size_t>(row)]) kept.append(item(row)->text());
  }

  // The scroll position stays as it was: the view sets its ranges again only at its next layout,
  // when the kept entries are back.
  clear();
  addItems(kept);
}

}  // namespace quillory
