#pragma once

class QGroupBox;
class QLabel;
class QWidget;

namespace quillory {

// Names `field` for assistive technology by the label beside it, which becomes its buddy: the
// label's text without the colon or question mark it ends in, so that the label stays the one
// source of the name. The label's tooltip, which says what the field is for, describes it; a
// label without one leaves the field's own tooltip as its description.
void NameByLabel(QLabel* label, QWidget* field);

// Names `field`, alone in `frame`, by the frame's title, without the dots it may end in.
void NameByFrame(const QGroupBox* frame, QWidget* field);

}  // namespace quillory
