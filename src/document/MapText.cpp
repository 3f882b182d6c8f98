#include "MapText.h"

#include <cstddef>
#include <string>

namespace quillory {

namespace {

constexpr std::u16string_view kSeparatorLine =
    u"================================================================";
constexpr std::u16string_view kLineEnd = u"\r\n";

constexpr std::size_t kHeaderColumn = 30;
constexpr std::size_t kDetailColumn = 25;
// Four spaces and "-- ": the entry text starts in column 8.
constexpr std::u16string_view kOtherMapPrefix = u"    -- ";

// Room for every fixed line of the layout, so a small form never reallocates.
constexpr std::size_t kFixedLayoutSize = 2048;

// Position of the next CR LF pair at or after `from`, or npos. Scans in fixed-size blocks whose
// test has no early exit, so the compiler can vectorise the common case of a block without CR.
std::size_t FindLineBreak(std::u16string_view s, std::size_t from) {
  constexpr std::size_t kBlock = 32;
  const char16_t* p = s.data();
  const std::size_t n = s.size();
  std::size_t i = from;
  while (i + kBlock < n) {
    bool anyCr = false;
    for (std::size_t k = 0; k < kBlock; ++k) anyCr |= p[i + k] == u'\r';
    if (anyCr) {
      for (const std::size_t end = i + kBlock; i < end; ++i)
        if (p[i] == u'\r' && p[i + 1] == u'\n') return i;
    } else {
      i += kBlock;
    }
  }
  for (; i + 1 < n; ++i)
    if (p[i] == u'\r' && p[i + 1] == u'\n') return i;
  return std::u16string_view::npos;
}

std::u16string_view TrimmedView(std::u16string_view s) {
  const std::size_t first = s.find_first_not_of(u' ');
  if (first == std::u16string_view::npos) return {};
  const std::size_t last = s.find_last_not_of(u' ');
  return s.substr(first, last - first + 1);
}

// Builds the file line by line into one reserved string.
class LineWriter {
 public:
  explicit LineWriter(std::size_t expectedSize) { text_.reserve(expectedSize); }

  void Line(std::u16string_view s) {
    text_.append(s);
    text_.append(kLineEnd);
  }
  void EmptyLine() { text_.append(kLineEnd); }

  // The label, spaces up to column - 1, ": " and the value. Labels are always shorter than the
  // padding, so at least one space follows each.
  void LabelledLine(std::u16string_view label, std::size_t column, std::u16string_view value) {
    text_.append(label);
    PadTo(column, label.size());
    text_.append(u": ");
    Line(value);
  }
  void ContinuationLine(std::size_t column, std::u16string_view value) {
    PadTo(column, 0);
    text_.append(u": ");
    Line(value);
  }

  // The first entry on a labelled line, every later one on a continuation line.
  void Block(std::u16string_view label, std::size_t column, const EntryList& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (i == 0)
        LabelledLine(label, column, entries[i]);
      else
        ContinuationLine(column, entries[i]);
    }
  }

  void Append(std::u16string_view s) { text_.append(s); }
  Text Take() { return std::move(text_); }

 private:
  void PadTo(std::size_t column, std::size_t lineLength) {
    if (lineLength + 1 < column) text_.append(column - 1 - lineLength, u' ');
  }

  Text text_;
};

void DescriptionBlock(LineWriter& out, std::u16string_view description) {
  std::size_t start = 0;
  bool first = true;
  do {
    std::size_t end = FindLineBreak(description, start);
    if (end == std::u16string_view::npos) end = description.size();
    const std::u16string_view piece = description.substr(start, end - start);
    if (first)
      out.LabelledLine(u"Description", kHeaderColumn, piece);
    else
      out.ContinuationLine(kHeaderColumn, piece);
    first = false;
    start = end + 2;
  } while (start < description.size());
}

std::size_t ListSize(const EntryList& entries, std::size_t prefix) {
  std::size_t size = 0;
  for (const Text& entry : entries) size += prefix + entry.size() + kLineEnd.size();
  return size;
}

// A close upper bound for ordinary text, so that building the file copies each value once. A
// description with unusually short lines only makes the string grow a few times.
std::size_t ExpectedSize(const MapInfo& info, std::u16string_view date,
                         std::u16string_view homePage) {
  std::size_t size = kFixedLayoutSize + date.size() + homePage.size();
  for (const Text* field :
       {&info.Title,          &info.Filename,     &info.Author,      &info.AuthorEmail,
        &info.AuthorUrl,      &info.SinglePlayer, &info.Cooperative, &info.Deathmatch,
        &info.Botmatch,       &info.NewSounds,    &info.NewGraphics, &info.MaxPlayers,
        &info.BaseMap,        &info.EditorsUsed,  &info.BuildTime,   &info.CompileTime,
        &info.CompileMachine, &info.IntendedGame, &info.IntendedMod, &info.Notes,
        &info.Legal})
    size += field->size();
  size += info.Description.size() + info.Description.size() / 2;
  size += ListSize(info.Credits, kHeaderColumn + 1);
  size += ListSize(info.KnownBugs, kDetailColumn + 1);
  size += ListSize(info.OtherMaps, kOtherMapPrefix.size());
  return size;
}

Text ToText(int number) {
  const std::string digits = std::to_string(number);
  return Text(digits.begin(), digits.end());
}

Text TwoDigits(int number) {
  Text digits = ToText(number);
  if (digits.size() < 2) digits.insert(0, 2 - digits.size(), u'0');
  return digits;
}

}  // namespace

