/*
 * Draws the bytes of a compiled map text on a fixed grid of columns, with a ruler above, and reads
 * the same text out to assistive technology. SetText takes the bytes in and rebuilds the line
 * index; painting, hit testing and the accessible interface then work from that index. Two counts
 * run side by side: byte offsets into the file, and text offsets in UTF-16 units. They are equal
 * in the code page, while for UTF-8 a second table, lineOffsets_, gives each line's text offset.
 * Clicks leave as a signal with line and column, and the cursor is set from outside.
 */
#include "PreviewText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontDatabase>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "MapText.h"
#include "MapTextLines.h"

namespace quillory {

namespace {

// A control character would move the text or vanish: it is drawn as its picture (U+2400 on), one
// column wide as it is one byte of the file.
QString Drawn(QString line) {
  // One character replaces one, so the columns stay put: a tab, 0x09, becomes U+2409.
  for (QChar& c : line)
    if (c.unicode() < 0x20) c = QChar(0x2400 + c.unicode());
  return line;
}

}  // namespace

// The ruler along the top: a tick at every column, a number every ten.
class PreviewRuler : public QWidget {
 public:
  explicit PreviewRuler(PreviewText* text) : QWidget(text), text_(text) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The view does the drawing, since the ruler's columns depend on its font and horizontal
    // scroll position.
    text_->PaintRuler(painter, rect());
  }

 private:
  PreviewText* text_;
};

// The preview read out by assistive technology as read-only text: one character per byte of the
// file, its lines ended by CR LF as the file's are, the lines found through the index.
class PreviewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit PreviewAccessible(PreviewText* text)
      : QAccessibleWidget(text, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast matters: with two base classes, the text interface lies at another address than the
    // object's first base, and a void pointer cannot be adjusted later.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    return state;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return {};
    return QAccessibleWidget::text(t);
  }

  // QAccessibleTextInterface
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  // Nothing can be selected here, so the count stays 0 and the calls that would change a selection
  // do nothing.
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override {
    // A cursor column past the end of its line counts as the line's end: with a line at offset 20
    // holding 5 characters, column 9 gives 25. With no cursor line the answer is 0.
    const PreviewText* t = View();
    if (t->CursorLine() < 0) return 0;
    return static_cast<int>(
        t->LineOffset(t->CursorLine()) +
        std::min(static_cast<std::size_t>(t->CursorColumn()), t->LineLength(t->CursorLine())));
  }
  void setCursorPosition(int) override {}
  QString text(int start, int end) const override {
    // Both ends are brought into the text first, so a negative, overlong or reversed range gives
    // less text or none, not a read outside it.
    const std::size_t size = View()->TextLength();
    const auto from = std::min(static_cast<std::size_t>(std::max(start, 0)), size);
    const auto to = std::min(static_cast<std::size_t>(std::max(end, 0)), size);
    return from < to ? View()->TextBetween(from, to) : QString();
  }
  int characterCount() const override { return static_cast<int>(View()->TextLength()); }
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                       int* end) const override {
    // Line boundaries are answered from the index; other boundaries go to Qt's general
    // implementation.
    if (boundary != QAccessible::LineBoundary)
      return QAccessibleTextInterface::textAtOffset(offset, boundary, start, end);
    const int line = LineOf(offset);
    return LineWithBreak(line, start, end);
  }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                           int* end) const override {
    if (boundary != QAccessible::LineBoundary)
      return QAccessibleTextInterface::textBeforeOffset(offset, boundary, start, end);
    const int line = LineOf(offset) - 1;
    // The first line has nothing before it, which is reported as -1 for both ends.
    if (line < 0) {
      *start = *end = -1;
      return {};
    }
    return LineWithBreak(line, start, end);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                          int* end) const override {
    if (boundary != QAccessible::LineBoundary)
      return QAccessibleTextInterface::textAfterOffset(offset, boundary, start, end);
    const int line = LineOf(offset) + 1;
    if (line >= View()->LineCount()) {
      *start = *end = -1;
      return {};
    }
    return LineWithBreak(line, start, end);
  }
  QRect characterRect(int offset) const override {
    const PreviewText* t = View();
    const int line = LineOf(offset);
    // Within its line the offset is a column; the rectangle found is in the viewport's coordinates
    // and is moved to the screen's below.
    const QRect local = t->CharacterRect(line, offset - static_cast<int>(t->LineOffset(line)));
    return QRect(t->viewport()->mapToGlobal(local.topLeft()), local.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    const PreviewText* t = View();
    const auto [line, column] = t->PositionAt(t->viewport()->mapFromGlobal(point));
    // A point above the text or below its last line has no offset. One to the right of a line
    // gives the offset just before that line's break.
    if (line < 0) return -1;
    return static_cast<int>(t->LineOffset(line) +
                            std::min(static_cast<std::size_t>(column), t->LineLength(line)));
  }
  void scrollToSubstring(int start, int) override { View()->ShowLine(LineOf(start)); }
  QString attributes(int offset, int* start, int* end) const override {
    *start = offset;
    *end = offset + 1;
    return {};
  }

 private:
  // The factory makes this object for a PreviewText alone, which is what makes the static cast
  // valid.
  PreviewText* View() const { return static_cast<PreviewText*>(widget()); }
  int LineOf(int offset) const {
    return View()->LineAtOffset(static_cast<std::size_t>(std::max(offset, 0)));
  }
  // The line with its CR LF, as the offsets count it.
  QString LineWithBreak(int line, int* start, int* end) const {
    const PreviewText* t = View();
    const std::size_t from = t->LineOffset(line);
    // The next line's offset lies after the CR LF, so ending there takes the break in; the last
    // line has no break and ends with the text.
    const std::size_t to = line + 1 < t->LineCount() ? t->LineOffset(line + 1) : t->TextLength();
    *start = static_cast<int>(from);
    *end = static_cast<int>(to);
    return t->TextBetween(from, to);
  }
};

