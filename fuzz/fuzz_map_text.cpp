// libFuzzer target: arbitrary bytes become a MapInfo, which is compiled and converted to the code
// page, both in two steps and in the one pass that writes the file; every layout and conversion
// guarantee is checked, and a broken one aborts. The compiled file is read back, and compiling what
// was read must give the same bytes. The same form is compiled into UTF-8 too, which must be the
// compiled text encoded one character at a time, and must read back as the form itself, less what
// UTF-8 cannot hold (a lone surrogate, read back as U+FFFD). The input itself is read as a map text
// file too: any bytes must give a form that compiles, and that form must survive the same round
// trip; and when it is plain ASCII, every line of it must have reached a field or the notes.
//
// Input format, so that seeds stay readable and mutations reach every code unit:
//   0xFE          ends the current field and starts the next, in the order of quillory::kFields;
//   0xFF          in a list: starts the next entry; in a text field: a CR LF;
//   0x80 .. 0xFD  the next two bytes are one UTF-16 code unit, little-endian (lone surrogates too);
//   0x00 .. 0x7F  that character.
// Fields the input does not reach keep their initial values (the legal text its default).
// In an input whose length is 31 more than a multiple of 32, the value it ends in is repeated until
// it is longer than 65,536 code units, so that no 16-bit length or position goes unnoticed.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "AnsiCodePage.h"
#include "MapInfo.h"
#include "MapText.h"
#include "MapTextReader.h"
#include "ReferenceUtf8.h"

namespace {

using quillory::EntryList;
using quillory::MapInfo;
using quillory::Text;

constexpr std::u16string_view kDate = u"06/15/1999";
constexpr std::u16string_view kHomePage = u"https://quillory.example.org/";
constexpr std::u16string_view kCrLf = u"\r\n";
constexpr std::u16string_view kSeparatorLine =
    u"================================================================";

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "broken invariant: %s\n", what);
  std::abort();
}

void Check(bool holds, const char* what) {
  if (!holds) Broken(what);
}

// One slot of MapInfo that the input fills: a text field or an entry list.
struct Slot {
  Text* text = nullptr;
  EntryList* list = nullptr;
};

std::vector<Slot> Slots(MapInfo& m) {
  std::vector<Slot> slots;
  for (const quillory::Field& field : quillory::kFields)
    slots.push_back(field.list ? Slot{nullptr, &(m.*field.list)} : Slot{&(m.*field.text)});
  return slots;
}

MapInfo Decode(const uint8_t* data, size_t size) {
  MapInfo info;
  std::vector<Slot> slots = Slots(info);
  size_t slot = 0;
  bool started = false;  // a slot is emptied when the input first writes to it
  auto current = [&]() -> Text& {
    Slot& s = slots[slot];
    if (!started) {
      started = true;
      if (s.text) s.text->clear();
      if (s.list) s.list->assign(1, Text());
    }
    return s.text ? *s.text : s.list->back();
  };
  for (size_t i = 0; i < size && slot < slots.size(); ++i) {
    const uint8_t b = data[i];
    if (b == 0xFE) {
      current();
      ++slot;
      started = false;
    } else if (b == 0xFF) {
      Slot& s = slots[slot];
      if (s.list) {
        current();
        s.list->emplace_back();
      } else {
        current() += kCrLf;
      }
    } else if (b >= 0x80) {
      if (i + 2 >= size) break;
      current() += static_cast<char16_t>(data[i + 1] | data[i + 2] << 8);
      i += 2;
    } else {
      current() += static_cast<char16_t>(b);
    }
  }
  // A list field that the input left empty has no entries, not one empty entry.
  for (Slot& s : slots)
    if (s.list && s.list->size() == 1 && s.list->front().empty()) s.list->clear();
  // The value the input ended in, stretched in one input of 32.
  if (size % 32 == 31 && slot < slots.size() && started) {
    Slot& s = slots[slot];
    Text* last = s.text ? s.text : s.list->empty() ? nullptr : &s.list->back();
    while (last && !last->empty() && last->size() <= 65536) *last += *last;
  }
  return info;
}

