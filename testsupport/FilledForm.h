#pragma once

#include "MapInfo.h"

namespace quillory::testsupport {

// A value in every field that no other field holds, and lists of different widths, so a field
// landing in the wrong control or one list's extent taken for another's shows.
inline MapInfo FilledForm() {
  MapInfo m;
  m.Title = u"The Keep";
  m.Filename = u"keep.bsp";
  m.Author = u"Ren\u00e9e Author";
  m.AuthorEmail = u"renee@example.com";
  m.AuthorUrl = u"http://www.example.com/~renee/";
  m.Description = u"A keep on a rock\r\nwith two towers\r\n\r\nand a lake below";
  m.Credits = {u"Credit to Sam", u"Credit to Alex for the sky, which took a long time"};
  m.SinglePlayer = u"Single yes";
  m.Cooperative = u"Coop no";
  m.Deathmatch = u"Deathmatch 2-8";
  m.Botmatch = u"Bots yes";
  m.NewSounds = u"Sounds some";
  m.NewGraphics = u"Graphics none";
  m.MaxPlayers = u"Max 16";
  m.BaseMap = u"Base none";
  m.EditorsUsed = u"Editor a text editor";
  m.BuildTime = u"Build three weeks";
  m.CompileTime = u"Compile two hours";
  m.CompileMachine = u"Machine 200 MHz";
  m.IntendedGame = u"Game Quake2";
  m.IntendedMod = u"Mod Capture";
  m.KnownBugs = {u"Bug: the lift sticks"};
  m.OtherMaps = {u"Other map one", u"Other map two", u"Other map three, the widest of them all"};
  m.Notes = u"Notes first line\r\nNotes second line";
  m.Legal = u"Legal: do what you like";
  return m;
}

}  // namespace quillory::testsupport