namespace {

QAccessibleInterface* PreviewAccessibleFactory(const QString&, QObject* object) {
  if (auto* text = qobject_cast<PreviewText*>(object)) return new PreviewAccessible(text);
  // Null tells Qt that this factory does not handle the object, so it goes on to the others.
  return nullptr;
}

}  // namespace

PreviewText::PreviewText(QWidget* parent) : QAbstractScrollArea(parent) {
  // A static's initializer runs once, so the factory is installed once however many previews are
  // made.
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(PreviewAccessibleFactory);
    return true;
  }();
  (void)factoryInstalled;
  setObjectName(QStringLiteral("previewText"));
  setAccessibleName(QStringLiteral("Map text file"));
  // The grid places every column by the width of one digit, which needs a font of fixed width.
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  viewport()->setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // resizeEvent uses ruler_ to place the ruler, so it is made before the margins can resize the
  // viewport.
  ruler_ = new PreviewRuler(this);
  ruler_->setObjectName(QStringLiteral("previewRuler"));
  setViewportMargins(0, LineHeight(), 0, 0);
  lineStarts_ = {0};
}

PreviewText::~PreviewText() = default;

int PreviewText::LineHeight() const { return fontMetrics().height(); }
qreal PreviewText::CharWidth() const {
  // At least 1, because the hit test and the painting divide by it. It stays fractional, so
  // rounding does not add up over a long line.
  return std::max<qreal>(1, QFontMetricsF(font()).horizontalAdvance(QLatin1Char('0')));
}
qreal PreviewText::TextLeft() const {
  // Half a column of margin, less the pixels scrolled: with columns 8 wide and 100 pixels
  // scrolled, this is 4 - 100 = -96.
  return std::round(CharWidth() / 2) - horizontalScrollBar()->value();
}

