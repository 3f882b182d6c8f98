#include "TemplateReader.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "MapTextDecoding.h"
#include "MapTextLayout.h"

namespace quillory::reading {

namespace {

using layout::kFooterStart;

enum class Target {
  None,
  Moved,  // lines of an unknown label: they go to the notes
  Date,
  Title,
  Filename,
  Author,
  AuthorEmail,
  AuthorUrl,
  Description,
  Credits,
  SinglePlayer,
  Cooperative,
  Deathmatch,
  Botmatch,
  NewSounds,
  NewGraphics,
  MaxPlayers,
  BaseMap,
  EditorsUsed,
  BuildTime,
  CompileTime,
  CompileMachine,
  IntendedGame,
  IntendedMod,
  KnownBugs,
  OtherMaps,
  Notes,
  Legal,
};

Text* TextField(MapInfo& info, Target target) {
  switch (target) {
    case Target::Title:
      return &info.Title;
    case Target::Filename:
      return &info.Filename;
    case Target::Author:
      return &info.Author;
    case Target::AuthorEmail:
      return &info.AuthorEmail;
    case Target::AuthorUrl:
      return &info.AuthorUrl;
    case Target::SinglePlayer:
      return &info.SinglePlayer;
    case Target::Cooperative:
      return &info.Cooperative;
    case Target::Deathmatch:
      return &info.Deathmatch;
    case Target::Botmatch:
      return &info.Botmatch;
    case Target::NewSounds:
      return &info.NewSounds;
    case Target::NewGraphics:
      return &info.NewGraphics;
    case Target::MaxPlayers:
      return &info.MaxPlayers;
    case Target::BaseMap:
      return &info.BaseMap;
    case Target::EditorsUsed:
      return &info.EditorsUsed;
    case Target::BuildTime:
      return &info.BuildTime;
    case Target::CompileTime:
      return &info.CompileTime;
    case Target::CompileMachine:
      return &info.CompileMachine;
    case Target::IntendedGame:
      return &info.IntendedGame;
    case Target::IntendedMod:
      return &info.IntendedMod;
    default:
      return nullptr;
  }
}

EntryList* ListField(MapInfo& info, Target target) {
  switch (target) {
    case Target::Credits:
      return &info.Credits;
    case Target::KnownBugs:
      return &info.KnownBugs;
    case Target::OtherMaps:
      return &info.OtherMaps;
    default:
      return nullptr;
  }
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view TrimBlanks(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

constexpr std::size_t kTabWidth = 8;

std::size_t NextColumn(std::size_t column, char16_t c) {
  return c == u'\t' ? (column / kTabWidth + 1) * kTabWidth : column + 1;
}

// The width of the blanks a line starts with, tabs to the next multiple of eight.
std::size_t Indent(std::u16string_view line) {
  std::size_t column = 0;
  for (const char16_t c : line) {
    if (!IsBlank(c)) break;
    column = NextColumn(column, c);
  }
  return column;
}

// ASCII lower case with runs of blanks as one space and no trailing "?" or ":"; other characters
// become a character no label holds.
std::string Normalised(std::u16string_view label) {
  std::string out;
  out.reserve(label.size());
  for (const char16_t c : label) {
    if (IsBlank(c)) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else if (c < 0x80) {
      out += static_cast<char>(c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c);
    } else {
      out += '\x01';
    }
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '?' || out.back() == ':'))
    out.pop_back();
  return out;
}

bool Contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

// What follows "Cooperative" or "Deathmatch" in labels such as "Deathmatch 2-16 players".
bool IsPlayerCount(std::string_view rest) {
  std::string left(rest);
  for (const std::string_view word : {"players", "player"})
    for (std::size_t at; (at = left.find(word)) != std::string::npos;) left.erase(at, word.size());
  return left.find_first_not_of(" 0123456789-+/(),.") == std::string::npos;
}

// `countFrom` is set where a player count starts in a label such as "Deathmatch 2-16 players", or
// to the label's size when it holds none.
Target LabelTarget(std::u16string_view label, std::size_t& countFrom) {
  countFrom = label.size();
  static constexpr std::pair<std::string_view, Target> kLabels[] = {
      {"title", Target::Title},
      {"filename", Target::Filename},
      {"file name", Target::Filename},
      {"date", Target::Date},
      {"game", Target::IntendedGame},
      {"<game> intended for", Target::IntendedGame},
      {"game intended for", Target::IntendedGame},
      {"mod", Target::IntendedMod},
      {"<mod> intended for", Target::IntendedMod},
      {"mod intended for", Target::IntendedMod},
      {"author", Target::Author},
      {"author(s)", Target::Author},
      {"authors", Target::Author},
      {"email", Target::AuthorEmail},
      {"e-mail", Target::AuthorEmail},
      {"email address", Target::AuthorEmail},
      {"e-mail address", Target::AuthorEmail},
      {"author e-mail", Target::AuthorEmail},
      {"author email", Target::AuthorEmail},
      {"web page", Target::AuthorUrl},
      {"webpage", Target::AuthorUrl},
      {"homepage", Target::AuthorUrl},
      {"home page", Target::AuthorUrl},
      {"website", Target::AuthorUrl},
      {"web site", Target::AuthorUrl},
      {"www", Target::AuthorUrl},
      {"author www page", Target::AuthorUrl},
      {"description", Target::Description},
      {"credits", Target::Credits},
      {"additional credits", Target::Credits},
      {"additional credits to", Target::Credits},
      {"credits to", Target::Credits},
      {"single player", Target::SinglePlayer},
      {"bot match", Target::Botmatch},
      {"botmatch", Target::Botmatch},
      {"bots", Target::Botmatch},
      {"new sound", Target::NewSounds},
      {"new sounds", Target::NewSounds},
      {"new sound(s)", Target::NewSounds},
      {"new graphics", Target::NewGraphics},
      {"new art", Target::NewGraphics},
      {"new textures", Target::NewGraphics},
      {"max players", Target::MaxPlayers},
      {"suggested max players", Target::MaxPlayers},
      {"maximum players", Target::MaxPlayers},
      {"base", Target::BaseMap},
      {"editor(s) used", Target::EditorsUsed},
      {"editors used", Target::EditorsUsed},
      {"editor used", Target::EditorsUsed},
      {"build time", Target::BuildTime},
      {"compile time", Target::CompileTime},
      {"compile machine", Target::CompileMachine},
      {"known bugs", Target::KnownBugs},
      {"known bug", Target::KnownBugs},
      {"notes", Target::Notes},
  };
  const std::string name = Normalised(label);
  for (const auto& [text, target] : kLabels)
    if (name == text) return target;
  // Longest first: "cooperative" before "coop".
  static constexpr std::pair<std::string_view, Target> kCountedLabels[] = {
      {"cooperative", Target::Cooperative},
      {"co-op", Target::Cooperative},
      {"coop", Target::Cooperative},
      {"deathmatch", Target::Deathmatch},
  };
  for (const auto& [word, target] : kCountedLabels)
    if (name.starts_with(word) && IsPlayerCount(std::string_view(name).substr(word.size()))) {
      // The word holds no blanks, so it takes as many characters in the label as in its name.
      countFrom = word.size();
      return target;
    }
  if (Contains(name, "other maps") || Contains(name, "other levels")) return Target::OtherMaps;
  if (Contains(name, "copyright") || Contains(name, "permission")) return Target::Legal;
  return Target::None;
}

enum class Section { Fields, OtherMaps, Notes, Legal };

Section HeadingSection(std::u16string_view heading, bool& known) {
  const std::string name = Normalised(heading);
  known = true;
  if (Contains(name, "other maps") || Contains(name, "other levels")) return Section::OtherMaps;
  if (Contains(name, "notes")) return Section::Notes;
  if (Contains(name, "copyright") || Contains(name, "permission") || Contains(name, "legal"))
    return Section::Legal;
  known = Contains(name, "play information") || Contains(name, "construction");
  return Section::Fields;
}

// "* Play Information *": the text between the stars, or nothing.
bool StarHeading(std::u16string_view trimmed, std::u16string_view& inner) {
  if (trimmed.size() < 3 || trimmed.front() != u'*' || trimmed.back() != u'*') return false;
  while (!trimmed.empty() && (trimmed.front() == u'*' || IsBlank(trimmed.front())))
    trimmed.remove_prefix(1);
  while (!trimmed.empty() && (trimmed.back() == u'*' || IsBlank(trimmed.back())))
    trimmed.remove_suffix(1);
  inner = trimmed;
  return !inner.empty();
}

// A line of one character repeated, such as the separator of equals signs.
bool IsRule(std::u16string_view trimmed) {
  if (trimmed.size() < 4) return false;
  const char16_t c = trimmed.front();
  if (c != u'=' && c != u'-' && c != u'_' && c != u'~' && c != u'#' && c != u'*') return false;
  return trimmed.find_first_not_of(c) == std::u16string_view::npos;
}

// The footer's first line, however its end was trimmed.
bool IsFooter(std::u16string_view trimmed) {
  constexpr std::string_view start = kFooterStart.substr(0, kFooterStart.find_last_not_of(' ') + 1);
  return trimmed.size() >= start.size() && std::equal(start.begin(), start.end(), trimmed.begin());
}

struct LabelledLine {
  bool isLabel = false;
  std::u16string_view label;  // trimmed; empty on a continuation line such as "      : more"
  std::u16string_view value;  // trimmed
  std::size_t colonColumn = 0;
};

constexpr std::size_t kLongestLabel = 48;

LabelledLine SplitLabel(std::u16string_view line) {
  LabelledLine result;
  std::size_t colon = 0;
  std::size_t column = 0;
  for (; colon < line.size() && line[colon] != u':'; ++colon) {
    if (colon > kLongestLabel + 16) return result;
    column = NextColumn(column, line[colon]);
  }
  if (colon == line.size()) return result;
  const std::u16string_view label = TrimBlanks(line.substr(0, colon));
  const std::u16string_view after = line.substr(colon + 1);
  // Not labels: "http://...", "C:\maps", "12:30".
  if (after.starts_with(u"//") || after.starts_with(u"\\")) return result;
  if (label.size() > kLongestLabel) return result;
  if (!label.empty() && std::none_of(label.begin(), label.end(), [](char16_t c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c >= 0x80;
      }))
    return result;
  result.isLabel = true;
  result.label = label;
  result.value = TrimBlanks(after);
  result.colonColumn = column;
  return result;
}

class TemplateReader {
 public:
  explicit TemplateReader(ReadResult& result) : info_(result.info), report_(result.report) {}

  void Read(std::u16string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find_first_of(u"\r\n", start);
      if (end == std::u16string_view::npos) {
        Line(text.substr(start));
        break;
      }
      Line(text.substr(start, end - start));
      start = end + (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1);
    }
    Finish();
  }

 private:
  struct Current {
    Target target = Target::None;
    std::size_t colonColumn = 0;
  };

  void Line(std::u16string_view line) {
    if (skipHomePage_) {
      skipHomePage_ = false;
      return;
    }
    const std::u16string_view trimmed = TrimBlanks(line);
    std::u16string_view heading;
    const bool isHeading = StarHeading(trimmed, heading);
    if (section_ == Section::Notes || section_ == Section::Legal) {
      if (!IsRule(trimmed) && !isHeading && !IsFooter(trimmed)) {
        FreeText(line, trimmed.empty());
        return;
      }
      section_ = Section::Fields;
    }
    if (trimmed.empty()) {
      ++blankLines_;
      return;
    }
    const std::size_t blanks = std::exchange(blankLines_, 0);
    if (IsFooter(trimmed)) {
      skipHomePage_ = true;
      current_ = {};
      return;
    }
    if (IsRule(trimmed)) {
      current_ = {};
      section_ = Section::Fields;
      return;
    }
    if (isHeading) {
      current_ = {};
      bool known = false;
      StartSection(HeadingSection(heading, known));
      if (!known) Move(line, {});
      return;
    }
    const LabelledLine labelled = SplitLabel(line);
    if (current_.target != Target::None && Indent(line) > current_.colonColumn) {
      Continue(line, trimmed, blanks);
      return;
    }
    if (labelled.isLabel && !labelled.label.empty()) {
      std::size_t countFrom = 0;
      const Target target = LabelTarget(labelled.label, countFrom);
      if (target != Target::None) {
        Labelled(line, labelled, target, TrimBlanks(labelled.label.substr(countFrom)));
        return;
      }
    }
    if (labelled.isLabel && labelled.label.empty() && current_.target != Target::None &&
        labelled.colonColumn == current_.colonColumn) {
      Continue(line, labelled.value, blanks);
      return;
    }
    if (section_ == Section::OtherMaps) {
      OtherMap(trimmed);
      return;
    }
    // Unknown labels take their continuation lines with them into the notes.
    if (labelled.isLabel && !labelled.label.empty())
      current_ = {Target::Moved, labelled.colonColumn};
    else
      current_ = {};
    Move(line, labelled.isLabel ? labelled.label : std::u16string_view());
  }

  void StartSection(Section section) {
    section_ = section;
    freeBlankLines_ = 0;
    if (section == Section::Notes || section == Section::Legal) {
      // A second block of the same kind is kept apart from the first by an empty line.
      freeText_ = section == Section::Notes ? &notes_ : &info_.Legal;
      if (!freeText_->empty()) freeBlankLines_ = 1;
    }
  }

  void FreeText(std::u16string_view line, bool blank) {
    if (blank) {
      if (!freeText_->empty()) ++freeBlankLines_;
      return;
    }
    if (!freeText_->empty())
      for (std::size_t i = 0; i <= freeBlankLines_; ++i) *freeText_ += kBreak;
    freeBlankLines_ = 0;
    *freeText_ += line;
  }

  // `count` is the player count the label carries ("2-4 Player"), or nothing.
  void Labelled(std::u16string_view line, const LabelledLine& labelled, Target target,
                std::u16string_view count) {
    current_ = {target, labelled.colonColumn};
    const std::u16string_view value = labelled.value;
    switch (target) {
      case Target::Date:
        current_ = {};
        return;
      case Target::Description:
        AddDescriptionLine(value, 0);
        return;
      case Target::Notes:
      case Target::Legal: {
        if (value.empty()) {
          current_ = {};
          StartSection(target == Target::Notes ? Section::Notes : Section::Legal);
          return;
        }
        AddTextLine(target == Target::Notes ? notes_ : info_.Legal, value);
        return;
      }
      case Target::OtherMaps:
        // "Other levels by me:" on a line of its own heads a list of maps, one a line.
        if (value.empty()) {
          current_ = {};
          StartSection(Section::OtherMaps);
          return;
        }
        break;
      default:
        break;
    }
    if (EntryList* list = ListField(info_, target)) {
      if (!value.empty()) list->emplace_back(value);
      return;
    }
    Text& field = *TextField(info_, target);
    if (!field.empty()) {
      // A second value for a field that holds one: kept in the notes rather than lost.
      current_ = {Target::Moved, labelled.colonColumn};
      Move(line, labelled.label);
      return;
    }
    field = value;
    // "Cooperative 2-4 Player : Yes" keeps its count: "Yes (2-4 Player)".
    if (!count.empty()) {
      const bool enclosed = count.front() == u'(' && count.back() == u')';
      if (field.empty())
        field = count;
      else if (enclosed)
        field.append(u" ").append(count);
      else
        field.append(u" (").append(count).append(u")");
    }
  }

  void Continue(std::u16string_view line, std::u16string_view value, std::size_t blanks) {
    value = TrimBlanks(value);
    const Target target = current_.target;
    switch (target) {
      case Target::Moved:
        Move(line, {});
        return;
      case Target::Description:
        AddDescriptionLine(value, blanks);
        return;
      case Target::Notes:
        AddTextLine(notes_, value);
        return;
      case Target::Legal:
        AddTextLine(info_.Legal, value);
        return;
      default:
        break;
    }
    if (EntryList* list = ListField(info_, target)) {
      if (!value.empty()) list->emplace_back(value);
      return;
    }
    if (Text* field = TextField(info_, target)) {
      if (value.empty()) return;
      if (!field->empty()) *field += u' ';
      *field += value;
    }
  }

  // The description's lines, with the empty lines between them kept as empty lines.
  void AddDescriptionLine(std::u16string_view value, std::size_t blanks) {
    if (descriptionLines_ == 0 && value.empty()) return;
    if (descriptionLines_ > 0)
      for (std::size_t i = 0; i <= blanks; ++i) info_.Description += kBreak;
    info_.Description += value;
    ++descriptionLines_;
  }

  static void AddTextLine(Text& text, std::u16string_view value) {
    if (!text.empty()) text += kBreak;
    text += value;
  }

  void OtherMap(std::u16string_view trimmed) {
    for (const std::u16string_view bullet : {u"--", u"-", u"*", u"\u2022"})
      if (trimmed.starts_with(bullet)) {
        trimmed = TrimBlanks(trimmed.substr(bullet.size()));
        break;
      }
    if (!trimmed.empty()) info_.OtherMaps.emplace_back(trimmed);
  }

  void Move(std::u16string_view line, std::u16string_view label) {
    report_.linesMovedToNotes.emplace_back(line);
    if (!label.empty() && report_.unknownLabels.size() < ReadReport::kMostUnknownLabels)
      report_.unknownLabels.emplace_back(label);
  }

  void Finish() {
    info_.Notes = std::move(notes_);
    const std::vector<Text>& moved = report_.linesMovedToNotes;
    if (moved.empty()) return;
    std::size_t size = info_.Notes.size();
    for (const Text& line : moved) size += line.size() + kBreak.size();
    info_.Notes.reserve(size);
    for (std::size_t i = 0; i < moved.size(); ++i) {
      if (i > 0 || !info_.Notes.empty()) info_.Notes += kBreak;
      info_.Notes += moved[i];
    }
  }

  MapInfo& info_;
  ReadReport& report_;
  Section section_ = Section::Fields;
  Current current_;
  Text notes_;
  Text* freeText_ = &notes_;
  std::size_t freeBlankLines_ = 0;
  std::size_t blankLines_ = 0;
  std::size_t descriptionLines_ = 0;
  bool skipHomePage_ = false;
};

}  // namespace

void ReadTemplate(std::u16string_view text, ReadResult& result) {
  TemplateReader(result).Read(text);
}

}  // namespace quillory::reading