Text Trimmed(std::u16string_view s) {
  const size_t first = s.find_first_not_of(u' ');
  if (first == s.npos) return Text();
  return Text(s.substr(first, s.find_last_not_of(u' ') - first + 1));
}

// Walks the compiled text from the front and insists on each piece of the layout in turn.
class LayoutReader {
 public:
  explicit LayoutReader(std::u16string_view text) : rest_(text) {}

  void Expect(std::u16string_view piece, const char* what) {
    Check(rest_.substr(0, piece.size()) == piece, what);
    rest_.remove_prefix(piece.size());
  }
  void Line(std::u16string_view content, const char* what) {
    Expect(content, what);
    Expect(kCrLf, "line does not end in CR LF");
  }
  void Labelled(std::u16string_view label, size_t column, std::u16string_view value,
                const char* what) {
    Expect(label, what);
    Expect(Text(column - 1 - label.size(), u' '), "label not padded to its column");
    Expect(u": ", "no colon in the label's column");
    Line(value, what);
  }
  void Continuation(size_t column, std::u16string_view value, const char* what) {
    Labelled(u"", column, value, what);
  }
  void Block(std::u16string_view label, size_t column, const EntryList& entries, const char* what) {
    for (size_t i = 0; i < entries.size(); ++i) {
      if (i == 0)
        Labelled(label, column, entries[i], what);
      else
        Continuation(column, entries[i], what);
    }
  }
  bool AtEnd() const { return rest_.empty(); }

 private:
  std::u16string_view rest_;
};

std::vector<std::u16string_view> DescriptionPieces(std::u16string_view d) {
  std::vector<std::u16string_view> pieces;
  size_t start = 0;
  do {
    size_t p = d.find(kCrLf, start);
    if (p == d.npos) p = d.size();
    pieces.push_back(d.substr(start, p - start));
    start = p + 2;
  } while (start < d.size());
  return pieces;
}

void CheckLayout(const MapInfo& m, std::u16string_view text) {
  LayoutReader r(text);
  r.Line(kSeparatorLine, "the first line is not the separator");
  r.Labelled(u"Title", 30, Trimmed(m.Title), "title line");
  r.Labelled(u"Filename", 30, Trimmed(m.Filename), "filename line");
  r.Labelled(u"Date", 30, kDate, "date line");
  r.Labelled(u"<Game> Intended for", 30, m.IntendedGame, "game line");
  r.Labelled(u"<MOD> Intended for", 30, m.IntendedMod, "mod line");
  r.Labelled(u"Author", 30, Trimmed(m.Author), "author line");
  r.Labelled(u"Author E-Mail", 30, Trimmed(m.AuthorEmail), "author e-mail line");
  r.Labelled(u"Author WWW page", 30, Trimmed(m.AuthorUrl), "author page line");
  const std::vector<std::u16string_view> pieces = DescriptionPieces(m.Description);
  r.Labelled(u"Description", 30, pieces.front(), "first description line");
  for (size_t i = 1; i < pieces.size(); ++i) r.Continuation(30, pieces[i], "description line");
  r.Block(u"Credits", 30, m.Credits, "credits line");
  r.Line(kSeparatorLine, "separator after the header");
  r.Line(u"", "empty line");
  r.Line(u"* Play Information *", "play information heading");
  r.Line(u"", "empty line");
  r.Labelled(u"Single Player ", 25, m.SinglePlayer, "single player line");
  r.Labelled(u"Cooperative ", 25, m.Cooperative, "cooperative line");
  r.Labelled(u"Deathmatch ", 25, m.Deathmatch, "deathmatch line");
  r.Labelled(u"Botmatch ", 25, m.Botmatch, "botmatch line");
  r.Labelled(u"New Sounds ", 25, m.NewSounds, "new sounds line");
  r.Labelled(u"New Graphics ", 25, m.NewGraphics, "new graphics line");
  r.Labelled(u"Suggested max players ", 25, m.MaxPlayers, "max players line");
  r.Line(u"", "empty line");
  r.Line(u"* Construction *", "construction heading");
  r.Line(u"", "empty line");
  r.Labelled(u"Base ", 25, m.BaseMap, "base line");
  r.Labelled(u"Editor(s) used ", 25, m.EditorsUsed, "editors line");
  r.Labelled(u"Build time ", 25, m.BuildTime, "build time line");
  r.Labelled(u"Compile time ", 25, m.CompileTime, "compile time line");
  r.Labelled(u"Compile machine ", 25, m.CompileMachine, "compile machine line");
  r.Block(u"Known Bugs ", 25, m.KnownBugs, "known bugs line");
  r.Line(u"", "empty line");
  r.Line(kSeparatorLine, "separator after construction");
  r.Line(u"", "empty line");
  if (!m.OtherMaps.empty()) {
    r.Line(u"* Other maps made by me *", "other maps heading");
    for (const Text& map : m.OtherMaps) {
      r.Expect(u"    -- ", "other map not indented");
      r.Line(map, "other map line");
    }
    r.Line(u"", "empty line");
    r.Line(kSeparatorLine, "separator after other maps");
    r.Line(u"", "empty line");
  }
  if (!Trimmed(m.Notes).empty()) {
    r.Line(u"* Notes from the author *", "notes heading");
    r.Line(u"", "empty line");
    r.Line(m.Notes, "notes not written as typed");
    r.Line(u"", "empty line");
    r.Line(kSeparatorLine, "separator after notes");
  }
  if (const Text legal = Trimmed(m.Legal); !legal.empty()) {
    r.Line(u"* Copyrights/Persmissions/Legal Stuff *", "legal heading");
    r.Line(u"", "empty line");
    r.Line(legal, "legal text not written trimmed");
    r.Line(u"", "empty line");
    r.Line(kSeparatorLine, "separator after legal");
  }
  r.Line(u"", "empty line before the footer");
  r.Line(u"Generated by 'Quillory' " + quillory::VersionText(quillory::ProgramVersion),
         "generated-by line");
  r.Line(kHomePage, "home page line");
  Check(r.AtEnd(), "text after the home page line");
}

