#include "MapTextPreview.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSettings>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <new>
#include <string>

#include "FormFields.h"
#include "ListBox.h"
#include "LocalDate.h"
#include "MapText.h"
#include "PreviewText.h"
#include "QuilloryConfig.h"
#include "ReadableColour.h"
#include "TabControl.h"
#include "frmMain.h"

namespace quillory {

namespace {

QSettings Settings() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("quillory"),
                   QStringLiteral("preview"));
}
const QString kGeometryKey = QStringLiteral("geometry");

// Where the description's text starts on each of its lines, and what stands between two of them.
constexpr std::size_t kDescriptionValue = layout::kDescription.column + 1;
constexpr auto kDescriptionBreakChars = [] {
  constexpr std::size_t kPadding = layout::kDescription.column - 1;
  std::array<char, layout::kLineEnd.size() + kPadding + 2> chars{};
  auto out = std::copy(layout::kLineEnd.begin(), layout::kLineEnd.end(), chars.begin());
  out = std::fill_n(out, kPadding, ' ');
  *out++ = ':';
  *out = ' ';
  return chars;
}();
constexpr std::string_view kDescriptionBreak(kDescriptionBreakChars.data(),
                                             kDescriptionBreakChars.size());
// Past this many changed blocks, compiling the whole form is as quick.
constexpr int kMostPatchedBlocks = 256;

// The lines a description of `blocks` blocks is written in: a last empty block is a final line
// break, which the compile leaves out.
int WrittenLines(int blocks, bool endsInEmptyBlock) {
  return blocks > 1 && endsInEmptyBlock ? blocks - 1 : blocks;
}

bool EndsInEmptyBlock(const QTextDocument& document) { return document.lastBlock().length() == 1; }

// The control `control` is, or the choice box whose text field it is.
QWidget* OwnerOf(QWidget* control) {
  if (control)
    if (auto* box = qobject_cast<QComboBox*>(control->parentWidget())) return box;
  return control;
}

QWidget* ControlOf(const BoundControl& c) {
  if (c.line) return c.line;
  if (c.lines) return c.lines;
  if (c.choice) return c.choice;
  return c.entries;
}

// Brings the tab holding `control` to the front.
void BringTabUp(QWidget* control) {
  for (QWidget* w = control; w; w = w->parentWidget()) {
    auto* tabs = qobject_cast<TabControl*>(w->parentWidget());
    if (!tabs) continue;
    for (int i = 0; i < tabs->count(); ++i)
      if (tabs->page(i)->isAncestorOf(control)) tabs->setCurrentIndex(i);
    return;
  }
}

std::size_t LeadingSpaces(const QString& text) {
  std::size_t n = 0;
  while (n < static_cast<std::size_t>(text.size()) && text[static_cast<qsizetype>(n)] == u' ') ++n;
  return n;
}

}  // namespace