// The order of steps matters. The removed text is decoded first, while text_, utf8_ and the index
// still describe the old file; then these are replaced and the index rebuilt, and the inserted
// text and its position are read from the new state.
void PreviewText::SetText(AnsiText text, Encoding encoding) {
  // With no assistive technology listening, the comparison of old and new is skipped.
  const bool tell = QAccessible::isActive();
  // What changed, for a screen reader: the bytes between the common start and end.
  std::size_t prefix = 0;
  std::size_t suffix = 0;
  QString removed;
  const bool utf8 = encoding == Encoding::Utf8;
  if (tell && utf8 == utf8_) {
    const std::string_view was = text_.bytes;
    const std::string_view now = text.bytes;
    // The suffix is sought in what the prefix leaves of the shorter text, so that the two do not
    // count a byte twice: from "aa" to "aaa" the prefix takes 2, the suffix gets 0, and one "a" is
    // reported as inserted.
    const std::size_t shorter = std::min(was.size(), now.size());
    // Whole pages compared first, so a file of many megabytes is crossed at memcmp's speed.
    constexpr std::size_t kPage = 4096;
    while (prefix + kPage <= shorter &&
           std::memcmp(was.data() + prefix, now.data() + prefix, kPage) == 0)
      prefix += kPage;
    while (prefix < shorter && was[prefix] == now[prefix]) ++prefix;
    // Each page compared here ends `suffix` bytes before the end of its own text; the byte loop
    // after it finds the exact place inside the first page that differs.
    while (suffix + kPage <= shorter - prefix &&
           std::memcmp(was.data() + was.size() - suffix - kPage,
                       now.data() + now.size() - suffix - kPage, kPage) == 0)
      suffix += kPage;
    while (suffix < shorter - prefix &&
           was[was.size() - 1 - suffix] == now[now.size() - 1 - suffix])
      ++suffix;
    // Whole characters, after the byte order mark.
    const std::size_t start = LineStart(0);
    // The mark is not part of the shown text, so a change is placed after it, but not beyond the
    // shorter text.
    prefix = std::max(prefix, std::min(start, shorter));
    if (utf8_) {
      // A continuation byte has the form 10xxxxxx. Changing C3 A9 to C3 A8 leaves C3 in the common
      // prefix, so the prefix steps back to it and the whole character is reported; a suffix that
      // starts inside a character shrinks in the same way.
      const auto continues = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
      while (prefix > start && prefix < now.size() && continues(now[prefix])) --prefix;
      while (suffix > 0 && continues(now[now.size() - suffix])) --suffix;
    }
    removed = Decoded(prefix, was.size() - suffix);
  } else if (tell) {
    // Bytes in two different encodings cannot be compared, so the whole old text counts as
    // removed.
    removed = TextBetween(0, TextLength());
  }
  // Noted now, because utf8_ takes its new value just below.
  const bool whole = tell && utf8 != utf8_;
  text_ = std::move(text);
  utf8_ = utf8;
  // Everything from here to the scroll bars reads this index, so it comes right after the new
  // bytes.
  lineStarts_ = IndexLineStarts(text_.bytes);
  if (utf8_ && std::string_view(text_.bytes).starts_with(kUtf8ByteOrderMark))
    lineStarts_.front() = kUtf8ByteOrderMark.size();
  // Measured in bytes, which are at least as many as the UTF-16 units, so a UTF-8 text can scroll
  // somewhat past its longest line.
  longestLine_ = 0;
  for (int line = 0; line < LineCount(); ++line)
    longestLine_ = std::max(longestLine_, LineEnd(line) - LineStart(line));
  // In the code page the table stays empty: a byte is a character there, and LineOffset answers
  // with the line's start.
  lineOffsets_.clear();
  textLength_ = text_.bytes.size();
  if (utf8_) {
    // A unit for each character's first byte, two for a character beyond the BMP.
    const auto units = [this](std::size_t from, std::size_t to) {
      std::size_t n = 0;
      for (std::size_t i = from; i < to; ++i) {
        const auto byte = static_cast<unsigned char>(text_.bytes[i]);
        // For example "a", U+20AC and U+1F600 take 1 + 3 + 4 bytes and count 1 + 1 + 2 = 4 units,
        // the size the QString will have.
        n += static_cast<std::size_t>((byte & 0xC0) != 0x80) +
             static_cast<std::size_t>(byte >= 0xF0);
      }
      return n;
    };
    lineOffsets_.reserve(lineStarts_.size());
    std::size_t offset = 0;
    for (int line = 0; line < LineCount(); ++line) {
      lineOffsets_.push_back(offset);
      // LineEnd stops before the CR LF, so 2 is added for each line but the last: after a first
      // line "ab" the second starts at offset 4.
      offset += units(LineStart(line), LineEnd(line)) + (line + 1 < LineCount() ? 2 : 0);
    }
    textLength_ = offset;
  }
  UpdateScrollBars();
  viewport()->update();
  // The suffix is still 0 in this case, so the whole new text is reported as inserted.
  if (whole) prefix = LineStart(0);
  if (tell) {
    // The change's place as the screen reader counts: the units before its first byte.
    const int line = static_cast<int>(
        std::upper_bound(lineStarts_.begin(), lineStarts_.end(), prefix) - lineStarts_.begin() - 1);
    const std::size_t position =
        LineOffset(line) + static_cast<std::size_t>(Decoded(LineStart(line), prefix).size());
    QAccessibleTextUpdateEvent event(this, static_cast<int>(position), removed,
                                     Decoded(prefix, text_.bytes.size() - suffix));
    // Sent last, since a screen reader may answer by asking for the text, and must then find the
    // new one.
    QAccessible::updateAccessibility(&event);
  }
}

