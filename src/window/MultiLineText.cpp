#include "MultiLineText.h"

#include <QPlainTextEdit>
#include <QTextDocument>
#include <string_view>

#include "LargeBuffer.h"

namespace quillory {

namespace {

bool IsBreak(char16_t c) { return static_cast<unsigned>(c) - 0x2028u <= 1u; }

// Where the next line or paragraph separator at or after `from` is, or `n`. Blocks without one
// are skipped by a test with no early exit, which the compiler turns into vector code.
std::size_t NextBreak(const char16_t* in, std::size_t n, std::size_t from) {
  constexpr std::size_t kBlock = 16;
  std::size_t i = from;
  for (; i + kBlock <= n; i += kBlock) {
    unsigned breaks = 0;
    for (std::size_t k = 0; k < kBlock; ++k) breaks |= IsBreak(in[i + k]);
    if (breaks != 0) break;
  }
  for (; i < n; ++i)
    if (IsBreak(in[i])) return i;
  return n;
}

}  // namespace

void SetUpMultiLineBox(QPlainTextEdit& box) {
  box.setLineWrapMode(QPlainTextEdit::NoWrap);
  box.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  box.setTabChangesFocus(true);
}

QString BoxText(const QPlainTextEdit& box) {
  // toPlainText() would turn no-break spaces into plain ones; the raw text keeps every character
  // and marks breaks as paragraph separators (Enter) or line separators (Shift+Enter).
  return box.document()->toRawText();
}

bool SameMultiLineText(std::u16string_view text, QStringView boxText) {
  const auto* const in = reinterpret_cast<const char16_t*>(boxText.utf16());
  const auto n = static_cast<std::size_t>(boxText.size());
  // Each break stands for two units of `text`, CR LF; the runs between them are compared whole.
  std::size_t at = 0;
  std::size_t runStart = 0;
  for (std::size_t end = NextBreak(in, n, 0);; end = NextBreak(in, n, runStart)) {
    const std::u16string_view run(in + runStart, end - runStart);
    if (text.substr(at, run.size()) != run) return false;
    at += run.size();
    if (end == n) return at == text.size();
    if (text.substr(at, 2) != u"\r\n") return false;
    at += 2;
    runStart = end + 1;
  }
}

Text MultiLineText(const QPlainTextEdit& box) {
  const QString raw = BoxText(box);
  const auto* const in = reinterpret_cast<const char16_t*>(raw.utf16());
  const auto n = static_cast<std::size_t>(raw.size());
  Text text;
  // Room for a break in every 32 characters without counting them first; text with more breaks
  // makes the buffer grow a few times. A description of many megabytes asks for huge pages, which
  // make its first writing cheaper.
  text.reserve(n + n / 32 + 64);
  AdviseHugePages(text.data(), text.capacity() * sizeof(char16_t));
  // The text between breaks is copied a run at a time, so a description of many megabytes is
  // read at copying speed.
  std::size_t runStart = 0;
  for (std::size_t at = NextBreak(in, n, 0); at != n; at = NextBreak(in, n, runStart)) {
    text.append(in + runStart, at - runStart);
    text.append(u"\r\n");
    runStart = at + 1;
  }
  text.append(in + runStart, n - runStart);
  return text;
}

void SetMultiLineText(QPlainTextEdit& box, const Text& text) {
  // A box that holds the text already keeps it as it is, with its document: an open that put a
  // long text in a piece at a time is not filled again.
  if (static_cast<std::size_t>(box.document()->characterCount()) <= text.size() + 1 &&
      MultiLineText(box) == text)
    return;
  // The document takes CR LF, CR and LF each as one break.
  box.setPlainText(QString::fromStdU16String(text));
}

}  // namespace quillory
