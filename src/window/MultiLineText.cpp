#include "MultiLineText.h"

#include <QPlainTextEdit>
#include <QTextDocument>
#include <algorithm>
#include <string_view>

#include "LargeBuffer.h"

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
  const std::u16string_view in(reinterpret_cast<const char16_t*>(raw.utf16()),
                               static_cast<std::size_t>(raw.size()));
  const auto isBreak = [](char16_t c) { return c == u'\u2029' || c == u'\u2028'; };
  Text text;
  text.reserve(in.size() + static_cast<std::size_t>(std::count_if(in.begin(), in.end(), isBreak)));
  // A description of many megabytes: huge pages make its first writing cheaper.
  AdviseHugePages(text.data(), text.capacity() * sizeof(char16_t));
  // The text between breaks is copied a run at a time, so a description of many megabytes is
  // read at copying speed.
  auto runStart = in.begin();
  for (auto breakAt = std::find_if(runStart, in.end(), isBreak); breakAt != in.end();
       breakAt = std::find_if(runStart, in.end(), isBreak)) {
    text.append(runStart, breakAt);
    text.append(u"\r\n");
    runStart = breakAt + 1;
  }
  text.append(runStart, in.end());
  return text;
}

void SetMultiLineText(QPlainTextEdit& box, const Text& text) {
  // The document takes CR LF, CR and LF each as one break.
  box.setPlainText(QString::fromStdU16String(text));
}

}  // namespace quillory
