/*
 * Draws a group box as an etched frame with its caption set into the top line, and passes other
 * controls to the base style. The geometry comes from subControlRect alone: drawComplexControl
 * asks it for the frame and caption rectangles, so layout and painting agree.
 */
#include "FrameStyle.h"

#include <qdrawutil.h>
#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionGroupBox>

namespace quillory {

namespace {

// Where the caption starts, and the gap the line leaves on each side of it, in pixels.
constexpr int kCaptionIndent = 6;
constexpr int kCaptionGap = 2;

}  // namespace

FrameStyle::FrameStyle() = default;

FrameStyle* FrameStyle::Shared() {
  static QPointer<FrameStyle> shared;
  // The QPointer turns null when the application deletes its child, so a later call builds a new
  // style instead of returning a dangling pointer.
  if (!shared) {
    shared = new FrameStyle;
    shared->setParent(qApp);
  }
  return shared;
}

QRect FrameStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                 SubControl subControl, const QWidget* widget) const {
  const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
  if (control != CC_GroupBox || !box)
    return QProxyStyle::subControlRect(control, option, subControl, widget);
  const QRect& rect = box->rect;
  const int captionHeight = box->fontMetrics.height();
  switch (subControl) {
    case SC_GroupBoxFrame:
      // With a 15-pixel caption the frame starts 7 pixels down, level with the middle of the text;
      // without one it starts at the top.
      return rect.adjusted(0, box->text.isEmpty() ? 0 : captionHeight / 2, 0, 0);
    case SC_GroupBoxLabel: {
      if (box->text.isEmpty()) return {};
      const int textWidth = box->fontMetrics.size(Qt::TextShowMnemonic, box->text).width();
      // A 40-pixel text gets a 44-pixel label starting 6 pixels in; drawn centred, it keeps 2
      // pixels clear on each side.
      const QRect label(rect.left() + kCaptionIndent, rect.top(), textWidth + 2 * kCaptionGap,
                        captionHeight);
      return label.intersected(rect);
    }
    case SC_GroupBoxContents:
      return rect.adjusted(2, box->text.isEmpty() ? 2 : captionHeight, -2, -2);
    default:
      return {};
  }
}

void FrameStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                    QPainter* painter, const QWidget* widget) const {
  const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
  if (control != CC_GroupBox || !box) {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    return;
  }
  const QRect frame = subControlRect(control, option, SC_GroupBoxFrame, widget);
  const QRect label = subControlRect(control, option, SC_GroupBoxLabel, widget);
  painter->save();
  QRegion line(box->rect);
  // Cutting the caption out of the clip breaks the line there without painting a background over
  // it.
  if (!label.isEmpty()) line -= label;
  painter->setClipRegion(line);
  // Sunken, one pixel wide with no middle line: the etched line of the classic form.
  qDrawShadeRect(painter, frame, box->palette, true, 1, 0);
  painter->restore();
  if (!label.isEmpty())
    drawItemText(painter, label, Qt::AlignCenter | Qt::TextShowMnemonic, box->palette,
                 box->state & State_Enabled, box->text, QPalette::WindowText);
}

}  // namespace quillory
