#pragma once

#include <array>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include "MapInfo.h"

namespace quillory {

namespace printing {

// ASCII as it stands, line breaks and quotes escaped, everything else as \uXXXX, so a failure
// message shows exactly which code units differ.
inline void PrintQuoted(std::ostream& out, std::u16string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out << '"';
  for (const char16_t c : text) {
    switch (c) {
      case u'\r':
        out << "\\r";
        break;
      case u'\n':
        out << "\\n";
        break;
      case u'\t':
        out << "\\t";
        break;
      case u'"':
        out << "\\\"";
        break;
      case u'\\':
        out << "\\\\";
        break;
      default:
        if (c >= 0x20 && c < 0x7F) {
          out << static_cast<char>(c);
        } else {
          out << "\\u" << kHex[(c >> 12) & 0xF] << kHex[(c >> 8) & 0xF] << kHex[(c >> 4) & 0xF]
              << kHex[c & 0xF];
        }
    }
  }
  out << '"';
}

inline void PrintField(std::ostream& out, const Text& text) { PrintQuoted(out, text); }

inline void PrintField(std::ostream& out, const EntryList& entries) {
  out << '[';
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out << ", ";
    PrintQuoted(out, entries[i]);
  }
  out << ']';
}

}  // namespace printing

// Every field on a line of its own, named. The binding names every member, so a field added to
// MapInfo stops this from compiling until it is printed too.
inline std::string Describe(const MapInfo& info) {
  const auto& [title, filename, author, authorEmail, authorUrl, description, credits, singlePlayer,
               cooperative, deathmatch, botmatch, newSounds, newGraphics, maxPlayers, baseMap,
               editorsUsed, buildTime, compileTime, compileMachine, intendedGame, intendedMod,
               knownBugs, otherMaps, notes, legal] = info;
  std::ostringstream out;
  const auto field = [&out](std::string_view name, const auto& value) {
    out << "\n  " << name << ": ";
    printing::PrintField(out, value);
  };
  out << "MapInfo {";
  field("Title", title);
  field("Filename", filename);
  field("Author", author);
  field("AuthorEmail", authorEmail);
  field("AuthorUrl", authorUrl);
  field("Description", description);
  field("Credits", credits);
  field("SinglePlayer", singlePlayer);
  field("Cooperative", cooperative);
  field("Deathmatch", deathmatch);
  field("Botmatch", botmatch);
  field("NewSounds", newSounds);
  field("NewGraphics", newGraphics);
  field("MaxPlayers", maxPlayers);
  field("BaseMap", baseMap);
  field("EditorsUsed", editorsUsed);
  field("BuildTime", buildTime);
  field("CompileTime", compileTime);
  field("CompileMachine", compileMachine);
  field("IntendedGame", intendedGame);
  field("IntendedMod", intendedMod);
  field("KnownBugs", knownBugs);
  field("OtherMaps", otherMaps);
  field("Notes", notes);
  field("Legal", legal);
  out << "\n}";
  return out.str();
}

// GoogleTest's printer for MapInfo, found by argument-dependent lookup.
inline void PrintTo(const MapInfo& info, std::ostream* out) { *out << Describe(info); }

}  // namespace quillory
