#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <cstddef>
#include <vector>

#include "AnsiCodePage.h"

namespace quillory {

// The compiled file, drawn as it will be read: a fixed-width font, a column ruler along the top, a
// faint guide after column 80, each '?' that stands for a character the code page cannot hold
// marked and named in its tooltip, and the line the form's cursor is on. Only the lines in view are
// decoded and drawn, so a file of many megabytes costs its bytes and an index of its lines.
class PreviewText : public QAbstractScrollArea {
  Q_OBJECT

 public:
  static constexpr int kGuideColumn = 80;

  explicit PreviewText(QWidget* parent = nullptr);
  ~PreviewText() override;

  enum class Encoding { CodePage, Utf8 };
  // Shows `text` (its places kept, in the code page) in place of what was shown; the view stays
  // where it was. A UTF-8 file's byte order mark is not shown.
  void SetText(AnsiText text, Encoding encoding = Encoding::CodePage);
  bool IsUtf8() const { return utf8_; }

  const AnsiBytes& Bytes() const { return text_.bytes; }
  const std::vector<ReplacedPlace>& Places() const { return text_.places; }
  const std::vector<std::size_t>& LineStarts() const { return lineStarts_; }
  int LineCount() const { return static_cast<int>(lineStarts_.size()); }
  // Line `line` as it reads, without its CR LF.
  QString LineText(int line) const;
  // Where line `line` starts and ends in the bytes, its CR LF not included.
  std::size_t LineStart(int line) const { return lineStarts_[static_cast<std::size_t>(line)]; }
  std::size_t LineEnd(int line) const;
  // The text of bytes [from, to): one character per byte in the code page.
  QString Decoded(std::size_t from, std::size_t to) const;

  // The text as a screen reader counts it: in UTF-16 units, its lines ended by CR LF, without a
  // byte order mark (one unit a byte in the code page).
  std::size_t TextLength() const;
  // Where line `line` starts in that count, how long it is without its CR LF, and the line
  // (clamped to the lines there are) that `offset` is in.
  std::size_t LineOffset(int line) const;
  std::size_t LineLength(int line) const;
  int LineAtOffset(std::size_t offset) const;
  // The text between the offsets `from` and `to` of that count.
  QString TextBetween(std::size_t from, std::size_t to) const;

  // The form's cursor, at 0-based `line` and `column` of the file; a line of -1 for none.
  void SetCursor(int line, int column);
  int CursorLine() const { return cursorLine_; }
  int CursorColumn() const { return cursorColumn_; }
  // Scrolls so that `line` is in view.
  void ShowLine(int line);

  // The line and column at `point` in the viewport; the line is -1 below the last line.
  std::pair<int, int> PositionAt(const QPoint& point) const;
  // Where the character at `line` and `column` is drawn, in the viewport.
  QRect CharacterRect(int line, int column) const;
  // The replaced character shown at `line` and `column`, or 0.
  char32_t ReplacedAt(int line, int column) const;
  // What the tooltip over a '?' says: the character it stands for.
  static QString ReplacedTooltip(char32_t character);

 signals:
  // A click on a line of the file: 0-based.
  void lineClicked(int line, int column);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void changeEvent(QEvent* event) override;

 private:
  friend class PreviewRuler;
  void PaintRuler(QPainter& painter, const QRect& rect) const;
  void UpdateScrollBars();
  int LineHeight() const;
  // Fractional, as the font lays out text: rounded, the columns would drift from the glyphs.
  qreal CharWidth() const;
  // The left edge of column 0, in the viewport.
  qreal TextLeft() const;
  qreal ColumnX(int column) const { return TextLeft() + column * CharWidth(); }
  // `count` columns of line `line` from column `first` on, as they read.
  QString Columns(int line, std::size_t first, std::size_t count) const;
  // The first place at or after byte `offset`.
  std::vector<ReplacedPlace>::const_iterator PlaceFrom(std::size_t offset) const;

  AnsiText text_;
  std::vector<std::size_t> lineStarts_;
  std::size_t longestLine_ = 0;
  bool utf8_ = false;
  // Where each line starts in UTF-16 units, for a UTF-8 file; the code page's are lineStarts_.
  std::vector<std::size_t> lineOffsets_;
  std::size_t textLength_ = 0;
  int cursorLine_ = -1;
  int cursorColumn_ = 0;
  QWidget* ruler_;
};

}  // namespace quillory
