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
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <new>

#include "FormFields.h"
#include "ListBox.h"
#include "LocalDate.h"
#include "MapText.h"
#include "PreviewText.h"
#include "QuilloryConfig.h"
#include "TabControl.h"
#include "frmMain.h"

namespace quillory {

namespace {

QSettings Settings() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("quillory"),
                   QStringLiteral("preview"));
}
const QString kGeometryKey = QStringLiteral("geometry");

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
  for (const BoundControl& c : BoundControls(form_)) {
    if (c.line)
      connect(c.line, &QLineEdit::cursorPositionChanged, this, &MapTextPreview::FollowFormCursor);
    else if (c.lines)
      connect(c.lines, &QPlainTextEdit::cursorPositionChanged, this,
              &MapTextPreview::FollowFormCursor);
    else if (c.choice)
      connect(c.choice->lineEdit(), &QLineEdit::cursorPositionChanged, this,
              &MapTextPreview::FollowFormCursor);
    else
      connect(c.entries, &QListWidget::currentRowChanged, this, &MapTextPreview::FollowFormCursor);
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
    AnsiText compiled;
    {
      // The form's copy goes as soon as the file is compiled: the preview keeps the bytes alone.
      const MapInfo info = form_.Snapshot();
      compiled = CompileAnsiMapText(info, TodayText(), ProgramVersion, HomePageAddress,
                                    ReplacedPlaces::Kept);
      sources_ = MapLineSources(info);
      hints_ = ReleaseHints(info, compiled.replaced.size());
    }
    text_->SetText(std::move(compiled));
  } catch (const std::bad_alloc&) {
    hints_.clear();
    hints_label_->setText(QStringLiteral("There is not enough memory to show the preview."));
    return;
  }
  ShowHints();
  FollowFormCursor();
}

void MapTextPreview::ShowHints() {
  QStringList lines;
  for (std::size_t i = 0; i < hints_.size(); ++i)
    lines << QStringLiteral("<a href=\"%1\">%2</a>")
                 .arg(i)
                 .arg(QString::fromStdString(hints_[i].text).toHtmlEscaped());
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