Text VersionText(VersionNumbers version) {
  return ToText(version.major) + u"." + ToText(version.minor) + ToText(version.revision);
}

Text TrimSpaces(std::u16string_view s) { return Text(TrimmedView(s)); }

Text DateText(CalendarDate date, std::u16string_view separator) {
  Text year = ToText(date.year);
  if (year.size() < 4) year.insert(0, 4 - year.size(), u'0');
  Text text = TwoDigits(date.month);
  text.append(separator);
  text.append(TwoDigits(date.day));
  text.append(separator);
  text.append(year);
  return text;
}

Text CompileMapText(const MapInfo& info, std::u16string_view date, VersionNumbers version,
                    std::u16string_view homePage) {
  LineWriter out(ExpectedSize(info, date, homePage));

  out.Line(kSeparatorLine);
  out.LabelledLine(u"Title", kHeaderColumn, TrimmedView(info.Title));
  out.LabelledLine(u"Filename", kHeaderColumn, TrimmedView(info.Filename));
  out.LabelledLine(u"Date", kHeaderColumn, date);
  out.LabelledLine(u"<Game> Intended for", kHeaderColumn, info.IntendedGame);
  out.LabelledLine(u"<MOD> Intended for", kHeaderColumn, info.IntendedMod);
  out.LabelledLine(u"Author", kHeaderColumn, TrimmedView(info.Author));
  out.LabelledLine(u"Author E-Mail", kHeaderColumn, TrimmedView(info.AuthorEmail));
  out.LabelledLine(u"Author WWW page", kHeaderColumn, TrimmedView(info.AuthorUrl));
  DescriptionBlock(out, info.Description);
  out.Block(u"Credits", kHeaderColumn, info.Credits);
  out.Line(kSeparatorLine);

  out.EmptyLine();
  out.Line(u"* Play Information *");
  out.EmptyLine();
  out.LabelledLine(u"Single Player ", kDetailColumn, info.SinglePlayer);
  out.LabelledLine(u"Cooperative ", kDetailColumn, info.Cooperative);
  out.LabelledLine(u"Deathmatch ", kDetailColumn, info.Deathmatch);
  out.LabelledLine(u"Botmatch ", kDetailColumn, info.Botmatch);
  out.LabelledLine(u"New Sounds ", kDetailColumn, info.NewSounds);
  out.LabelledLine(u"New Graphics ", kDetailColumn, info.NewGraphics);
  out.LabelledLine(u"Suggested max players ", kDetailColumn, info.MaxPlayers);
  out.EmptyLine();

  out.Line(u"* Construction *");
  out.EmptyLine();
  out.LabelledLine(u"Base ", kDetailColumn, info.BaseMap);
  out.LabelledLine(u"Editor(s) used ", kDetailColumn, info.EditorsUsed);
  out.LabelledLine(u"Build time ", kDetailColumn, info.BuildTime);
  out.LabelledLine(u"Compile time ", kDetailColumn, info.CompileTime);
  out.LabelledLine(u"Compile machine ", kDetailColumn, info.CompileMachine);
  out.Block(u"Known Bugs ", kDetailColumn, info.KnownBugs);
  out.EmptyLine();
  out.Line(kSeparatorLine);
  out.EmptyLine();

  if (!info.OtherMaps.empty()) {
    out.Line(u"* Other maps made by me *");
    for (const Text& map : info.OtherMaps) {
      out.Append(kOtherMapPrefix);
      out.Line(map);
    }
    out.EmptyLine();
    out.Line(kSeparatorLine);
    out.EmptyLine();
  }

  // The notes are written as typed; only whether they hold more than spaces decides the block.
  if (!TrimmedView(info.Notes).empty()) {
    out.Line(u"* Notes from the author *");
    out.EmptyLine();
    out.Line(info.Notes);
    out.EmptyLine();
    out.Line(kSeparatorLine);
  }

  if (const std::u16string_view legal = TrimmedView(info.Legal); !legal.empty()) {
    out.Line(u"* Copyrights/Persmissions/Legal Stuff *");
    out.EmptyLine();
    out.Line(legal);
    out.EmptyLine();
    out.Line(kSeparatorLine);
  }

  out.EmptyLine();
  out.Append(u"Generated by 'Quillory' ");
  out.Line(VersionText(version));
  out.Line(homePage);
  return out.Take();
}

}  // namespace quillory