MapTextPreview::MapTextPreview(frmMain& form) : QWidget(&form, Qt::Window), form_(form) {
  setObjectName(QStringLiteral("frmPreview"));
  setWindowTitle(QStringLiteral("Preview - QRY -- Quillory"));
  text_ = new PreviewText(this);
  position_ = new QLabel(this);
  position_->setObjectName(QStringLiteral("previewPosition"));
  position_->setTextFormat(Qt::PlainText);
  hints_label_ = new QLabel(this);
  hints_label_->setObjectName(QStringLiteral("previewHints"));
  hints_label_->setTextFormat(Qt::RichText);
  hints_label_->setWordWrap(true);
  hints_label_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  hints_label_->setAccessibleName(QStringLiteral("Release hints"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_, 1);
  layout->addWidget(position_);
  layout->addWidget(hints_label_);

  connect(text_, &PreviewText::lineClicked, this, &MapTextPreview::GoToLine);
  connect(hints_label_, &QLabel::linkActivated, this,
          [this](const QString& link) { GoToHint(link.toInt()); });
  connect(qApp, &QApplication::focusChanged, this, &MapTextPreview::FollowFormCursor);
  // What changed, before the form says that something did: the description's blocks, or
  // another field.
  const auto otherChanged = [this] { othersChanged_ = true; };
  for (const BoundControl& c : BoundControls(form_)) {
    if (c.line) {
      connect(c.line, &QLineEdit::cursorPositionChanged, this, &MapTextPreview::FollowFormCursor);
      connect(c.line, &QLineEdit::textChanged, this, otherChanged);
    } else if (c.lines) {
      connect(c.lines, &QPlainTextEdit::cursorPositionChanged, this,
              &MapTextPreview::FollowFormCursor);
      if (c.text == &MapInfo::Description) {
        description_ = c.lines;
        connect(c.lines->document(), &QTextDocument::contentsChange, this,
                [this](int position, int, int added) { DescriptionChanged(position, added); });
      } else {
        connect(c.lines, &QPlainTextEdit::textChanged, this, otherChanged);
      }
    } else if (c.choice) {
      connect(c.choice->lineEdit(), &QLineEdit::cursorPositionChanged, this,
              &MapTextPreview::FollowFormCursor);
      connect(c.choice->lineEdit(), &QLineEdit::textChanged, this, otherChanged);
    } else {
      connect(c.entries, &QListWidget::currentRowChanged, this, &MapTextPreview::FollowFormCursor);
      QAbstractItemModel* model = c.entries->model();
      connect(model, &QAbstractItemModel::rowsInserted, this, otherChanged);
      connect(model, &QAbstractItemModel::rowsRemoved, this, otherChanged);
      connect(model, &QAbstractItemModel::rowsMoved, this, otherChanged);
      connect(model, &QAbstractItemModel::modelReset, this, otherChanged);
      connect(model, &QAbstractItemModel::dataChanged, this, otherChanged);
      connect(model, &QAbstractItemModel::layoutChanged, this, otherChanged);
    }
  }

  if (!restoreGeometry(Settings().value(kGeometryKey).toByteArray())) {
    // Beside the form, as tall as it, on the same screen.
    const QRect formFrame = form_.frameGeometry();
    resize(std::max(640, fontMetrics().horizontalAdvance(QLatin1Char('0')) * 90), form_.height());
    QRect place(formFrame.topRight() + QPoint(8, 0), frameSize());
    if (const QScreen* screen = form_.screen()) {
      const QRect available = screen->availableGeometry();
      if (!available.contains(place)) place.moveRight(available.right());
      place.moveTop(std::max(place.top(), available.top()));
    }
    move(place.topLeft());
  }
}

MapTextPreview::~MapTextPreview() {
  if (isVisible()) SaveGeometry();
  // Closing on the way out moves the focus, which this no longer follows.
  disconnect(qApp, nullptr, this, nullptr);
}

void MapTextPreview::SaveGeometry() const { Settings().setValue(kGeometryKey, saveGeometry()); }

void MapTextPreview::Open() {
  show();
  raise();
  activateWindow();
}

void MapTextPreview::showEvent(QShowEvent* event) {
  if (stale_) Refresh();
  QWidget::showEvent(event);
}

void MapTextPreview::hideEvent(QHideEvent* event) {
  SaveGeometry();
  // A closed preview holds nothing of the form: it compiles again when it shows.
  text_->SetText(AnsiText());
  sources_.clear();
  stale_ = true;
  othersChanged_ = true;
  QWidget::hideEvent(event);
}

void MapTextPreview::FormChanged() {
  stale_ = true;
  if (!isVisible() || pending_) return;
  pending_ = true;
  QTimer::singleShot(0, this, [this] {
    pending_ = false;
    if (isVisible()) Refresh();
  });
}

void MapTextPreview::Refresh() {
  stale_ = false;
  try {
    if (!othersChanged_ && descriptionDirty_ && PatchDescription()) {
      ShowHints();
      FollowFormCursor();
      return;
    }
  } catch (const std::bad_alloc&) {
  }
  Recompile();
}

void MapTextPreview::DescriptionChanged(int position, int charsAdded) {
  const QTextDocument& document = *description_->document();
  const int count = document.blockCount();
  const QTextBlock firstBlock = document.findBlock(position);
  const QTextBlock lastBlock = document.findBlock(position + charsAdded);
  if (!firstBlock.isValid()) {
    othersChanged_ = true;
    return;
  }
  const int first = firstBlock.blockNumber();
  const int last = lastBlock.isValid() ? lastBlock.blockNumber() : count - 1;
  // The blocks [first, lastBefore] of the description before this change are [first, last] now;
  // those after them moved by `moved`.
  const int moved = count - blockCount_;
  const int lastBefore = last - moved;
  if (!descriptionDirty_) {
    descriptionDirty_ = true;
    dirtyFirst_ = first;
    dirtyLast_ = last;
  } else {
    int dirtyLast = dirtyLast_;
    if (dirtyLast > lastBefore)
      dirtyLast += moved;
    else if (dirtyLast >= first)
      dirtyLast = last;
    dirtyFirst_ = std::min(dirtyFirst_, first);
    dirtyLast_ = std::max(dirtyLast, last);
  }
  blockCount_ = count;
}

void MapTextPreview::TakeDescriptionBase() {
  const QTextDocument& document = *description_->document();
  baseBlockCount_ = blockCount_ = document.blockCount();
  baseEndsInEmptyBlock_ = EndsInEmptyBlock(document);
  descriptionDirty_ = false;
  othersChanged_ = false;
  blocksAreLines_ = false;
  for (std::size_t i = 0; i + 1 < sources_.size(); ++i)
    if (layout::kElements[sources_[i].element].kind == layout::Kind::Description) {
      descriptionSource_ = i;
      blocksAreLines_ =
          sources_[i + 1].firstLine - sources_[i].firstLine ==
          static_cast<std::size_t>(WrittenLines(baseBlockCount_, baseEndsInEmptyBlock_));
    }
}

bool MapTextPreview::PatchDescription() {
  const QTextDocument& document = *description_->document();
  const int count = document.blockCount();
  const int lo = dirtyFirst_;
  const int hi = std::min(dirtyLast_, count - 1);
  // The last block of the last compile's that changed.
  const int hiBefore = hi - (count - baseBlockCount_);
  if (!blocksAreLines_ || text_->IsUtf8() || form_.Encoding() != TextEncoding::Windows1252 ||
      lo < 0 || hiBefore < lo || hi - lo > kMostPatchedBlocks)
    return false;
  const bool endsInEmptyBlock = EndsInEmptyBlock(document);
  const int linesBefore = WrittenLines(baseBlockCount_, baseEndsInEmptyBlock_);
  const int lines = WrittenLines(count, endsInEmptyBlock);
  // The last line of the old that goes, the last line of the new that comes.
  const int oldEnd = std::min(hiBefore, linesBefore - 1);
  const int newEnd = std::min(hi, lines - 1);

  const std::string_view old = text_->Bytes();
  const std::vector<std::size_t>& starts = text_->LineStarts();
  const std::size_t firstLine = sources_[descriptionSource_].firstLine;
  const auto lineEnd = [&](int k) {
    return starts[firstLine + static_cast<std::size_t>(k) + 1] - layout::kLineEnd.size();
  };
  // The bytes [from, to) give way to the blocks [lo, newEnd], a line each.
  std::size_t from = 0;
  std::size_t to = 0;
  bool breakFirst = false;
  if (lo >= linesBefore) {
    // The empty block the compile left out is typed in: its line comes after the last.
    from = to = lineEnd(linesBefore - 1);
    breakFirst = true;
  } else if (lo > newEnd) {
    // The lines from `lo` on go, with the line break before them.
    from = lineEnd(lo - 1);
    to = lineEnd(oldEnd);
  } else {
    from = starts[firstLine + static_cast<std::size_t>(lo)] + kDescriptionValue;
    to = lineEnd(oldEnd);
    if (old.substr(from - 2, 2) != ": ") return false;
  }
  std::vector<QString> blocks;
  std::size_t added = 0;
  for (QTextBlock block = document.findBlockByNumber(lo);
       block.isValid() && block.blockNumber() <= newEnd; block = block.next()) {
    blocks.push_back(block.text());
    if (blocks.back().contains(QChar::LineSeparator)) return false;
    added += static_cast<std::size_t>(blocks.back().size()) + kDescriptionBreak.size();
  }
  AnsiBuilder builder(old.size() - (to - from) + added, ReplacedPlaces::Kept);
  builder.AppendAscii(old.substr(0, from));
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    if (k != 0 || breakFirst) builder.AppendAscii(kDescriptionBreak);
    builder.Append(std::u16string_view(reinterpret_cast<const char16_t*>(blocks[k].utf16()),
                                       static_cast<std::size_t>(blocks[k].size())));
  }
  builder.AppendAscii(old.substr(to));
  AnsiText patched = builder.Finish();
  // The places of the new lines are the builder's; those before and after them stay, moved (by
  // a size that wraps round where the file shrank, as unsigned sums do).
  const std::size_t grown = patched.bytes.size() - old.size();
  std::vector<ReplacedPlace> places;
  places.reserve(text_->Places().size() + patched.places.size());
  std::vector<ReplacedPlace>::const_iterator place = text_->Places().begin();
  for (; place != text_->Places().end() && place->offset < from; ++place) places.push_back(*place);
  places.insert(places.end(), patched.places.begin(), patched.places.end());
  for (; place != text_->Places().end(); ++place)
    if (place->offset >= to) places.push_back({place->offset + grown, place->character});
  patched.places = std::move(places);
  patched.replaced.clear();
  for (const ReplacedPlace& p : patched.places)
    if (std::find(patched.replaced.begin(), patched.replaced.end(), p.character) ==
        patched.replaced.end())
      patched.replaced.push_back(p.character);
  const std::size_t replaced = patched.replaced.size();
  text_->SetText(std::move(patched));

  for (std::size_t i = descriptionSource_ + 1; i < sources_.size(); ++i)
    sources_[i].firstLine += static_cast<std::size_t>(lines - linesBefore);
  if (!hints_.empty() && hints_.back().kind == HintKind::CharactersReplaced) hints_.pop_back();
  if (replaced != 0) hints_.push_back(ReplacedCharactersHint(replaced));
  baseBlockCount_ = blockCount_ = count;
  baseEndsInEmptyBlock_ = endsInEmptyBlock;
  descriptionDirty_ = false;
  return true;
}

