#include "ListBox.h"

#include <QScrollBar>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace quillory {

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::MultiSelection);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void ListBox::SetHorizontalExtent(int pixels) {
  horizontalExtent_ = std::max(0, pixels);
  ApplyHorizontalExtent();
}

void ListBox::updateGeometries() {
  // The base class sizes the sideways range to the widest current entry; put ours back.
  QListWidget::updateGeometries();
  ApplyHorizontalExtent();
}

void ListBox::ApplyHorizontalExtent() {
  QScrollBar* bar = horizontalScrollBar();
  const int page = viewport()->width();
  bar->setRange(0, std::max(0, horizontalExtent_ - page));
  bar->setPageStep(page);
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

  const int top = verticalScrollBar()->value();
  const int left = horizontalScrollBar()->value();
  clear();
  addItems(kept);
  executeDelayedItemsLayout();
  verticalScrollBar()->setValue(top);
  horizontalScrollBar()->setValue(left);
}

}  // namespace quillory
