#pragma once

#include <QProxyStyle>

namespace quillory {

// Frames as on the classic form: the frame's etched line runs through the middle of its caption,
// which interrupts it, and nothing is painted inside. The caption's own height is all the room
// the line takes from the top, so every control placed below half a caption stands inside the
// frame. Everything but frames is left to the application's style.
class FrameStyle : public QProxyStyle {
  Q_OBJECT

 public:
  FrameStyle();

  // One style for every frame of the program, deleted with the application.
  static FrameStyle* Shared();

  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                       SubControl subControl, const QWidget* widget) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override;
};

}  // namespace quillory
