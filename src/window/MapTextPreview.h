#pragma once

#include <QWidget>
#include <vector>

#include "MapTextLines.h"
#include "ReleaseHints.h"

class QLabel;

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
  const std::vector<ReleaseHint>& Hints() const { return hints_; }
  // Puts the focus where line `line` (0-based) of the file came from, with its tab in front, and
  // the text cursor at `column` where the line shows the field's text.
  void GoToLine(int line, int column = 0);
  // What the hint `index` leads to.
  void GoToHint(int index);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void Refresh();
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
};

}  // namespace quillory