// Windows-1252 in 0x80..0x9F; 0 where the code page defines no character.
constexpr char16_t kExtras[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char32_t ExpectedByte(char32_t c) {
  if ((c > 0 && c < 0x80) || (c >= 0xA0 && c <= 0xFF)) return c;
  for (char32_t b = 0; b < 32; ++b)
    if (kExtras[b] != 0 && kExtras[b] == c) return 0x80 + b;
  return U'?';
}

// One byte per character, each the character's own byte or '?', and the replaced characters
// listed once each in order of first appearance.
void CheckConversion(std::u16string_view text, const quillory::AnsiText& ansi) {
  std::vector<char32_t> replaced;
  size_t at = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    Check(at < ansi.bytes.size(), "fewer bytes than characters");
    const char32_t expected = ExpectedByte(c);
    Check(static_cast<unsigned char>(ansi.bytes[at++]) == expected, "wrong byte for a character");
    if (expected == U'?' && c != U'?') {
      bool seen = false;
      for (char32_t r : replaced) seen = seen || r == c;
      if (!seen) replaced.push_back(c);
    }
  }
  Check(at == ansi.bytes.size(), "more bytes than characters");
  Check(replaced == ansi.replaced, "replaced characters not listed once each in order");
}

// `text` with each lone surrogate as U+FFFD, as a UTF-8 file keeps it.
Text WithoutLoneSurrogates(std::u16string_view text) {
  Text kept(text);
  for (size_t i = 0; i < kept.size(); ++i) {
    const char16_t c = kept[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < kept.size() && kept[i + 1] >= 0xDC00 &&
        kept[i + 1] <= 0xDFFF)
      ++i;
    else if (c >= 0xD800 && c <= 0xDFFF)
      kept[i] = 0xFFFD;
  }
  return kept;
}

