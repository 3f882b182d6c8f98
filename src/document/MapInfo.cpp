/*
 * Builds each default text or suggestion list on its first call and returns a reference to that
 * one constant object, which stays valid until static objects are destroyed at exit.
 */
#include "MapInfo.h"

namespace quillory {

const Text& DefaultLegalText() {
  // Compiling trims only spaces from the legal text, so this last CR LF stays and two empty lines
  // precede the separator.
  static const Text text =
      u"Authors may NOT use this level as a base to build other levels.\r\n"
      u"This map is intended to be distributed over the Internet/BBS's.\r\n"
      u"You are not allowed to sell this map without prior written consent by the author.\r\n"
      u"This text file MUST be also distributed with the bsp file.\r\n";
  return text;
}

const std::vector<Text>& YesNoChoices() {
  static const std::vector<Text> choices{u"Yes", u"No"};
  return choices;
}

const std::vector<Text>& IntendedGameChoices() {
  // Only suggestions: MapInfo keeps the chosen text, not an index.
  static const std::vector<Text> choices{u"Quake", u"Quake2", u"Quake3:Arena",     u"Half-Life",
                                         u"Sin",   u"Unreal", u"Unreal Tournament"};
  return choices;
}

const std::vector<Text>& IntendedModChoices() {
  static const std::vector<Text> choices{u"Standard Deathmatch", u"Capture the Flag",
                                         u"Action Quake 2", u"Weapons Factory", u"Jailbreak"};
  return choices;
}

}  // namespace quillory