void MapTextPreview::Recompile() {
  ++wholeCompiles_;
  try {
    AnsiText compiled;
    bool utf8 = false;
    {
      // The form's copy goes as soon as the file is compiled: the preview keeps the bytes alone.
      const MapInfo info = form_.Snapshot();
      utf8 = form_.Encoding() == TextEncoding::Utf8;
      compiled = utf8 ? CompileUtf8MapText(info, TodayText(), ProgramVersion, HomePageAddress)
                      : CompileAnsiMapText(info, TodayText(), ProgramVersion, HomePageAddress,
                                           ReplacedPlaces::Kept);
      sources_ = MapLineSources(info);
      // UTF-8 holds every character: nothing is written as '?'.
      hints_ = ReleaseHints(info, utf8 ? 0 : compiled.replaced.size());
    }
    text_->SetText(std::move(compiled),
                   utf8 ? PreviewText::Encoding::Utf8 : PreviewText::Encoding::CodePage);
    TakeDescriptionBase();
  } catch (const std::bad_alloc&) {
    hints_.clear();
    hints_label_->setText(QStringLiteral("There is not enough memory to show the preview."));
    return;
  }
  ShowHints();
  FollowFormCursor();
}

void MapTextPreview::changeEvent(QEvent* event) {
  // A link takes its colour when its text is set, so the hints are set again for the new palette.
  if (event->type() == QEvent::PaletteChange && !hints_.empty()) ShowHints();
  QWidget::changeEvent(event);
}

