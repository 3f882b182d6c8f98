#include "SingleLineText.h"

#include <QLineEdit>
#include <QValidator>
#include <limits>

namespace quillory {

namespace {

// A line edit lets its validator rewrite the text after every change, whatever made it; this one
// accepts all text and only turns line breaks into spaces, keeping the cursor where it was.
class LineBreaksToSpaces : public QValidator {
 public:
  using QValidator::QValidator;

  State validate(QString& input, int& pos) const override {
    if (!input.contains(QLatin1Char('\r')) && !input.contains(QLatin1Char('\n'))) return Acceptable;
    QString joined;
    joined.reserve(input.size());
    int newPos = pos;
    for (qsizetype i = 0; i < input.size(); ++i) {
      const QChar c = input[i];
      if (c == QLatin1Char('\r') && i + 1 < input.size() && input[i + 1] == QLatin1Char('\n')) {
        // The pair becomes one space: a cursor after it moves back by the one dropped.
        if (i + 1 < pos) --newPos;
        ++i;
        joined += QLatin1Char(' ');
      } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
        joined += QLatin1Char(' ');
      } else {
        joined += c;
      }
    }
    input = joined;
    pos = newPos;
    return Acceptable;
  }
};

}  // namespace

void SetUpSingleLineBox(QLineEdit& box) {
  // Qt cuts a line edit's text at 32,767 characters by default.
  box.setMaxLength(std::numeric_limits<int>::max());
  box.setValidator(new LineBreaksToSpaces(&box));
}

}  // namespace quillory