std::size_t PreviewText::LineEnd(int line) const {
  // The 2 are the CR LF between the lines: if the next line starts at byte 10, this one ends at 8.
  if (line + 1 < LineCount()) return LineStart(line + 1) - 2;
  return text_.bytes.size();
}

// Takes byte offsets, not text offsets. In UTF-8 both must stand at the start of a character, or
// the cut one is decoded as a replacement character.
QString PreviewText::Decoded(std::size_t from, std::size_t to) const {
  if (utf8_) return QString::fromUtf8(text_.bytes.data() + from, static_cast<qsizetype>(to - from));
  // One byte gives one UTF-16 unit, so the string has its final size before it is filled.
  QString decoded(static_cast<qsizetype>(to - from), Qt::Uninitialized);
  FromAnsiCodePage(std::string_view(text_.bytes).substr(from, to - from),
                   reinterpret_cast<char16_t*>(decoded.data()));
  return decoded;
}

QString PreviewText::LineText(int line) const { return Decoded(LineStart(line), LineEnd(line)); }

std::size_t PreviewText::TextLength() const { return textLength_; }

std::size_t PreviewText::LineOffset(int line) const {
  return utf8_ ? lineOffsets_[static_cast<std::size_t>(line)] : LineStart(line);
}

std::size_t PreviewText::LineLength(int line) const {
  if (!utf8_) return LineEnd(line) - LineStart(line);
  const std::size_t end = line + 1 < LineCount() ? LineOffset(line + 1) - 2 : TextLength();
  return end - LineOffset(line);
}

int PreviewText::LineAtOffset(std::size_t offset) const {
  const std::vector<std::size_t>& starts = utf8_ ? lineOffsets_ : lineStarts_;
  const auto after = std::upper_bound(starts.begin(), starts.end(), offset);
  return std::max(0, static_cast<int>(after - starts.begin()) - 1);
}

QString PreviewText::TextBetween(std::size_t from, std::size_t to) const {
  if (!utf8_) return Decoded(from, to);
  // The lines the range touches, read whole, with their line breaks.
  const int first = LineAtOffset(from);
  // `to` is exclusive, so the line is sought from the unit before it; a range that ends where a
  // line starts does not read that line.
  const int last = LineAtOffset(to == 0 ? 0 : to - 1);
  QString lines;
  for (int line = first; line <= last; ++line) {
    lines += LineText(line);
    if (line + 1 < LineCount()) lines += QStringLiteral("\r\n");
  }
  return lines.mid(static_cast<qsizetype>(from - LineOffset(first)),
                   static_cast<qsizetype>(to - from));
}

QString PreviewText::Columns(int line, std::size_t first, std::size_t count) const {
  // A UTF-8 line is read whole to find its columns; in the code page a column is a byte.
  if (utf8_)
    return LineText(line).mid(static_cast<qsizetype>(first), static_cast<qsizetype>(count));
  const std::size_t start = LineStart(line) + first;
  const std::size_t end = LineEnd(line);
  // A line that ends left of the view shows nothing; without this test the length would wrap below
  // zero.
  return start >= end ? QString() : Decoded(start, std::min(end, start + count));
}

void PreviewText::SetCursor(int line, int column) {
  if (line == cursorLine_ && column == cursorColumn_) return;
  // A line past the text becomes the last one. A negative line is kept and means no cursor, since
  // the painting finds it outside the view.
  cursorLine_ = std::min(line, LineCount() - 1);
  cursorColumn_ = column;
  viewport()->update();
}

void PreviewText::ShowLine(int line) {
  QScrollBar* bar = verticalScrollBar();
  const int visible = std::max(1, viewport()->height() / LineHeight());
  if (line < bar->value() || line >= bar->value() + visible) bar->setValue(line - visible / 2);
}

std::pair<int, int> PreviewText::PositionAt(const QPoint& point) const {
  const int line = verticalScrollBar()->value() + point.y() / LineHeight();
  // With columns 8 wide and nothing scrolled, x = 21 gives (21 - 4) / 8, column 2. The margin on
  // the left counts as column 0, and the column may lie past the line's end.
  const int column = std::max(0, static_cast<int>((point.x() - TextLeft()) / CharWidth()));
  // The height is tested by itself, because integer division rounds toward zero and would put a
  // point just above the text on the first visible line.
  if (point.y() < 0 || line >= LineCount()) return {-1, column};
  return {line, column};
}

