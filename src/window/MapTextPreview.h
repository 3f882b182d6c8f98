#pragma once

#include <QWidget>
#include <vector>

#include "MapTextLines.h"
#include "ReleaseHints.h"

class QLabel;
class QPlainTextEdit;

namespace quillory {

class PreviewText;
class frmMain;

// A window of its own beside the form, showing exactly the file Compile would write now (today's
// date, the footer), following every change; a click on a line takes the focus to the control it
// came from, and the release hints under the file lead to their fields. It remembers its size and
// place; closing it changes nothing in the form.
class MapTextPreview : public QWidget {
  Q_OBJECT

 public:
  explicit MapTextPreview(frmMain& form);
  ~MapTextPreview() override;

  // Shows the window, up to date, and brings it to the front.
  void Open();
  // The form changed: the file is compiled again once the events waiting now are handled, so a
  // burst of keys costs one compile.
  void FormChanged();

  PreviewText* Text() const { return text_; }
  // How many times the whole form was compiled; typing in the description only patches its lines.
  int WholeCompiles() const { return wholeCompiles_; }
  const std::vector<ReleaseHint>& Hints() const { return hints_; }
  // Puts the focus where line `line` (0-based) of the file came from, with its tab in front, and
  // the text cursor at `column` where the line shows the field's text.
  void GoToLine(int line, int column = 0);
  // What the hint `index` leads to.
  void GoToHint(int index);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Refresh();
  // A compile of the whole form: a snapshot, the compile, the lines' sources and the hints.
  void Recompile();
  // Typing in the description changes its lines alone: the lines of the blocks that changed are
  // put into the bytes in place of the old ones, with no snapshot of the form, which for a
  // description of many megabytes would take most of a keystroke's time. False where the lines
  // cannot be matched to the blocks (a line break typed with Shift+Enter): then Recompile.
  bool PatchDescription();
  void DescriptionChanged(int position, int charsAdded);
  // The description's blocks as the last compile saw them, and which lines of the file they are.
  void TakeDescriptionBase();
  void ShowHints();
  // The preview's cursor follows the form's text cursor, in the file's lines and columns.
  void FollowFormCursor();
  void SaveGeometry() const;

  frmMain& form_;
  PreviewText* text_;
  QLabel* position_;
  QLabel* hints_label_;
  std::vector<LineSource> sources_;
  std::vector<ReleaseHint> hints_;
  bool pending_ = false;
  bool stale_ = true;
  int wholeCompiles_ = 0;

  QPlainTextEdit* description_ = nullptr;
  // A field other than the description changed since the last compile.
  bool othersChanged_ = true;
  // The description's blocks [dirtyFirst_, dirtyLast_] (as it is now) may differ from the last
  // compile's.
  bool descriptionDirty_ = false;
  int dirtyFirst_ = 0;
  int dirtyLast_ = 0;
  // The description's block count at its last change, and at the last compile.
  int blockCount_ = 0;
  int baseBlockCount_ = 0;
  bool baseEndsInEmptyBlock_ = false;
  // Each block of the description is one line of the file, and this run of sources_ holds them.
  bool blocksAreLines_ = false;
  std::size_t descriptionSource_ = 0;
};

}  // namespace quillory
