#pragma once

#include <array>
#include <vector>

#include "MapInfo.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace quillory {

class ListBox;
class frmMain;

// A control of the window and the member of MapInfo it holds: a line box, a multi-line box or a
// choice box holds a text field, a list box a list. Exactly one of the controls is set.
struct BoundControl {
  BoundControl(Text MapInfo::*field, QLineEdit* box) : text(field), line(box) {}
  BoundControl(Text MapInfo::*field, QPlainTextEdit* box) : text(field), lines(box) {}
  BoundControl(Text MapInfo::*field, QComboBox* box) : text(field), choice(box) {}
  BoundControl(EntryList MapInfo::*field, ListBox* box) : list(field), entries(box) {}

  Text MapInfo::*text = nullptr;
  EntryList MapInfo::*list = nullptr;
  QLineEdit* line = nullptr;
  QPlainTextEdit* lines = nullptr;
  QComboBox* choice = nullptr;
  ListBox* entries = nullptr;
};

// Every field of the form with the control that holds it, in the order of kFields: what
// frmMain::Snapshot reads and frmMain::Fill writes. The tabs behind the first must be built.
std::array<BoundControl, kFieldCount> BoundControls(const frmMain& window);

// The controls New empties, in the order it empties them; the bot match, the intended mod and the
// maximum players keep what they hold.
std::vector<BoundControl> ControlsNewEmpties(const frmMain& window);

}  // namespace quillory