QRect PreviewText::CharacterRect(int line, int column) const {
  // The left edge is rounded down and the right edge up, so the rectangle covers the whole of a
  // column of fractional width.
  const int left = static_cast<int>(std::floor(ColumnX(column)));
  return QRect(left, (line - verticalScrollBar()->value()) * LineHeight(),
               static_cast<int>(std::ceil(ColumnX(column + 1))) - left, LineHeight());
}

std::vector<ReplacedPlace>::const_iterator PreviewText::PlaceFrom(std::size_t offset) const {
  // The binary search relies on the places being sorted by offset.
  return std::lower_bound(
      text_.places.begin(), text_.places.end(), offset,
      [](const ReplacedPlace& place, std::size_t at) { return place.offset < at; });
}

char32_t PreviewText::ReplacedAt(int line, int column) const {
  // Places are kept by byte, and a column is a byte in the code page alone. A result of 0 means
  // that nothing was replaced here.
  if (utf8_ || line < 0 || line >= LineCount() || column < 0) return 0;
  const std::size_t offset = LineStart(line) + static_cast<std::size_t>(column);
  // Without this, a column past the line's end would be looked up among the bytes of its break or
  // of the next line.
  if (offset >= LineEnd(line)) return 0;
  const auto place = PlaceFrom(offset);
  // PlaceFrom gives the next place when there is none at `offset`, so the offset has to match
  // exactly.
  return place != text_.places.end() && place->offset == offset ? place->character : 0;
}

QString PreviewText::ReplacedTooltip(char32_t character) {
  // The number has at least four digits, in capitals: 0x3b1 is shown as U+03B1.
  QString tip = QStringLiteral("Written as '?': the code page cannot hold U+") +
                QString::number(static_cast<uint>(character), 16)
                    .rightJustified(4, QLatin1Char('0'))
                    .toUpper();
  if (QChar::isPrint(character)) tip += QLatin1Char(' ') + QString::fromUcs4(&character, 1);
  return tip;
}

void PreviewText::UpdateScrollBars() {
  const int visibleLines = std::max(1, viewport()->height() / LineHeight());
  // The vertical bar counts lines and the horizontal one pixels. Where everything fits, the range
  // is 0 to 0.
  verticalScrollBar()->setRange(0, std::max(0, LineCount() - visibleLines));
  verticalScrollBar()->setPageStep(visibleLines);
  // The cap of 1048576 columns keeps the width within an int: at 8 pixels a column it is 8388608.
  const int width = static_cast<int>(
      static_cast<qreal>(std::min<std::size_t>(longestLine_ + 2, 1 << 20)) * CharWidth());
  horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setSingleStep(static_cast<int>(std::ceil(CharWidth())));
}

void PreviewText::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  const QRect area = viewport()->geometry();
  // The ruler lies in the margin above the viewport with the same left edge and width, so ColumnX
  // gives the same x in both.
  ruler_->setGeometry(area.left(), area.top() - LineHeight(), area.width(), LineHeight());
  UpdateScrollBars();
}

void PreviewText::scrollContentsBy(int, int dy) {
  viewport()->update();
  // A move with no vertical part is a sideways one, which shifts the column numbers; scrolling up
  // or down leaves the ruler as it is.
  if (dy == 0) ruler_->update();
}

void PreviewText::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    // The ruler's height and both scroll ranges come from the font's size.
    setViewportMargins(0, LineHeight(), 0, 0);
    UpdateScrollBars();
  }
  QAbstractScrollArea::changeEvent(event);
}

void PreviewText::PaintRuler(QPainter& painter, const QRect& rect) const {
  const QPalette& colours = palette();
  painter.fillRect(rect, colours.color(QPalette::Button));
  painter.setPen(colours.color(QPalette::ButtonText));
  painter.setFont(font());
  const qreal w = CharWidth();
  const int first = std::max(0, static_cast<int>(-TextLeft() / w));
  // One column more, for the one cut by the right edge.
  const int last = first + static_cast<int>(rect.width() / w) + 1;
  for (int column = first; column <= last; ++column) {
    // Column numbers count from 1, as an editor shows them; the tick stands over the column's
    // middle, the number ends over its column.
    const int number = column + 1;
    const qreal x = ColumnX(column) + w / 2;
    if (number % 10 == 0) {
      painter.drawLine(QPointF(x, rect.bottom() - rect.height() / 3.0), QPointF(x, rect.bottom()));
      // The box is four columns wide and ends at the column's right edge, so numbers up to 9999
      // fit.
      painter.drawText(QRectF(ColumnX(column + 1) - 4 * w, rect.top(), 4 * w, rect.height()),
                       Qt::AlignRight | Qt::AlignTop, QString::number(number));
    } else {
      const qreal tick = number % 5 == 0 ? rect.height() / 4.0 : rect.height() / 8.0;
      painter.drawLine(QPointF(x, rect.bottom() - tick), QPointF(x, rect.bottom()));
    }
  }
}

