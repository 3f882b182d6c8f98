/*
 * Pairs the form's controls with the MapInfo members they hold, and derives from that table the
 * controls that New empties. BoundControls copies the window's pointers as they are at the call
 * and owns none of them. ControlsNewEmpties names only members and looks up their controls in the
 * table, so a control is tied to its member in one place.
 */
#include "FormFields.h"

#include <algorithm>
#include <variant>

#include "frmMain.h"

namespace quillory {

// BoundControl has no default constructor, so a row too few or too many does not compile. The
// order of the rows is not checked and must be kept by hand.
std::array<BoundControl, kFieldCount> BoundControls(const frmMain& w) {
  return {{
      {&MapInfo::Title, w.txtMisc[0]},
      {&MapInfo::Filename, w.txtMisc[1]},
      {&MapInfo::Author, w.txtMisc[2]},
      {&MapInfo::AuthorEmail, w.txtMisc[3]},
      {&MapInfo::AuthorUrl, w.txtMisc[4]},
      {&MapInfo::Description, w.txtDesc},
      {&MapInfo::Credits, w.List1},
      {&MapInfo::SinglePlayer, w.cboSPlayer},
      {&MapInfo::Cooperative, w.cboCoop},
      {&MapInfo::Deathmatch, w.cboDM},
      {&MapInfo::Botmatch, w.cboBot},
      {&MapInfo::NewSounds, w.cboSounds},
      {&MapInfo::NewGraphics, w.cboGraphics},
      {&MapInfo::MaxPlayers, w.txtMax},
      {&MapInfo::BaseMap, w.txtConst[0]},
      {&MapInfo::EditorsUsed, w.txtConst[1]},
      {&MapInfo::BuildTime, w.txtConst[2]},
      {&MapInfo::CompileTime, w.txtConst[3]},
      {&MapInfo::CompileMachine, w.txtConst[4]},
      {&MapInfo::IntendedGame, w.cboIntended},
      {&MapInfo::IntendedMod, w.cboMod},
      {&MapInfo::KnownBugs, w.List2},
      {&MapInfo::OtherMaps, w.List3},
      {&MapInfo::Notes, w.txtNotes},
      {&MapInfo::Legal, w.txtLegal},
  }};
}

std::vector<BoundControl> ControlsNewEmpties(const frmMain& w) {
  using Member = std::variant<Text MapInfo::*, EntryList MapInfo::*>;
  // Each text box of the author's tab, then the construction box beside it; the lists; the
  // description; the choice boxes; the notes and the legal text.
  static const Member emptied[] = {
      &MapInfo::Title,     &MapInfo::BaseMap,        &MapInfo::Filename,     &MapInfo::EditorsUsed,
      &MapInfo::Author,    &MapInfo::BuildTime,      &MapInfo::AuthorEmail,  &MapInfo::CompileTime,
      &MapInfo::AuthorUrl, &MapInfo::CompileMachine, &MapInfo::Credits,      &MapInfo::KnownBugs,
      &MapInfo::OtherMaps, &MapInfo::Description,    &MapInfo::SinglePlayer, &MapInfo::Cooperative,
      &MapInfo::NewSounds, &MapInfo::Deathmatch,     &MapInfo::NewGraphics,  &MapInfo::IntendedGame,
      &MapInfo::Notes,     &MapInfo::Legal,
  };
  const std::array<BoundControl, kFieldCount> bound = BoundControls(w);
  std::vector<BoundControl> controls;
  controls.reserve(std::size(emptied));
  // The result of the search is dereferenced unchecked, so a member listed above must have a row
  // in BoundControls.
  for (const Member& member : emptied)
    controls.push_back(*std::find_if(bound.begin(), bound.end(), [&member](const BoundControl& c) {
      // Index 0 is a text member, 1 a list. A row's unused member pointer is null and equals no
      // real member, so a text row cannot match a list.
      return member.index() == 0 ? c.text == std::get<0>(member) : c.list == std::get<1>(member);
    }));
  return controls;
}

}  // namespace quillory
