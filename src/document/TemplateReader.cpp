#include "TemplateReader.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "LargeBuffer.h"
#include "MapTextDecoding.h"
#include "MapTextLayout.h"
#include "MarkdownText.h"
#include "Simd.h"

namespace quillory::reading {

namespace {

using layout::kFooterStart;

// Where the lines of a label go.
struct Target {
  enum class Kind : std::uint8_t {
    None,
    Moved,  // lines of an unknown label: they go to the notes
    Date,
    Description,
    Notes,
    Legal,
    OtherMaps,
    Text,  // a field of one value
    List,  // a list of entries
  };
  Kind kind = Kind::None;
  Text MapInfo::*text = nullptr;
  EntryList MapInfo::*list = nullptr;
};
using TargetKind = Target::Kind;

constexpr Target TextField(Text MapInfo::*text) { return {TargetKind::Text, text}; }
constexpr Target ListField(EntryList MapInfo::*list) { return {TargetKind::List, nullptr, list}; }
constexpr Target Special(TargetKind kind) { return {kind}; }

// Most of what follows reads a line's decoded text. The survey of a file's shape, which looks at
// every line, reads the bytes themselves where each byte is one character (plain ASCII, or the
// code page): the same places and the same ASCII characters, with nothing decoded.

template <class Char>
bool IsBlank(Char c) {
  return c == Char{' '} || c == Char{'\t'};
}

// A unit, or a byte as the code unit it decodes to in the code page: at or above 0x80 exactly
// when the byte is.
char16_t Unit(char16_t c) { return c; }
char16_t Unit(char c) { return static_cast<unsigned char>(c); }

// A bit for each of the sixteen units or bytes at `p` that is a blank.
unsigned BlankBits16(const char16_t* p) { return simd::AnyOfBits16<u' ', u'\t'>(p); }
unsigned BlankBits16(const char* p) {
  return simd::EqualBits16(p, ' ') | simd::EqualBits16(p, '\t');
}

// A bit for each of the sixteen units or bytes at `p` that is `c`.
template <char16_t c>
unsigned EqualBits16(const char16_t* p) {
  return simd::AnyOfBits16<c>(p);
}
template <char16_t c>
unsigned EqualBits16(const char* p) {
  return simd::EqualBits16(p, static_cast<char>(c));
}

// The first unit of `text` at or after `from` that is not a blank, or its size: indented lines
// start with runs of dozens.
template <class Char>
std::size_t SkipBlanksIn(std::basic_string_view<Char> text, std::size_t from) {
  const Char* const p = text.data();
  // Most text asked about starts with no blank at all.
  if (from < text.size() && !IsBlank(p[from])) return from;
  for (; from + 16 <= text.size(); from += 16)
    if (const unsigned others = ~BlankBits16(p + from) & 0xFFFFu)
      return from + static_cast<std::size_t>(std::countr_zero(others));
  while (from < text.size() && IsBlank(p[from])) ++from;
  return from;
}

template <class Char>
std::basic_string_view<Char> TrimBlanksIn(std::basic_string_view<Char> s) {
  s.remove_prefix(SkipBlanksIn(s, 0));
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::u16string_view TrimBlanks(std::u16string_view s) { return TrimBlanksIn(s); }

constexpr std::size_t kTabWidth = 8;

std::size_t NextColumn(std::size_t column, char16_t c) {
  return c == u'\t' ? (column / kTabWidth + 1) * kTabWidth : column + 1;
}

// The first `c` in `text`, or its size.
template <char16_t c, class Char>
std::size_t FindIn(std::basic_string_view<Char> text) {
  const Char* const p = text.data();
  std::size_t at = 0;
  for (; at + 16 <= text.size(); at += 16)
    if (const unsigned hits = EqualBits16<c>(p + at))
      return at + static_cast<std::size_t>(std::countr_zero(hits));
  while (at < text.size() && p[at] != static_cast<Char>(c)) ++at;
  return at;
}

template <char16_t c>
std::size_t Find(std::u16string_view text) {
  return FindIn<c>(text);
}

// The column `text` ends at, tabs to the next multiple of eight.
std::size_t Width(std::u16string_view text) {
  if (Find<u'\t'>(text) == text.size()) return text.size();
  std::size_t column = 0;
  for (const char16_t c : text) column = NextColumn(column, c);
  return column;
}

// ASCII lower case with runs of blanks as one space and no trailing "?" or ":"; other characters
// become a character no label holds. Into `out`, whose memory is used again.
void Normalise(std::u16string_view label, std::string& out) {
  out.clear();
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
}

std::string Normalised(std::u16string_view label) {
  std::string out;
  out.reserve(label.size());
  Normalise(label, out);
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

// "Yes", "yes!", "Y", "Yeah, with bots": an answer that says the mode is played.
bool IsYesLike(std::u16string_view answer) {
  const std::string name = Normalised(answer);
  for (const std::string_view yes : {"yes", "y", "yeah", "yep", "sure", "supported"})
    if (name.starts_with(yes) &&
        (name.size() == yes.size() || !std::isalnum(static_cast<unsigned char>(name[yes.size()]))))
      return true;
  return false;
}

// `text` starts with the ASCII `prefix`, in either case.
bool StartsWithNoCase(std::u16string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char16_t c = text[i];
    if ((c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c) != static_cast<unsigned char>(prefix[i]))
      return false;
  }
  return true;
}

// The fields whose label may carry a player count ("Deathmatch 2-16 players").
constexpr Text MapInfo::*kCountedFields[] = {&MapInfo::Cooperative, &MapInfo::Deathmatch};

bool IsCounted(Text MapInfo::*field) {
  return std::find(std::begin(kCountedFields), std::end(kCountedFields), field) !=
         std::end(kCountedFields);
}

struct NamedTarget {
  std::string name;  // as Normalised gives it
  Target target;
};

// The labels the program writes itself, taken from the layout, and those the template reader
// knows besides.
struct KnownLabels {
  // Sorted by name; where two share a name, the first given comes first and wins.
  std::vector<NamedTarget> exact;
  // Labels followed by a player count, longest first where one starts another ("cooperative"
  // before "coop").
  std::vector<NamedTarget> counted;
};

const KnownLabels& TheKnownLabels() {
  static const KnownLabels labels = [] {
    KnownLabels known;
    for (const layout::Element& e : layout::kElements) {
      const std::string name = Normalised(std::u16string(e.text.begin(), e.text.end()));
      switch (e.kind) {
        case layout::Kind::Field:
          (IsCounted(e.field) ? known.counted : known.exact).push_back({name, TextField(e.field)});
          break;
        case layout::Kind::List:
          known.exact.push_back({name, ListField(e.list)});
          break;
        case layout::Kind::Date:
          known.exact.push_back({name, Special(TargetKind::Date)});
          break;
        case layout::Kind::Description:
          known.exact.push_back({name, Special(TargetKind::Description)});
          break;
        default:
          break;
      }
    }
    // Other spellings seen in templates.
    const std::pair<std::string_view, Target> synonyms[] = {
        {"file name", TextField(&MapInfo::Filename)},
        {"game", TextField(&MapInfo::IntendedGame)},
        {"game intended for", TextField(&MapInfo::IntendedGame)},
        {"mod", TextField(&MapInfo::IntendedMod)},
        {"mod intended for", TextField(&MapInfo::IntendedMod)},
        {"author(s)", TextField(&MapInfo::Author)},
        {"authors", TextField(&MapInfo::Author)},
        {"email", TextField(&MapInfo::AuthorEmail)},
        {"e-mail", TextField(&MapInfo::AuthorEmail)},
        {"email address", TextField(&MapInfo::AuthorEmail)},
        {"e-mail address", TextField(&MapInfo::AuthorEmail)},
        {"author email", TextField(&MapInfo::AuthorEmail)},
        {"web page", TextField(&MapInfo::AuthorUrl)},
        {"webpage", TextField(&MapInfo::AuthorUrl)},
        {"homepage", TextField(&MapInfo::AuthorUrl)},
        {"home page", TextField(&MapInfo::AuthorUrl)},
        {"website", TextField(&MapInfo::AuthorUrl)},
        {"web site", TextField(&MapInfo::AuthorUrl)},
        {"www", TextField(&MapInfo::AuthorUrl)},
        {"additional credits", ListField(&MapInfo::Credits)},
        {"additional credits to", ListField(&MapInfo::Credits)},
        {"credits to", ListField(&MapInfo::Credits)},
        {"bot match", TextField(&MapInfo::Botmatch)},
        {"bots", TextField(&MapInfo::Botmatch)},
        {"new sound", TextField(&MapInfo::NewSounds)},
        {"new sound(s)", TextField(&MapInfo::NewSounds)},
        {"new art", TextField(&MapInfo::NewGraphics)},
        {"new textures", TextField(&MapInfo::NewGraphics)},
        {"max players", TextField(&MapInfo::MaxPlayers)},
        {"maximum players", TextField(&MapInfo::MaxPlayers)},
        {"editors used", TextField(&MapInfo::EditorsUsed)},
        {"editor used", TextField(&MapInfo::EditorsUsed)},
        {"known bug", ListField(&MapInfo::KnownBugs)},
        {"bugs", ListField(&MapInfo::KnownBugs)},
        {"known problems", ListField(&MapInfo::KnownBugs)},
        {"known issues", ListField(&MapInfo::KnownBugs)},
        {"filenames", TextField(&MapInfo::Filename)},
        {"file names", TextField(&MapInfo::Filename)},
        {"editor", TextField(&MapInfo::EditorsUsed)},
        {"editors", TextField(&MapInfo::EditorsUsed)},
        {"editor(s)", TextField(&MapInfo::EditorsUsed)},
        {"construction time", TextField(&MapInfo::BuildTime)},
        {"web address", TextField(&MapInfo::AuthorUrl)},
        {"general description", Special(TargetKind::Description)},
        {"thanks to", ListField(&MapInfo::Credits)},
        {"credit", ListField(&MapInfo::Credits)},
        {"special thanks to", ListField(&MapInfo::Credits)},
        {"notes", Special(TargetKind::Notes)},
        {"release date", Special(TargetKind::Date)},
        {"date of release", Special(TargetKind::Date)},
        {"date released", Special(TargetKind::Date)},
        {"date finished", Special(TargetKind::Date)},
    };
    for (const auto& [name, target] : synonyms) known.exact.push_back({std::string(name), target});
    std::stable_sort(known.exact.begin(), known.exact.end(),
                     [](const NamedTarget& a, const NamedTarget& b) { return a.name < b.name; });
    // Longest first, so that "coop starts" is not taken for "coop" and a count.
    for (const std::string_view name : {"co-op starts", "coop starts"})
      known.counted.push_back({std::string(name), TextField(&MapInfo::Cooperative)});
    for (const std::string_view name : {"deathmatch starts", "dm starts"})
      known.counted.push_back({std::string(name), TextField(&MapInfo::Deathmatch)});
    for (const std::string_view name : {"co-op", "coop"})
      known.counted.push_back({std::string(name), TextField(&MapInfo::Cooperative)});
    return known;
  }();
  return labels;
}

// Fields: labelled lines; Included: the "What is included" list, whose "Sounds" and "Graphics"
// answer New Sounds and New Graphics.
enum class Section { Fields, Included, OtherMaps, Notes, Legal };

// "Other maps", "Other levels", and any "Other ... by (the) author" or "by me": "Other Files By
// Author", "Others Files By Author", "Other Unreal Tournament levels by author".
bool IsOtherMaps(std::string_view name) {
  if (Contains(name, "other maps") || Contains(name, "other levels")) return true;
  if (!name.starts_with("other ") && !name.starts_with("others ")) return false;
  return name.ends_with(" by author") || name.ends_with(" by the author") ||
         name.ends_with(" by me");
}

// `countFrom` is set where a player count starts in a label such as "Deathmatch 2-16 players", or
// to the label's size when it holds none.
Target LabelTarget(std::u16string_view label, std::size_t& countFrom,
                   Section section = Section::Fields) {
  countFrom = label.size();
  const KnownLabels& known = TheKnownLabels();
  // Asked for at every labelled line: the name's memory is kept from one call to the next.
  thread_local std::string normalised;
  Normalise(label, normalised);
  const std::string_view name = normalised;
  if (section == Section::Included) {
    if (name == "sounds" || name == "sound") return TextField(&MapInfo::NewSounds);
    if (name == "graphics" || name == "textures") return TextField(&MapInfo::NewGraphics);
  }
  if (const auto found = std::lower_bound(
          known.exact.begin(), known.exact.end(), name,
          [](const NamedTarget& named, std::string_view key) { return named.name < key; });
      found != known.exact.end() && found->name == name)
    return found->target;
  for (const auto& [word, target] : known.counted)
    if (name.starts_with(word) && IsPlayerCount(name.substr(word.size()))) {
      // The word holds no blanks, so it takes as many characters in the label as in its name.
      countFrom = word.size();
      return target;
    }
  if (IsOtherMaps(name)) return {TargetKind::OtherMaps, nullptr, &MapInfo::OtherMaps};
  if (Contains(name, "copyright") || Contains(name, "permission"))
    return Special(TargetKind::Legal);
  return {};
}

Section HeadingSection(std::u16string_view heading, bool& known) {
  const std::string name = Normalised(heading);
  known = true;
  if (IsOtherMaps(name)) return Section::OtherMaps;
  if (Contains(name, "included")) return Section::Included;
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

// "--- Known bugs ---", "=== Credits ===", "[Credits]", "## Credits" or the star style: the
// heading's text, or nothing.
bool Heading(std::u16string_view trimmed, std::u16string_view& inner) {
  // Every kind starts with one of these; most lines start with none.
  if (trimmed.empty()) return false;
  switch (trimmed.front()) {
    case u'*':
    case u'-':
    case u'=':
    case u'[':
    case u'#':
      break;
    default:
      return false;
  }
  if (StarHeading(trimmed, inner)) return true;
  auto between = [&](std::u16string_view text) {
    inner = TrimBlanks(text);
    return !inner.empty();
  };
  for (const std::u16string_view ends : {u"--", u"=="})
    if (trimmed.size() > 4 && trimmed.starts_with(ends) && trimmed.ends_with(ends)) {
      const std::size_t first = trimmed.find_first_not_of(ends.front());
      const std::size_t last = trimmed.find_last_not_of(ends.front());
      if (first != std::u16string_view::npos && IsBlank(trimmed[first]) && IsBlank(trimmed[last]))
        return between(trimmed.substr(first, last + 1 - first));
    }
  if (trimmed.size() > 2 && trimmed.front() == u'[' && trimmed.back() == u']' &&
      trimmed.find_first_of(u"[]", 1) == trimmed.size() - 1)
    return between(trimmed.substr(1, trimmed.size() - 2));
  if (trimmed.starts_with(u'#')) {
    const std::size_t level = trimmed.find_first_not_of(u'#');
    if (level <= 6 && level != std::u16string_view::npos && IsBlank(trimmed[level])) {
      std::u16string_view text = trimmed.substr(level);
      while (!text.empty() && (text.back() == u'#' || IsBlank(text.back()))) text.remove_suffix(1);
      return between(text);
    }
  }
  return false;
}

// An entry without its bullet or number: "- Makkon", "* Rabbit", "+ x", "\u2022 y", "1. z",
// "2) w". Lines without one come back as they are.
std::u16string_view StripBullet(std::u16string_view trimmed) {
  std::size_t marker = 0;
  if (!trimmed.empty() && (trimmed.front() == u'-' || trimmed.front() == u'*' ||
                           trimmed.front() == u'+' || trimmed.front() == u'\u2022'))
    marker = 1;
  else {
    while (marker < trimmed.size() && marker < 3 && trimmed[marker] >= u'0' &&
           trimmed[marker] <= u'9')
      ++marker;
    if (marker == 0 || marker == trimmed.size() ||
        (trimmed[marker] != u'.' && trimmed[marker] != u')'))
      return trimmed;
    ++marker;
  }
  if (marker == trimmed.size() || !IsBlank(trimmed[marker])) return trimmed;
  return TrimBlanks(trimmed.substr(marker));
}

// A line of one character repeated, such as the separator of equals signs.
bool IsRule(std::u16string_view trimmed) {
  if (trimmed.size() < 4) return false;
  const char16_t c = trimmed.front();
  if (c != u'=' && c != u'-' && c != u'_' && c != u'~' && c != u'#' && c != u'*') return false;
  return trimmed.find_first_not_of(c) == std::u16string_view::npos;
}

// How the footer's first line starts, however its end was trimmed.
constexpr std::string_view kFooterLineStart =
    kFooterStart.substr(0, kFooterStart.find_last_not_of(' ') + 1);

template <class Char>
bool IsFooter(std::basic_string_view<Char> trimmed) {
  return trimmed.size() >= kFooterLineStart.size() &&
         std::equal(kFooterLineStart.begin(), kFooterLineStart.end(), trimmed.begin(),
                    [](char a, Char b) { return Unit(a) == Unit(b); });
}

struct LabelledLine {
  bool isLabel = false;
  std::u16string_view label;  // trimmed; empty on a continuation line such as "      : more"
  std::u16string_view value;  // trimmed
  std::size_t colonColumn = 0;
};

constexpr std::size_t kLongestLabel = 48;

// The label of a "Label : value" line, trimmed and without its decoration, and where its colon
// stands; false when the line holds none.
template <class Char>
bool FindColonLabel(std::basic_string_view<Char> line, std::size_t& colon,
                    std::basic_string_view<Char>& label) {
  // A colon further on than this ends no label, however wide its blanks.
  const std::size_t reach = std::min(line.size(), kLongestLabel + 18);
  colon = FindIn<u':'>(line.substr(0, reach));
  if (colon == reach) return false;
  label = TrimBlanksIn(line.substr(0, colon));
  // Decoration before the label: "*Title :SHOGUN", "- Author: Kit", "> Build time: a week".
  std::size_t bare = 0;
  while (bare < label.size() && (label[bare] == Char{'*'} || label[bare] == Char{'-'} ||
                                 label[bare] == Char{'>'} || IsBlank(label[bare])))
    ++bare;
  if (bare != 0 && bare != label.size()) label.remove_prefix(bare);
  const std::basic_string_view<Char> after = line.substr(colon + 1);
  // Not labels: "http://...", "C:\maps", "12:30".
  if ((after.size() >= 2 && after[0] == Char{'/'} && after[1] == Char{'/'}) ||
      (!after.empty() && after[0] == Char{'\\'}))
    return false;
  if (label.size() > kLongestLabel) return false;
  return label.empty() || std::any_of(label.begin(), label.end(), [](Char c) {
           const char16_t u = Unit(c);
           return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u >= 0x80;
         });
}

LabelledLine SplitLabel(std::u16string_view line) {
  LabelledLine result;
  std::size_t colon = 0;
  if (!FindColonLabel(line, colon, result.label)) return result;
  result.isLabel = true;
  result.value = TrimBlanks(line.substr(colon + 1));
  result.colonColumn = Width(line.substr(0, colon));
  return result;
}

// "Title                   Attack": a label, a tab or two or more spaces, and the value, with no
// colon. Only a known label makes it one, and only in a file with several such lines.
// The first tab, or space followed by a blank, in `line` from `from` up to `reach`; or `reach`.
template <class Char>
std::size_t FindGap(std::basic_string_view<Char> line, std::size_t from, std::size_t reach) {
  const Char* const p = line.data();
  // Each block is looked at with the unit after it, which must be in the line.
  for (; from + 16 <= reach && from + 16 < line.size(); from += 16) {
    const unsigned blanks = BlankBits16(p + from);
    const unsigned tabs = EqualBits16<u'\t'>(p + from);
    const unsigned nextBlank = (blanks >> 1) | (IsBlank(p[from + 16]) ? 0x8000u : 0u);
    if (const unsigned gaps = tabs | (blanks & nextBlank))
      return from + static_cast<std::size_t>(std::countr_zero(gaps));
  }
  while (from < reach && p[from] != Char{'\t'} &&
         !(p[from] == Char{' '} && from + 1 < line.size() && IsBlank(p[from + 1])))
    ++from;
  return from;
}

// The label of a line that is a label, a gap and a value, and where the gap starts; false when
// the line is not one.
template <class Char>
bool FindSpacedLabel(std::basic_string_view<Char> line, std::size_t& gap,
                     std::basic_string_view<Char>& label) {
  const std::size_t start = SkipBlanksIn(line, 0);
  if (start == line.size()) return false;
  // No label is longer than kLongestLabel: the gap after one is looked for no further.
  gap = FindGap(line, start, std::min(line.size(), start + kLongestLabel + 1));
  if (gap == line.size() || gap - start > kLongestLabel) return false;
  // A value follows the gap.
  if (SkipBlanksIn(line, gap) == line.size()) return false;
  label = line.substr(start, gap - start);
  return true;
}

LabelledLine SplitSpaced(std::u16string_view line) {
  LabelledLine result;
  std::size_t gap = 0;
  if (!FindSpacedLabel(line, gap, result.label)) return result;
  const std::u16string_view value = TrimBlanks(line.substr(gap));
  const std::size_t column =
      Width(line.substr(0, static_cast<std::size_t>(value.data() - line.data())));
  result.isLabel = true;
  result.value = value;
  // Lines indented to the value's column carry it on.
  result.colonColumn = column - 1;
  return result;
}

// A bit for each of the sixteen units or bytes at `p` that ends a line.
unsigned LineEndBits16(const char16_t* p) { return simd::AnyOfBits16<u'\r', u'\n'>(p); }

unsigned LineEndBits16(const char* p) {
  return simd::EqualBits16(p, '\r') | simd::EqualBits16(p, '\n');
}

// Calls `line` with each line of `text`, whether it ends in CR LF, LF or a lone CR; `text` is a
// decoded text or the bytes of one, whose line ends are the same.
template <class Char, class Line>
void ForEachLine(std::basic_string_view<Char> text, const Line& line) {
  constexpr Char cr{'\r'};
  constexpr Char lf{'\n'};
  std::size_t start = 0;
  const Char* const p = text.data();
  const std::size_t n = text.size();
  while (start < n) {
    std::size_t end = start;
    for (; end + 16 <= n; end += 16)
      if (const unsigned hits = LineEndBits16(p + end)) {
        end += static_cast<std::size_t>(std::countr_zero(hits));
        break;
      }
    if (end + 16 > n)
      while (end < n && p[end] != cr && p[end] != lf) ++end;
    if (end == n) {
      line(text.substr(start));
      return;
    }
    line(text.substr(start, end - start));
    start = end + (text[end] == cr && end + 1 < text.size() && text[end + 1] == lf ? 2 : 1);
  }
}

// A label that names a field, and whether it is the title's.
bool IsKnownLabel(std::u16string_view label, bool& title) {
  if (label.empty()) return false;
  std::size_t countFrom = 0;
  const Target target = LabelTarget(label, countFrom);
  title = target.text == &MapInfo::Title;
  return target.kind != Target::Kind::None;
}

// What the whole file says about how to read its lines.
struct Shape {
  // It writes its labels without colons: two or more lines start with a known label and a gap,
  // and have no known label with a colon.
  bool spacedLabels = false;
  // It has a "Title" label, with or without a colon, or heading: a template, not free text.
  bool titleLabel = false;
  // The program wrote it, though it has been edited since: a line starts with the footer.
  bool programFooter = false;
};

// Works out the shape from every line of a file, in order.
class ShapeSurvey {
 public:
  // A line of decoded text, or of bytes that are one character each, whose labels `text(label)`
  // gives as text.
  template <class Char, class LabelText>
  void Line(std::basic_string_view<Char> line, const LabelText& text) {
    shape_.programFooter = shape_.programFooter || IsFooter(line);
    // Only the label is asked about: neither the value nor the columns that the read works out.
    std::basic_string_view<Char> label;
    std::size_t at = 0;
    bool title = false;
    if (FindColonLabel(line, at, label) && !label.empty() && IsKnownLabel(text(label), title)) {
      shape_.titleLabel = shape_.titleLabel || title;
      return;
    }
    if (FindSpacedLabel(line, at, label) && IsKnownLabel(text(label), title)) {
      ++spaced_;
      spacedTitle_ = spacedTitle_ || title;
    }
  }
  void Line(std::u16string_view line) {
    Line(line, [](std::u16string_view label) { return label; });
  }

  Shape Finish() const {
    Shape shape = shape_;
    shape.spacedLabels = spaced_ >= 2;
    shape.titleLabel = shape.titleLabel || (shape.spacedLabels && spacedTitle_);
    return shape;
  }

 private:
  Shape shape_;
  std::size_t spaced_ = 0;
  bool spacedTitle_ = false;
};

// Below this many code units a value grows as any string does.
constexpr std::size_t kLargeValue = std::size_t{1} << 20;

// Makes room in `value` for `more` code units. A value of many megabytes (a long description, the
// notes of a long readme) that must grow is copied to memory twice its size that is advised for
// huge pages before it is first written: touching each small page the first time costs more than
// the copy.
void Reserve(Text& value, std::size_t more) {
  const std::size_t size = value.size() + more;
  if (size <= value.capacity() || value.capacity() < kLargeValue) return;
  Text grown;
  grown.reserve(std::max(size, 2 * value.capacity()));
  AdviseHugePages(grown.data(), grown.capacity() * sizeof(char16_t));
  grown.assign(value);
  value.swap(grown);
}

void AppendLarge(Text& value, std::u16string_view more) {
  Reserve(value, more.size());
  value += more;
}

// `count` CR LF pairs.
void AppendBreaks(Text& value, std::size_t count) {
  Reserve(value, count * kBreak.size());
  for (std::size_t i = 0; i < count; ++i) value += kBreak;
}

class TemplateReader {
 public:
  TemplateReader(ReadResult& result, bool markdown)
      : info_(result.info), report_(result.report), markdown_(markdown) {}

  // The moved lines are gathered at the front of `text` itself, each one over lines already read,
  // and the text then becomes the notes: a file whose lines mostly go there (a long readme, a
  // list of unknown labels) needs no second copy of them.
  void Read(Text&& owned) {
    text_ = std::move(owned);
    const std::u16string_view text = text_;
    ShapeSurvey survey;
    ForEachLine(text, [&survey](std::u16string_view line) { survey.Line(line); });
    TakeShape(survey.Finish());
    ForEachLine(text, [this](std::u16string_view line) {
      ++lineNumber_;
      Line(line);
    });
    Finish();
  }

  // Reads the file's `bytes` (the body of `owned`, after any byte-order mark) a line at a time,
  // each line decoded on its own into a buffer that serves every line: the file's whole text is
  // never made. The moved lines are gathered, as bytes, at the front of `owned` itself, and
  // decoded into the notes at the end. A file with a line too long to decode on its own is
  // decoded whole and read as text. `owned` is let go once it is no longer needed.
  void Read(std::string_view bytes, std::string& owned, const Decoder& decode) {
    ShapeSurvey survey;
    bool tooLong = false;
    const auto labelText = [&](std::string_view label) { return decode.Line(lineText_, label); };
    ForEachLine(bytes, [&](std::string_view line) {
      tooLong = tooLong || line.size() > kLongestLineDecodedAlone;
      if (tooLong) return;
      if (decode.OneUnitPerByte())
        survey.Line(line, labelText);
      else
        survey.Line(decode.Line(lineText_, line));
    });
    if (tooLong) {
      lineText_ = Text();
      Text text = decode(bytes);
      std::string().swap(owned);
      Read(std::move(text));
      return;
    }
    TakeShape(survey.Finish());
    bytes_ = bytes;
    owned_ = &owned;
    decode_ = &decode;
    ForEachLine(bytes, [this, &decode](std::string_view line) {
      ++lineNumber_;
      lineBytes_ = line;
      Line(decode.Line(lineText_, line));
    });
    lineText_ = Text();
    Finish();
  }

 private:
  // A line longer than this is not decoded on its own, which would hold its text beside the
  // file's bytes: the file is decoded whole instead.
  static constexpr std::size_t kLongestLineDecodedAlone = std::size_t{1} << 16;

  void TakeShape(const Shape& shape) {
    programFooter_ = shape.programFooter;
    spacedLabels_ = shape.spacedLabels;
    freeForm_ = !shape.titleLabel;
  }

  // How the lines of the current value are told from what follows it.
  enum class Opened : std::uint8_t {
    Label,       // a labelled line: lines indented past its colon carry it on
    LabelAlone,  // a label with nothing after its colon: indented or bulleted lines under it
    Heading,     // a heading: the lines under it, up to a blank line and text at the margin
  };
  struct Current {
    Target target = {};
    std::size_t colonColumn = 0;
    Opened opened = Opened::Label;
    bool holdsLines = false;  // a line under a heading or lone label has been taken
    std::size_t indent = 0;   // of the heading or lone label: lines indented past it stand under it
    // The indent of the bullet that started the last entry under a heading or lone label.
    std::size_t bulletIndent = kNoBullet;
  };
  static constexpr std::size_t kNoBullet = static_cast<std::size_t>(-1);

  void Line(std::u16string_view line) {
    if (skipHomePage_) {
      skipHomePage_ = false;
      return;
    }
    const std::u16string_view trimmed = TrimBlanks(line);
    // The width of the blanks the line starts with, which every test of its place below asks for.
    indent_ = Width(line.substr(0, static_cast<std::size_t>(trimmed.data() - line.data())));
    std::u16string_view heading;
    const bool isHeading = Heading(trimmed, heading);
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
    if (firstTextLine_ == 0 && !isHeading && !IsRule(trimmed)) firstTextLine_ = lineNumber_;
    if (current_.opened != Opened::Label) {
      if (UnderBlock(line, trimmed, blanks, isHeading)) {
        BlockLine(line, trimmed, blanks);
        return;
      }
      current_ = {};
    }
    // A line indented past the colon carries on the value whatever it holds, a rule under its
    // first line included; only a line at the margin ends it.
    if (current_.target.kind != TargetKind::None && indent_ > current_.colonColumn) {
      Continue(line, trimmed, blanks);
      return;
    }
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
      if (known || OpenHeading(heading, indent_)) return;
      if (markdown_) {
        // A Markdown readme's first heading is its name; the others keep their text alone.
        if (freeForm_ && info_.Title.empty() && report_.movedLineCount == 0)
          info_.Title = heading;
        else
          Move(heading, {});
        return;
      }
      Move(line, {});
      return;
    }
    const LabelledLine labelled = SplitLabel(line);
    if (TakeLabel(line, labelled)) return;
    if (spacedLabels_ && TakeLabel(line, SplitSpaced(line))) return;
    if (labelled.isLabel && labelled.label.empty() && current_.target.kind != TargetKind::None &&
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
      current_ = {Special(TargetKind::Moved), labelled.colonColumn};
    else
      current_ = {};
    if (freeForm_ &&
        FreeFormLine(StripBullet(trimmed), lineNumber_ == firstTextLine_ && !labelled.isLabel)) {
      current_ = {};
      return;
    }
    Move(line, labelled.isLabel ? labelled.label : std::u16string_view());
  }

  // "* Credits *", "[Known bugs]", "## Description": the lines under a heading that names a field
  // fill it.
  bool OpenHeading(std::u16string_view heading, std::size_t indent) {
    std::size_t countFrom = 0;
    const Target target = LabelTarget(heading, countFrom);
    switch (target.kind) {
      case TargetKind::Text:
      case TargetKind::List:
      case TargetKind::Description:
        current_ = {target, 0, Opened::Heading, false, indent};
        return true;
      default:
        return false;
    }
  }

  // Whether a line stands under the heading or lone label that opened the current value.
  bool UnderBlock(std::u16string_view line, std::u16string_view trimmed, std::size_t blanks,
                  bool isHeading) const {
    if (indent_ > current_.indent) return true;
    if (isHeading || IsRule(trimmed) || IsFooter(trimmed)) return false;
    if (blanks > 0 && current_.holdsLines) return false;
    if (current_.opened == Opened::LabelAlone && StripBullet(trimmed).size() == trimmed.size())
      return false;
    // A known label at the margin starts a value of its own.
    std::size_t countFrom = 0;
    const LabelledLine labelled =
        spacedLabels_ && !SplitLabel(line).isLabel ? SplitSpaced(line) : SplitLabel(line);
    return !labelled.isLabel || labelled.label.empty() ||
           LabelTarget(labelled.label, countFrom, section_).kind == TargetKind::None;
  }

  void BlockLine(std::u16string_view line, std::u16string_view trimmed, std::size_t blanks) {
    current_.holdsLines = true;
    // The program's own continuation of a value that starts empty: "      : more".
    const LabelledLine labelled = SplitLabel(line);
    if (labelled.isLabel && labelled.label.empty() &&
        labelled.colonColumn == current_.colonColumn) {
      Continue(line, labelled.value, blanks);
      return;
    }
    if (current_.target.list == nullptr) {
      Continue(line, trimmed, blanks);
      return;
    }
    const std::u16string_view entry = StripBullet(trimmed);
    const bool bulleted = entry.size() != trimmed.size();
    EntryList& list = info_.*current_.target.list;
    // A line indented past the bullet above it, with none of its own, carries that entry on:
    // "- Makkon, for the textures that" / "  are used everywhere".
    if (!bulleted && blanks == 0 && current_.bulletIndent != kNoBullet &&
        indent_ > current_.bulletIndent && !list.empty() && !IsRule(trimmed)) {
      list.back().append(u" ").append(entry);
      return;
    }
    current_.bulletIndent = bulleted ? indent_ : kNoBullet;
    Continue(line, entry, blanks);
  }

  // A line of a known label goes to its field.
  bool TakeLabel(std::u16string_view line, const LabelledLine& labelled) {
    if (!labelled.isLabel || labelled.label.empty()) return false;
    std::size_t countFrom = 0;
    const Target target = LabelTarget(labelled.label, countFrom, section_);
    if (target.kind == TargetKind::None) return false;
    Labelled(line, labelled, target, TrimBlanks(labelled.label.substr(countFrom)));
    return true;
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
    if (!freeText_->empty()) AppendBreaks(*freeText_, freeBlankLines_ + 1);
    freeBlankLines_ = 0;
    AppendLarge(*freeText_, line);
  }

  // `count` is the player count the label carries ("2-4 Player"), or nothing.
  void Labelled(std::u16string_view line, const LabelledLine& labelled, Target target,
                std::u16string_view count) {
    const std::u16string_view value = labelled.value;
    // A label with nothing after its colon heads the lines under it.
    current_ = {target, labelled.colonColumn, value.empty() ? Opened::LabelAlone : Opened::Label,
                false, indent_};
    switch (target.kind) {
      case TargetKind::Date:
        // The author's own date has no field: the form's date is the compile's. Only a file the
        // program wrote may drop it, since there it is the date of that compile.
        if (programFooter_) {
          current_ = {};
          return;
        }
        current_ = {Special(TargetKind::Moved), labelled.colonColumn};
        Move(line, {});
        return;
      case TargetKind::Description:
        AddDescriptionLine(value, 0);
        return;
      case TargetKind::Notes:
      case TargetKind::Legal: {
        if (value.empty()) {
          current_ = {};
          StartSection(target.kind == TargetKind::Notes ? Section::Notes : Section::Legal);
          return;
        }
        AddTextLine(target.kind == TargetKind::Notes ? notes_ : info_.Legal, value);
        return;
      }
      case TargetKind::OtherMaps:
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
    if (target.list != nullptr) {
      if (!value.empty()) (info_.*target.list).emplace_back(value);
      return;
    }
    Text& field = info_.*target.text;
    if (!field.empty()) {
      // A second value for a field that holds one: kept in the notes rather than lost.
      current_ = {Special(TargetKind::Moved), labelled.colonColumn};
      Move(line, labelled.label);
      return;
    }
    if (!count.empty() && value.empty()) {
      // "Deathmatch 2-16 :" answers nothing; the count is kept with its line in the notes.
      current_ = {Special(TargetKind::Moved), labelled.colonColumn};
      Move(line, {});
      return;
    }
    field = value;
    // "Cooperative 2-4 Player : Yes" keeps its count: "Yes (2-4 Player)". After any other answer
    // ("No (2-4 Player)") it would read as if the map were made for that many players.
    if (!count.empty() && IsYesLike(value)) {
      if (count.front() == u'(' && count.back() == u')')
        field.append(u" ").append(count);
      else
        field.append(u" (").append(count).append(u")");
    }
  }

  void Continue(std::u16string_view line, std::u16string_view value, std::size_t blanks) {
    value = TrimBlanks(value);
    const Target target = current_.target;
    switch (target.kind) {
      case TargetKind::Moved:
        Move(line, {});
        return;
      case TargetKind::Description:
        AddDescriptionLine(value, blanks);
        return;
      case TargetKind::Notes:
        AddTextLine(notes_, value, blanks);
        return;
      case TargetKind::Legal:
        AddTextLine(info_.Legal, value, blanks);
        return;
      default:
        break;
    }
    // A rule in a list or a one-line value only underlines what is above it.
    if (IsRule(value)) return;
    if (target.list != nullptr) {
      if (!value.empty()) (info_.*target.list).emplace_back(value);
      return;
    }
    if (target.text != nullptr) {
      Text& field = info_.*target.text;
      if (value.empty()) return;
      if (!field.empty()) field += u' ';
      field += value;
    }
  }

  // The description's lines, with the empty lines between them kept as empty lines.
  void AddDescriptionLine(std::u16string_view value, std::size_t blanks) {
    if (descriptionLines_ == 0 && value.empty()) return;
    if (descriptionLines_ > 0) AppendBreaks(info_.Description, blanks + 1);
    AppendLarge(info_.Description, value);
    ++descriptionLines_;
  }

  // A line of a multi-line value, after the empty lines that stood before it in the value.
  static void AddTextLine(Text& text, std::u16string_view value, std::size_t blanks = 0) {
    if (value.empty()) return;
    if (!text.empty()) AppendBreaks(text, blanks + 1);
    AppendLarge(text, value);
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
    if (report_.linesMovedToNotes.size() < ReadReport::kMostMovedLinesKept) {
      report_.linesMovedToNotes.emplace_back(line.substr(0, ReadReport::kLongestMovedLineKept));
      report_.movedLineNumbers.push_back(lineNumber_);
    }
    report_.allMovedLineNumbers.Add(lineNumber_);
    if (!label.empty() && report_.unknownLabels.size() < ReadReport::kMostUnknownLabels)
      report_.unknownLabels.emplace_back(label);
    if (owned_ != nullptr) {
      ++report_.movedLineCount;
      // Read from the bytes, the line moved is always the whole line being read.
      MoveBytes();
      return;
    }
    const std::size_t breakSize = report_.movedLineCount++ > 0 ? kBreak.size() : 0;
    if (!movedApart_) {
      // The line, and the break before it, go over the text read so far; a file whose lines end
      // in a single character can need more room than its lines took, and from the first line
      // that does, the moved lines are kept apart.
      const auto from = static_cast<std::size_t>(line.data() - text_.data());
      if (movedEnd_ + breakSize <= from) {
        char16_t* out = text_.data() + movedEnd_;
        if (breakSize > 0) {
          *out++ = u'\r';
          *out++ = u'\n';
        }
        std::char_traits<char16_t>::move(out, line.data(), line.size());
        movedEnd_ += breakSize + line.size();
        return;
      }
      movedApart_ = true;
      // Room for the most the rest can move: each moved line and its line end take at least two
      // code units of the text and at most one more in the notes.
      const std::size_t rest = text_.size() - from;
      moved_.reserve(movedEnd_ + breakSize + rest + rest / 2 + 1);
      moved_.assign(text_, 0, movedEnd_);
    }
    if (breakSize > 0) moved_ += kBreak;
    moved_ += line;
  }

  // Move for a file read from its bytes: the bytes of the line being read go over the bytes read
  // so far, after the moved lines before them and a CR LF, as they go into the notes. A file whose
  // lines end in a single byte can leave too little room for that; from the first line that
  // finds none, each line goes straight after the one before, and a bit in movedStarts_ marks
  // where it starts: an eighth of a byte, where a line of one character and its LF took two.
  void MoveBytes() {
    const std::string_view line = lineBytes_;
    char* out = owned_->data() + (bytes_.data() - owned_->data()) + movedEnd_;
    if (movedEnd_ > 0) {
      if (!marking_ && movedEnd_ + 2 <= static_cast<std::size_t>(line.data() - bytes_.data())) {
        *out++ = '\r';
        *out++ = '\n';
      } else {
        if (!marking_) {
          marking_ = true;
          crLfEnd_ = movedEnd_;
        }
        const std::size_t start = movedEnd_ - crLfEnd_;
        if (start / 64 >= movedStarts_.size()) movedStarts_.resize(start / 64 + 1);
        movedStarts_[start / 64] |= std::uint64_t{1} << (start % 64);
        ++markedLines_;
      }
    }
    std::char_traits<char>::move(out, line.data(), line.size());
    movedEnd_ = static_cast<std::size_t>(out - bytes_.data()) + line.size();
  }

  // Calls `line(bytes)` for each moved line in `moved`, the moved lines' bytes as MoveBytes
  // gathered them, in order.
  template <class Line>
  void ForEachMovedBytes(std::string_view moved, const Line& line) const {
    ForEachLine(moved.substr(0, crLfEnd_), line);
    const std::string_view marked = moved.substr(crLfEnd_);
    std::size_t start = marked.size();
    for (std::size_t word = 0; word < movedStarts_.size(); ++word)
      for (std::uint64_t starts = movedStarts_[word]; starts != 0; starts &= starts - 1) {
        const std::size_t next = 64 * word + static_cast<std::size_t>(std::countr_zero(starts));
        if (start < next) line(marked.substr(start, next - start));
        start = next;
      }
    if (start < marked.size()) line(marked.substr(start));
  }

  // A readme with no "Title" label is read as free text: its name on the first line, "by NAME",
  // "made in EDITOR", "textures by NAME" and the like. Only lines that stand on their own are
  // taken, and only where they cannot be much else: a misfiled value is worse than a line left in
  // the notes.
  bool FreeFormLine(std::u16string_view line, bool first) {
    if (first && info_.Title.empty() && IsName(line, 60)) {
      info_.Title = line;
      return true;
    }
    // "textures........Makkon": a known label's value, or a credit.
    if (const std::size_t dots = line.find(u"..."); dots != std::u16string_view::npos && dots > 0) {
      const std::u16string_view label = TrimBlanks(line.substr(0, dots));
      const std::size_t after = line.find_first_not_of(u". \t", dots);
      if (after != std::u16string_view::npos && label.find(u'.') == std::u16string_view::npos) {
        const std::u16string_view value = TrimBlanks(line.substr(after));
        std::size_t countFrom = 0;
        const Target target = LabelTarget(label, countFrom);
        if (target.kind == TargetKind::Text && (info_.*target.text).empty() &&
            countFrom == label.size()) {
          info_.*target.text = value;
          return true;
        }
        if (target.kind == TargetKind::None) {
          info_.Credits.push_back(Text(label).append(u": ").append(value));
          return true;
        }
      }
    }
    // "by Rabbit", "by: Rabbit", "made by Rabbit"; "made in: TrenchBroom", "tools: ...".
    constexpr std::string_view by[] = {"made by:", "made by ", "by:", "by "};
    constexpr std::string_view tools[] = {"made in:",    "made in ", "made with:", "made with ",
                                          "tools used:", "tools:",   "editor "};
    if (std::optional<bool> taken = TakeAfter(line, by, info_.Author, 40)) return *taken;
    if (std::optional<bool> taken = TakeAfter(line, tools, info_.EditorsUsed, 60)) return *taken;
    // "textures by Makkon", "thanks to everyone on the forum": credits as written.
    for (const std::string_view credit :
         {"textures by ", "textures from ", "models by ", "sounds by ", "music by ", "skybox by ",
          "testing by ", "playtesting by ", "thanks to ", "special thanks to ", "credit to ",
          "credits to "})
      if (StartsWithNoCase(line, credit) && line.size() > credit.size()) {
        info_.Credits.emplace_back(line);
        return true;
      }
    return false;
  }

  // Nothing when `line` starts with none of the prefixes; otherwise whether what follows the
  // prefix was a name and went into the empty `field`.
  template <std::size_t N>
  static std::optional<bool> TakeAfter(std::u16string_view line,
                                       const std::string_view (&prefixes)[N], Text& field,
                                       std::size_t longest) {
    for (const std::string_view prefix : prefixes)
      if (StartsWithNoCase(line, prefix)) {
        const std::u16string_view value = TrimBlanks(line.substr(prefix.size()));
        if (!field.empty() || !IsName(value, longest)) return false;
        field = value;
        return true;
      }
    return std::nullopt;
  }

  // Short enough to be the name of a map or a person, and not a sentence.
  static bool IsName(std::u16string_view text, std::size_t longest) {
    if (text.empty() || text.size() > longest) return false;
    const char16_t last = text.back();
    if (last == u'.' || last == u'!' || last == u'?' || last == u':' || last == u',') return false;
    return std::count(text.begin(), text.end(), u' ') < 8;
  }

  // Finish for a file read from its bytes: the moved lines are decoded after the notes, each
  // followed by a CR LF but the last, into memory of the notes' exact size. When the notes would
  // take more than twice the memory of the file's bytes (lines of one character ended by a lone LF
  // make notes three times the file's size), the moved lines' bytes are first copied out of them
  // and the file's bytes let go, so that the two are not held at once.
  void FinishBytes() {
    report_.movedLinesStart = 0;
    const std::size_t count = report_.movedLineCount;
    if (count == 0) {
      std::string().swap(*owned_);
      info_.Notes = std::move(notes_);
      return;
    }
    std::string_view moved = bytes_.substr(0, movedEnd_);
    if (!marking_) crLfEnd_ = movedEnd_;
    // Every line after the first has a CR LF before it: in the bytes, or marked in movedStarts_.
    movedStarts_.resize((moved.size() - crLfEnd_) / 64 + 1);
    std::size_t units = moved.size() + kBreak.size() * markedLines_;
    if (!decode_->OneUnitPerByte()) {
      // UTF-8 beyond ASCII, line by line as the lines were read: bytes that end one line and start
      // the next might pass for a UTF-8 sequence.
      units = kBreak.size() * (count - 1);
      ForEachMovedBytes(moved, [&](std::string_view line) { units += Utf16Size(line); });
    }
    if (!notes_.empty()) {
      notes_ += kBreak;
      report_.movedLinesStart = notes_.size();
    }
    const std::size_t size = notes_.size() + units;
    std::string apart;
    if (size * sizeof(char16_t) > 2 * owned_->capacity()) {
      apart.assign(moved);
      std::string().swap(*owned_);
      moved = apart;
    }
    Text notes;
    notes.reserve(size);
    AdviseHugePages(notes.data(), size * sizeof(char16_t));
    notes.resize(size);
    char16_t* out = std::char_traits<char16_t>::copy(notes.data(), notes_.data(), notes_.size()) +
                    notes_.size();
    notes_ = Text();
    if (decode_->OneUnitPerByte()) {
      // The lines joined by CR LF decode as they are, and a CR LF goes before each marked line.
      FromAnsiCodePage(moved.substr(0, crLfEnd_), out);
      out = FromCodePageMarked(moved.substr(crLfEnd_), movedStarts_.data(), out + crLfEnd_);
    } else {
      // UTF-8 beyond ASCII.
      bool first = true;
      ForEachMovedBytes(moved, [&](std::string_view line) {
        if (!first) {
          *out++ = u'\r';
          *out++ = u'\n';
        }
        first = false;
        out = FromUtf8(line, out);
      });
    }
    assert(out == notes.data() + notes.size());
    std::vector<std::uint64_t>().swap(movedStarts_);
    std::string().swap(apart);
    std::string().swap(*owned_);
    info_.Notes = std::move(notes);
  }

  void Finish() {
    if (owned_ != nullptr) {
      FinishBytes();
      return;
    }
    Text moved;
    if (movedApart_) {
      text_ = Text();
      moved = std::move(moved_);
    } else {
      text_.resize(movedEnd_);
      moved = std::move(text_);
    }
    // Much room left over (by lines that went into fields) is given back.
    if (moved.capacity() > 2 * moved.size() + 4096) {
      Text fitted;
      fitted.reserve(moved.size());
      AdviseHugePages(fitted.data(), fitted.capacity() * sizeof(char16_t));
      fitted.assign(moved);
      moved.swap(fitted);
    }
    report_.movedLinesStart = 0;
    if (report_.movedLineCount == 0) {
      info_.Notes = std::move(notes_);
      return;
    }
    if (!notes_.empty()) {
      notes_ += kBreak;
      report_.movedLinesStart = notes_.size();
      moved.insert(0, notes_);
    }
    info_.Notes = std::move(moved);
  }

  MapInfo& info_;
  ReadReport& report_;
  Section section_ = Section::Fields;
  Current current_;
  Text notes_;
  Text* freeText_ = &notes_;
  // The text being read; its first movedEnd_ code units hold the moved lines so far, unless they
  // are kept apart in moved_.
  Text text_;
  std::size_t movedEnd_ = 0;
  bool movedApart_ = false;
  Text moved_;
  // Reading from bytes: the file's bytes (in `owned_`), the line being read and its text, and a
  // bit for each byte of the moved lines after the first crLfEnd_ bytes, set on the first of each
  // line.
  std::string_view bytes_;
  std::string* owned_ = nullptr;
  const Decoder* decode_ = nullptr;
  std::string_view lineBytes_;
  Text lineText_;
  std::vector<std::uint64_t> movedStarts_;
  // The moved lines in the first crLfEnd_ bytes are joined by CR LF; once marking_, those after
  // them (markedLines_ of them) by nothing.
  std::size_t crLfEnd_ = 0;
  std::size_t markedLines_ = 0;
  bool marking_ = false;
  std::size_t freeBlankLines_ = 0;
  std::size_t blankLines_ = 0;
  std::size_t descriptionLines_ = 0;
  bool skipHomePage_ = false;
  bool programFooter_ = false;
  bool spacedLabels_ = false;
  std::size_t lineNumber_ = 0;
  std::size_t indent_ = 0;  // of the line being read
  // The first line that is neither empty, a rule nor a heading: a free-form readme's name.
  std::size_t firstTextLine_ = 0;
  bool freeForm_ = false;
  bool markdown_;
};

}  // namespace

void ReadTemplate(std::string_view bytes, std::string& owned, const Decoder& decode,
                  ReadResult& result, bool markdown) {
  if (markdown || LooksLikeMarkdown(bytes)) {
    Text text = decode(bytes);
    std::string().swap(owned);
    Text plain = MarkdownText(text);
    text = Text();
    TemplateReader(result, true).Read(std::move(plain));
    return;
  }
  TemplateReader(result, false).Read(bytes, owned, decode);
}

}  // namespace quillory::reading