void MapTextPreview::ShowHints() {
  // The palette's link colour, lightened on a dark palette until it reads on the window: a theme
  // that sets only a dark background leaves the links a dark blue.
  const QPalette& palette = this->palette();
  const QString colour =
      ReadableOn(palette.color(QPalette::Link), {palette.color(QPalette::Window)}).name();
  QStringList lines;
  for (std::size_t i = 0; i < hints_.size(); ++i)
    lines << QStringLiteral("<a href=\"%1\" style=\"color:%2\">%3</a>")
                 .arg(QString::number(i), colour,
                      QString::fromStdString(hints_[i].text).toHtmlEscaped());
  hints_label_->setText(lines.join(QStringLiteral("<br>")));
  hints_label_->setVisible(!lines.isEmpty());
}

void MapTextPreview::GoToHint(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= hints_.size()) return;
  const ReleaseHint& hint = hints_[static_cast<std::size_t>(index)];
  if (hint.field == nullptr) {
    // The first '?' that stands for a character the code page cannot hold.
    if (text_->Places().empty()) return;
    const std::size_t offset = text_->Places().front().offset;
    const std::vector<std::size_t>& starts = text_->LineStarts();
    const auto line =
        static_cast<int>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) -
        1;
    text_->ShowLine(line);
    GoToLine(line, static_cast<int>(offset - starts[static_cast<std::size_t>(line)]));
    return;
  }
  for (const BoundControl& c : BoundControls(form_))
    if (c.text == hint.field) {
      QWidget* control = ControlOf(c);
      BringTabUp(control);
      form_.activateWindow();
      control->setFocus(Qt::OtherFocusReason);
    }
}