// The form a UTF-8 file of `m` reads back as: the values the compile trims trimmed, notes of only
// spaces gone, lone surrogates as U+FFFD.
MapInfo AsWrittenInUtf8(MapInfo m) {
  for (Text* field : {&m.Title, &m.Filename, &m.Author, &m.AuthorEmail, &m.AuthorUrl, &m.Legal})
    *field = Trimmed(*field);
  if (Trimmed(m.Notes).empty()) m.Notes.clear();
  for (const quillory::Field& field : quillory::kFields) {
    if (field.text) m.*field.text = WithoutLoneSurrogates(m.*field.text);
    if (field.list)
      for (Text& entry : m.*field.list) entry = WithoutLoneSurrogates(entry);
  }
  return m;
}

// A form with no line break in any value is the one form its file can be read as: a value of
// several lines can pass for lines of the layout, and then the file reads another way too.
bool HoldsNoLineBreak(const MapInfo& m) {
  const auto none = [](const Text& t) { return t.find_first_of(u"\r\n") == Text::npos; };
  for (const quillory::Field& field : quillory::kFields) {
    if (field.text && !none(m.*field.text)) return false;
    if (field.list && !std::all_of((m.*field.list).begin(), (m.*field.list).end(), none))
      return false;
  }
  return true;
}

// The date line is the one line a reading drops that sits among the values. When a value holds
// a line break followed by a second date line, the file reads equally well with either as the
// date, and only one of them gives back the same bytes when compiled with the true date.
bool HoldsASecondDateLine(std::string_view bytes) {
  constexpr std::string_view kDateLine = "\r\nDate                         : ";
  const size_t first = bytes.find(kDateLine);
  return first != bytes.npos && bytes.find(kDateLine, first + 1) != bytes.npos;
}

std::string CompiledBytes(const MapInfo& info) {
  return quillory::CompileAnsiMapText(info, kDate, quillory::ProgramVersion, kHomePage).bytes;
}

std::string CompiledUtf8(const MapInfo& info) {
  return quillory::CompileUtf8MapText(info, kDate, quillory::ProgramVersion, kHomePage).bytes;
}

// The UTF-8 file of `info` is its text encoded, reads back as UTF-8 and compiles to itself again;
// with no line break in a value, what is read is the form as written.
void CheckUtf8(const MapInfo& info, std::u16string_view text) {
  const quillory::AnsiText utf8 =
      quillory::CompileUtf8MapText(info, kDate, quillory::ProgramVersion, kHomePage);
  std::vector<char32_t> replaced;
  Check(std::string_view(utf8.bytes) == quillory::testsupport::ReferenceUtf8(text, &replaced),
        "the UTF-8 compile is not the text encoded");
  Check(utf8.replaced == replaced, "the UTF-8 compile lists other replaced characters");
  const std::string bytes = utf8.bytes;
  const quillory::ReadResult read = quillory::ReadMapText(bytes);
  Check(read.report.programLayout, "the program's own UTF-8 file is not read as its layout");
  Check(read.report.encoding == quillory::TextEncoding::Utf8, "a UTF-8 file is not read as UTF-8");
  Check(read.report.linesMovedToNotes.empty(), "lines of the program's UTF-8 file moved to notes");
  if (HoldsASecondDateLine(bytes)) return;
  Check(CompiledUtf8(read.info) == bytes, "compiling what was read from UTF-8 gives other bytes");
  if (HoldsNoLineBreak(info))
    Check(read.info == AsWrittenInUtf8(info), "a UTF-8 file reads back as another form");
}

// Reading the program's own file and compiling what it gives yields the file again.
void CheckRoundTrip(const std::string& bytes) {
  const quillory::ReadResult read = quillory::ReadMapText(bytes);
  Check(read.report.programLayout, "the program's own file is not read as its layout");
  Check(read.report.linesMovedToNotes.empty(), "lines of the program's own file moved to notes");
  if (HoldsASecondDateLine(bytes)) return;
  Check(CompiledBytes(read.info) == bytes, "compiling what was read gives other bytes");
}

