#pragma once

class QLineEdit;

namespace quillory {

// Sets up a one-line field as the form's fields work: it holds text of any length, and never a
// line break. Each CR LF, CR or LF that arrives by paste, drop or any other edit becomes one
// space, so no character around it is lost and the compiled file keeps one line per field.
void SetUpSingleLineBox(QLineEdit& box);

}  // namespace quillory