void MapTextPreview::GoToLine(int line, int column) {
  const LinePlace place = PlaceOfLine(sources_, static_cast<std::size_t>(line));
  if (place.text == nullptr && place.list == nullptr) return;
  const int inValue = std::max(0, column - static_cast<int>(place.valueColumn));
  for (const BoundControl& c : BoundControls(form_)) {
    if ((place.text == nullptr || c.text != place.text) &&
        (place.list == nullptr || c.list != place.list))
      continue;
    QWidget* control = ControlOf(c);
    BringTabUp(control);
    form_.activateWindow();
    control->setFocus(Qt::MouseFocusReason);
    if (c.line) {
      c.line->setCursorPosition(inValue + static_cast<int>(LeadingSpaces(c.line->text())));
    } else if (c.choice) {
      c.choice->lineEdit()->setCursorPosition(inValue);
    } else if (c.lines) {
      const QTextBlock block =
          c.lines->document()->findBlockByNumber(static_cast<int>(place.lineInValue));
      if (block.isValid()) {
        QTextCursor cursor(block);
        cursor.setPosition(block.position() + std::min(inValue, block.length() - 1));
        c.lines->setTextCursor(cursor);
        c.lines->ensureCursorVisible();
      }
    } else {
      c.entries->setCurrentRow(static_cast<int>(place.entry));
    }
    return;
  }
}

void MapTextPreview::FollowFormCursor() {
  if (!isVisible()) return;
  // The form's own focus: it stays where it was while the preview is the active window.
  QWidget* focused = OwnerOf(form_.focusWidget());
  int line = -1;
  int column = 0;
  for (const BoundControl& c : BoundControls(form_)) {
    if (ControlOf(c) != focused) continue;
    // Which entry of a list, which line of a multi-line box, where on a line.
    std::size_t entry = 0;
    std::size_t lineInValue = 0;
    int inValue = 0;
    if (c.line) {
      inValue = c.line->cursorPosition() - static_cast<int>(LeadingSpaces(c.line->text()));
    } else if (c.choice) {
      inValue = c.choice->lineEdit()->cursorPosition();
    } else if (c.lines) {
      const QTextCursor cursor = c.lines->textCursor();
      lineInValue = static_cast<std::size_t>(cursor.blockNumber());
      inValue = cursor.positionInBlock();
    } else {
      if (c.entries->currentRow() < 0) break;
      entry = static_cast<std::size_t>(c.entries->currentRow());
    }
    for (const LineSource& source : sources_) {
      if (source.element == LineSource::kFooter) break;
      const layout::Element& e = layout::kElements[source.element];
      if ((c.text != nullptr && e.field == c.text) ||
          (c.list != nullptr && e.list == c.list && source.entry == entry)) {
        line = static_cast<int>(source.firstLine + lineInValue);
        column =
            static_cast<int>(PlaceOfLine(sources_, static_cast<std::size_t>(line)).valueColumn) +
            std::max(0, inValue);
        break;
      }
    }
    break;
  }
  text_->SetCursor(line, column);
  if (line >= 0) text_->ShowLine(line);
  position_->setText(line < 0 ? QString()
                              : QStringLiteral("Line %1, Column %2").arg(line + 1).arg(column + 1));
}

}  // namespace quillory
