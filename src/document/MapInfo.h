#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace quillory {

// Text as the window holds it: UTF-16 code units, exactly as QString stores them, so a snapshot
// of the controls is a plain copy and nothing is lost before the code-page conversion.
using Text = std::u16string;

// One of the three ordered lists of a map: entries in the order added, duplicates allowed.
using EntryList = std::vector<Text>;

// The four default legal lines, each ended by CR LF.
const Text& DefaultLegalText();

const std::vector<Text>& YesNoChoices();
const std::vector<Text>& IntendedGameChoices();
const std::vector<Text>& IntendedModChoices();

// Everything a map text file is compiled from. Multi-line fields hold their breaks as CR LF.
// Nothing is validated: every field holds whatever was typed.
struct MapInfo {
  Text Title;
  Text Filename;
  Text Author;
  Text AuthorEmail;
  Text AuthorUrl;
  Text Description;
  EntryList Credits;
  Text SinglePlayer;
  Text Cooperative;
  Text Deathmatch;
  Text Botmatch;
  Text NewSounds;
  Text NewGraphics;
  Text MaxPlayers;
  Text BaseMap;
  Text EditorsUsed;
  Text BuildTime;
  Text CompileTime;
  Text CompileMachine;
  Text IntendedGame;
  Text IntendedMod;
  EntryList KnownBugs;
  EntryList OtherMaps;
  Text Notes;
  Text Legal = DefaultLegalText();

  bool operator==(const MapInfo&) const = default;
};

// ---------------------------------------------------------------------------------------------
// The form's fields, in MapInfo's order: the one list that the compile's size estimate, the test
// printer, the test helpers and the fuzzer walk, and that the window's table of controls
// (FormFields.cpp) follows. A field added to MapInfo goes here too (the count below stops the
// build until it does), with its line in MapTextLayout.h and its control in FormFields.cpp.

enum class FieldKind : std::uint8_t {
  Line,    // one line of text
  Lines,   // text of many lines, the breaks held as CR LF
  List,    // entries, one after another
  Choice,  // one line of text, picked from suggestions or typed
};

struct Field {
  std::string_view name;
  FieldKind kind;
  Text MapInfo::*text = nullptr;       // every kind but a list
  EntryList MapInfo::*list = nullptr;  // a list
};

namespace fields {
constexpr Field Line(std::string_view name, Text MapInfo::*text) {
  return {name, FieldKind::Line, text};
}
constexpr Field Lines(std::string_view name, Text MapInfo::*text) {
  return {name, FieldKind::Lines, text};
}
constexpr Field Choice(std::string_view name, Text MapInfo::*text) {
  return {name, FieldKind::Choice, text};
}
constexpr Field List(std::string_view name, EntryList MapInfo::*list) {
  return {name, FieldKind::List, nullptr, list};
}
}  // namespace fields

inline constexpr Field kFields[] = {
    fields::Line("Title", &MapInfo::Title),
    fields::Line("Filename", &MapInfo::Filename),
    fields::Line("Author", &MapInfo::Author),
    fields::Line("AuthorEmail", &MapInfo::AuthorEmail),
    fields::Line("AuthorUrl", &MapInfo::AuthorUrl),
    fields::Lines("Description", &MapInfo::Description),
    fields::List("Credits", &MapInfo::Credits),
    fields::Choice("SinglePlayer", &MapInfo::SinglePlayer),
    fields::Choice("Cooperative", &MapInfo::Cooperative),
    fields::Choice("Deathmatch", &MapInfo::Deathmatch),
    fields::Choice("Botmatch", &MapInfo::Botmatch),
    fields::Choice("NewSounds", &MapInfo::NewSounds),
    fields::Choice("NewGraphics", &MapInfo::NewGraphics),
    fields::Line("MaxPlayers", &MapInfo::MaxPlayers),
    fields::Line("BaseMap", &MapInfo::BaseMap),
    fields::Line("EditorsUsed", &MapInfo::EditorsUsed),
    fields::Line("BuildTime", &MapInfo::BuildTime),
    fields::Line("CompileTime", &MapInfo::CompileTime),
    fields::Line("CompileMachine", &MapInfo::CompileMachine),
    fields::Choice("IntendedGame", &MapInfo::IntendedGame),
    fields::Choice("IntendedMod", &MapInfo::IntendedMod),
    fields::List("KnownBugs", &MapInfo::KnownBugs),
    fields::List("OtherMaps", &MapInfo::OtherMaps),
    fields::Lines("Notes", &MapInfo::Notes),
    fields::Lines("Legal", &MapInfo::Legal),
};

inline constexpr std::size_t kFieldCount = std::size(kFields);

namespace fields {
// Stands for any member in an aggregate initialisation, to count MapInfo's members.
struct AnyMember {
  template <class T>
  operator T() const;
};
template <class T, class... Members>
constexpr std::size_t MemberCount() {
  if constexpr (requires { T{Members{}..., AnyMember{}}; })
    return MemberCount<T, Members..., AnyMember>();
  else
    return sizeof...(Members);
}
constexpr bool EveryMemberOnce() {
  for (std::size_t i = 0; i < kFieldCount; ++i)
    for (std::size_t j = i + 1; j < kFieldCount; ++j)
      if ((kFields[i].text != nullptr && kFields[i].text == kFields[j].text) ||
          (kFields[i].list != nullptr && kFields[i].list == kFields[j].list))
        return false;
  return true;
}
}  // namespace fields
static_assert(fields::MemberCount<MapInfo>() == kFieldCount && fields::EveryMemberOnce(),
              "every member of MapInfo stands once in kFields");

}  // namespace quillory