bool IsWordCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Lines a reading may drop: rules, headings, labels with nothing after their colon, and lines with
// no word at all.
bool MayBeDropped(std::string_view t) {
  if (t.empty() || t.back() == ':') return true;
  if (t.size() >= 4 && t.find_first_not_of(t.front()) == t.npos) return true;
  const bool between =
      (t.front() == '*' && t.back() == '*') || (t.front() == '[' && t.back() == ']') ||
      (t.starts_with("--") && t.ends_with("--")) || (t.starts_with("==") && t.ends_with("=="));
  return between || t.front() == '#';
}

// Nothing is lost: the last word of every line of a hand-written ASCII file is in some field or in
// the notes, whatever shape the file has (labels, headings, free text). A file carrying the
// program's footer may drop its date and home page lines, and is left out.
void CheckNothingLost(std::string_view bytes, const quillory::ReadResult& read) {
  if (read.report.programLayout || bytes.find("Generated by 'Quillory'") != bytes.npos) return;
  for (const char c : bytes)
    if (c == '\0' || static_cast<unsigned char>(c) >= 0x80) return;
  std::string everything;
  for (const quillory::Field& field : quillory::kFields) {
    if (field.text)
      for (const char16_t c : read.info.*field.text) everything += static_cast<char>(c);
    else
      for (const Text& entry : read.info.*field.list) {
        for (const char16_t c : entry) everything += static_cast<char>(c);
        everything += '\n';
      }
    everything += '\n';
  }
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", start);
    if (end == bytes.npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    start = end + 1;
    const size_t first = line.find_first_not_of(" \t");
    if (first == line.npos) continue;
    line = line.substr(first, line.find_last_not_of(" \t") + 1 - first);
    if (MayBeDropped(line)) continue;
    // A Markdown line break is markup, not a word, wherever it stands in the line.
    std::string kept;
    for (size_t i = 0; i < line.size();) {
      bool tag = false;
      for (const std::string_view br : {"<br>", "<br/>", "<br />"})
        if (i + br.size() <= line.size() &&
            std::equal(
                br.begin(), br.end(), line.begin() + static_cast<std::ptrdiff_t>(i),
                [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); })) {
          i += br.size();
          tag = true;
          break;
        }
      if (!tag) kept += line[i++];
    }
    line = kept;
    size_t wordEnd = line.size();
    while (wordEnd > 0 && !IsWordCharacter(line[wordEnd - 1])) --wordEnd;
    size_t wordStart = wordEnd;
    while (wordStart > 0 && IsWordCharacter(line[wordStart - 1])) --wordStart;
    if (wordStart == wordEnd) continue;
    if (everything.find(line.substr(wordStart, wordEnd - wordStart)) != everything.npos) continue;
    // A value without a word ("Base : ===="): the last word is the label's, and the value itself
    // must be there, less the Markdown emphasis and code marks a reading may take off.
    std::string value;
    for (const char c : line.substr(wordEnd))
      if (c != '*' && c != '_' && c != '`' &&
          !(value.empty() && (c == ' ' || c == '\t' || c == ':')))
        value += c;
    Check(value.empty() || everything.find(value) != everything.npos,
          "a line of a hand-written file is in no field and not in the notes");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const MapInfo info = Decode(data, size);
  const Text text = quillory::CompileMapText(info, kDate, quillory::ProgramVersion, kHomePage);
  CheckLayout(info, text);
  const quillory::AnsiText ansi = quillory::ToAnsiCodePage(text);
  CheckConversion(text, ansi);
  // The file is written from the one-pass compile, which must agree byte for byte.
  const quillory::AnsiText direct =
      quillory::CompileAnsiMapText(info, kDate, quillory::ProgramVersion, kHomePage);
  Check(direct.bytes == ansi.bytes, "the one-pass compile gives other bytes");
  Check(direct.replaced == ansi.replaced, "the one-pass compile lists other replaced characters");
  CheckRoundTrip(direct.bytes);
  CheckUtf8(info, text);

  // The input as a file of its own: hand-filled, broken or not text at all.
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const quillory::ReadResult raw = quillory::ReadMapText(bytes);
  CheckRoundTrip(CompiledBytes(raw.info));
  CheckNothingLost(bytes, raw);
  return 0;
}