void PreviewText::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const QPalette& colours = palette();
  painter.fillRect(viewport()->rect(), colours.color(QPalette::Base));
  const int h = LineHeight();
  const qreal w = CharWidth();
  const int first = verticalScrollBar()->value();
  // One line beyond the whole ones, for a line cut by the bottom edge, but not past the last line.
  const int last = std::min(LineCount() - 1, first + viewport()->height() / h + 1);
  const QFontMetrics metrics = fontMetrics();

  // The band goes under the guide, the marks and the text; the cursor itself is drawn after the
  // lines, on top of them.
  if (cursorLine_ >= first && cursorLine_ <= last) {
    QColor band = colours.color(QPalette::Highlight);
    band.setAlpha(40);
    painter.fillRect(QRect(0, (cursorLine_ - first) * h, viewport()->width(), h), band);
  }
  // The guide stands between column 80 and 81: what lies right of it is past 80 columns.
  QColor guide = colours.color(QPalette::Text);
  guide.setAlpha(48);
  painter.setPen(guide);
  const qreal guideX = ColumnX(kGuideColumn);
  painter.drawLine(QPointF(guideX, 0), QPointF(guideX, viewport()->height()));

  QColor mark = QColor(220, 40, 40);
  mark.setAlpha(90);
  painter.setPen(colours.color(QPalette::Text));
  for (int line = first; line <= last; ++line) {
    const int top = (line - first) * h;
    const std::size_t start = LineStart(line);
    const std::size_t end = LineEnd(line);
    // The places are sorted, so the walk starts at the line's first and stops at the first one
    // beyond its end.
    for (auto place = PlaceFrom(start); place != text_.places.end() && place->offset < end;
         ++place) {
      painter.fillRect(CharacterRect(line, static_cast<int>(place->offset - start)), mark);
    }
    // Only what can show: the columns in view.
    const auto firstColumn =
        static_cast<std::size_t>(std::max(0, static_cast<int>(-TextLeft() / w)));
    // Two columns more than the width holds, for those cut at either edge: 800 pixels at 8 a
    // column ask for 102.
    const QString shown =
        Drawn(Columns(line, firstColumn, static_cast<std::size_t>(viewport()->width() / w + 2)));
    if (shown.isEmpty()) continue;
    const qreal baseline = top + metrics.ascent();
    // Characters below U+0100 are taken to share the fixed font's width, so they go out in one
    // call; a control picture sends the line to the slower way below.
    if (std::all_of(shown.begin(), shown.end(), [](QChar c) { return c.unicode() < 0x100; })) {
      painter.drawText(QPointF(ColumnX(static_cast<int>(firstColumn)), baseline), shown);
      continue;
    }
    // Character by character on the grid, so that a glyph from another font, of another width,
    // cannot push the columns after it off.
    for (qsizetype k = 0; k < shown.size(); ++k) {
      const QChar c = shown[k];
      if (c == QLatin1Char(' ')) continue;
      painter.drawText(
          QPointF(ColumnX(static_cast<int>(firstColumn) + static_cast<int>(k)), baseline),
          QString(c));
    }
  }
  if (cursorLine_ >= first && cursorLine_ <= last) {
    painter.fillRect(QRectF(ColumnX(cursorColumn_), (cursorLine_ - first) * h, 2, h),
                     colours.color(QPalette::Text));
  }
}

void PreviewText::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const auto [line, column] = PositionAt(event->position().toPoint());
    // The column may lie past the line's end, so a receiver has to allow for that.
    if (line >= 0) emit lineClicked(line, column);
  }
  QAbstractScrollArea::mousePressEvent(event);
}

bool PreviewText::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const auto [line, column] = PositionAt(help->pos());
    // The tip is tied to the character's rectangle, so it goes away once the mouse leaves that
    // character.
    if (const char32_t replaced = ReplacedAt(line, column); replaced != 0)
      QToolTip::showText(help->globalPos(), ReplacedTooltip(replaced), viewport(),
                         CharacterRect(line, column));
    else
      QToolTip::hideText();
    // The event counts as handled even with no tip to show, so it goes no further.
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

}  // namespace quillory
