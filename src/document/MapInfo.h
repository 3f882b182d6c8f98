#pragma once

#include <string>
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

}  // namespace quillory
