#pragma once

#include <QLabel>

namespace quillory {

// A picture that stands for a link. Tab reaches it and it then shows the style's focus mark;
// Enter, Return or Space while it has the focus activates it.
class LinkPicture : public QLabel {
  Q_OBJECT

 public:
  explicit LinkPicture(QWidget* parent = nullptr);

 signals:
  void activated();
  // The focus came or went for `reason`.
  void focusChanged(bool hasFocus, Qt::FocusReason reason);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace quillory
