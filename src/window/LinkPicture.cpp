#include "LinkPicture.h"

#include <QKeyEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace quillory {

LinkPicture::LinkPicture(QWidget* parent) : QLabel(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
}

void LinkPicture::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (modifiers == Qt::NoModifier) {
        emit activated();
        return;
      }
      break;
    default:
      break;
  }
  QLabel::keyPressEvent(event);
}

void LinkPicture::focusInEvent(QFocusEvent* event) {
  QLabel::focusInEvent(event);
  update();
  emit focusChanged(true, event->reason());
}

void LinkPicture::focusOutEvent(QFocusEvent* event) {
  QLabel::focusOutEvent(event);
  update();
  emit focusChanged(false, event->reason());
}

void LinkPicture::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  if (!hasFocus()) return;
  QStylePainter painter(this);
  QStyleOptionFocusRect mark;
  mark.initFrom(this);
  // Some styles draw the mark only after the keyboard moved the focus; a picture that has the
  // focus shows it however it got there, or nothing would tell that it has.
  mark.state |= QStyle::State_KeyboardFocusChange | QStyle::State_HasFocus;
  mark.backgroundColor = palette().color(QPalette::Window);
  painter.drawPrimitive(QStyle::PE_FrameFocusRect, mark);
}

}  // namespace quillory
