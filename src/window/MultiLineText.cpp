#include "MultiLineText.h"

#include <QPlainTextEdit>
#include <QTextDocument>

namespace quillory {

void SetUpMultiLineBox(QPlainTextEdit& box) {
  box.setLineWrapMode(QPlainTextEdit::NoWrap);
  box.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  box.setTabChangesFocus(true);
}

Text MultiLineText(const QPlainTextEdit& box) {
  // toPlainText() would turn no-break spaces into plain ones; the raw text keeps every character
  // and marks breaks as paragraph separators (Enter) or line separators (Shift+Enter).
  const QString raw = box.document()->toRawText();
  Text text;
  text.reserve(static_cast<std::size_t>(raw.size()));
  for (const QChar c : raw) {
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
      text += u"\r\n";
    else
      text += c.unicode();
  }
  return text;
}

}  // namespace quillory
