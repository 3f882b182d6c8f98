/*
 * Lays a tab bar over full-size pages and paints the pane behind them. The bar holds the current
 * index, and its change signal first switches the page stack and then goes out as the control's
 * own. AddTab appends to both in step, so one index serves for both.
 */
#include "TabControl.h"

#include <QImage>
#include <QPainter>
#include <QStackedWidget>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QTabBar>

namespace quillory {

namespace {

// Tabs as tall as the strip; QTabBar widens them to share the strip's whole width.
class StripBar : public QTabBar {
 public:
  using QTabBar::QTabBar;

 protected:
  QSize tabSizeHint(int index) const override {
    // The height is the one resizeEvent gave the bar, not the style's own.
    return {QTabBar::tabSizeHint(index).width(), height()};
  }
  QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }
};

}  // namespace

TabControl::TabControl(int stripHeight, QWidget* parent)
    : QWidget(parent),
      stripHeight_(stripHeight),
      bar_(new StripBar(this)),
      pages_(new QStackedWidget(this)) {
  bar_->setObjectName(QStringLiteral("TabStrip"));
  bar_->setDrawBase(false);
  bar_->setExpanding(true);
  bar_->setUsesScrollButtons(false);
  // The pages reach up under the strip; the strip stays on top of them.
  pages_->lower();
  // Connected before the forwarding below: slots run in this order, so listeners find the new page
  // already in front.
  connect(bar_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
  connect(bar_, &QTabBar::currentChanged, this, &TabControl::currentChanged);
}

QWidget* TabControl::AddTab(const QString& caption) {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabPage%1").arg(pages_->count()));
  // The stack takes ownership of the page. It goes in before its tab, because the first tab added
  // becomes current at once and signals index 0.
  pages_->addWidget(page);
  bar_->addTab(caption);
  return page;
}

int TabControl::count() const { return pages_->count(); }

int TabControl::currentIndex() const { return bar_->currentIndex(); }

void TabControl::setCurrentIndex(int index) { bar_->setCurrentIndex(index); }

QWidget* TabControl::page(int index) const { return pages_->widget(index); }

QColor TabControl::PaneColour(const QPalette& palette) const {
  QImage pane(32, 32, QImage::Format_ARGB32_Premultiplied);
  // What stands behind the control shows where the style leaves the pane unfilled.
  pane.fill(palette.color(QPalette::Window));
  QPainter painter(&pane);
  QStyleOptionTabWidgetFrame option;
  option.initFrom(this);
  // Set after initFrom, which fills in the widget's own palette and rectangle.
  option.palette = palette;
  option.rect = pane.rect();
  option.shape = bar_->shape();
  option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  style()->drawPrimitive(QStyle::PE_FrameTabWidget, &option, &painter, this);
  painter.end();
  // The centre, pixel (15, 15), lies away from the frame's border lines.
  return pane.pixelColor(pane.rect().center());
}

void TabControl::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionTabWidgetFrame pane;
  pane.initFrom(this);
  pane.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  pane.shape = bar_->shape();
  pane.tabBarSize = bar_->size();
  pane.tabBarRect = bar_->geometry();
  // With no tabs the index is -1 and the selected rectangle stays empty.
  if (bar_->currentIndex() >= 0)
    pane.selectedTabRect = bar_->tabRect(bar_->currentIndex()).translated(bar_->pos());
  const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
  // The pane starts a little above the strip's lower edge, so tabs and frame join: a strip of 22
  // with an overlap of 2 puts its top at 20.
  pane.rect = rect().adjusted(0, stripHeight_ - overlap, 0, 0);
  painter.drawPrimitive(QStyle::PE_FrameTabWidget, pane);
}

void TabControl::resizeEvent(QResizeEvent*) {
  bar_->setGeometry(0, 0, width(), stripHeight_);
  pages_->setGeometry(rect());
}

}  // namespace quillory
