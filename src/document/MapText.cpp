#include "MapText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>

#include "MapTextLayout.h"
#include "Simd.h"
#include "Utf8Builder.h"

namespace quillory {

namespace {

using namespace layout;

// Spaces, then the colon and space that follow every label; its tail is the padding up to a column.
constexpr std::string_view kPaddingAndColon = "                                        : ";
constexpr std::size_t kMostPadding = kPaddingAndColon.size() - 2;
static_assert(kMostPadding >= kHeaderColumn - 1 && kMostPadding >= kDetailColumn - 1);

// Fixed text put together from the layout's pieces when the program is built.
template <std::size_t N>
struct JoinedText {
  std::array<char, N> chars{};
  constexpr std::string_view View() const { return {chars.data(), N}; }
};

// A line ends and a continuation line starts, its value in the same column as the line above.
// Between list entries and between the description's pieces these are written as one piece.
template <std::size_t Column>
constexpr JoinedText<kLineEnd.size() + Column + 1> ContinuationBreak() {
  JoinedText<kLineEnd.size() + Column + 1> joined;
  auto out = std::copy(kLineEnd.begin(), kLineEnd.end(), joined.chars.begin());
  out = std::fill_n(out, Column - 1, ' ');
  *out++ = ':';
  *out = ' ';
  return joined;
}
constexpr auto kHeaderBreak = ContinuationBreak<kHeaderColumn>();
constexpr auto kDetailBreak = ContinuationBreak<kDetailColumn>();
constexpr std::string_view kHeaderLineBreak = kHeaderBreak.View();
constexpr std::string_view kDetailLineBreak = kDetailBreak.View();

constexpr auto kOtherMapBreak = [] {
  JoinedText<kLineEnd.size() + kOtherMapPrefix.size()> joined;
  std::copy(kOtherMapPrefix.begin(), kOtherMapPrefix.end(),
            std::copy(kLineEnd.begin(), kLineEnd.end(), joined.chars.begin()));
  return joined;
}();
constexpr std::string_view kOtherMapLineBreak = kOtherMapBreak.View();

// Fixed text of several pieces, joined when the program is built.
template <const auto& kParts>
constexpr auto kJoined = [] {
  constexpr std::size_t size = [] {
    std::size_t total = 0;
    for (const std::string_view part : kParts) total += part.size();
    return total;
  }();
  JoinedText<size> joined;
  auto out = joined.chars.begin();
  for (const std::string_view part : kParts) out = std::copy(part.begin(), part.end(), out);
  return joined;
}();

// A line of a run of the layout's lines: a fixed line (column 0) or a labelled line.
struct RunLine {
  Label label;
  Text MapInfo::*field = nullptr;
  // The value is written without its leading and trailing spaces.
  bool trimmed = false;
};
constexpr RunLine FixedLine(std::string_view text) { return {{text, 0}}; }

// What a labelled line with an empty value takes: the label, spaces up to the colon's column,
// ": " and the line end.
constexpr std::size_t EmptyLineSize(const RunLine& line) {
  if (line.field == nullptr) return line.label.text.size() + kLineEnd.size();
  return std::max(line.label.column - 1, line.label.text.size()) + 2 + kLineEnd.size();
}

// A run's text when every field in it is empty, as a new form has them: most of the layout's
// fixed text, written in one piece instead of a line at a time.
template <const auto& kRun>
constexpr auto kEmptyRun = [] {
  constexpr std::size_t size = [] {
    std::size_t total = 0;
    for (const RunLine& line : kRun) total += EmptyLineSize(line);
    return total;
  }();
  JoinedText<size> joined;
  auto out = joined.chars.begin();
  for (const RunLine& line : kRun) {
    out = std::copy(line.label.text.begin(), line.label.text.end(), out);
    if (line.field != nullptr) {
      out =
          std::fill_n(out, EmptyLineSize(line) - kLineEnd.size() - 2 - line.label.text.size(), ' ');
      *out++ = ':';
      *out++ = ' ';
    }
    out = std::copy(kLineEnd.begin(), kLineEnd.end(), out);
  }
  return joined;
}();

// Where the layout's first element of `kind` stands, for a list the one that holds `list`.
constexpr std::size_t ElementIndex(Kind kind, EntryList MapInfo::*list = nullptr) {
  for (std::size_t i = 0; i < std::size(kElements); ++i)
    if (kElements[i].kind == kind && (list == nullptr || kElements[i].list == list)) return i;
  throw "the layout has no such element";
}

// The layout's elements [kFirst, kEnd) as a run; a run holds fixed lines and fields alone.
template <std::size_t kFirst, std::size_t kEnd>
constexpr auto ElementRun() {
  std::array<RunLine, kEnd - kFirst> run{};
  for (std::size_t i = kFirst; i < kEnd; ++i) {
    const Element& element = kElements[i];
    if (element.kind == Kind::Fixed)
      run[i - kFirst] = FixedLine(element.text);
    else if (element.kind == Kind::Field)
      run[i - kFirst] = {{element.text, element.column}, element.field, element.trimmed};
    else
      throw "a run holds fixed lines and fields alone";
  }
  return run;
}

// The runs of lines that hold no list, the description, the date or a block that may be left
// out, taken from the layout: before the date, between the date and the description, and between
// the credits and the known bugs.
constexpr auto kTitleRun = ElementRun<0, ElementIndex(Kind::Date)>();
constexpr auto kAuthorRun =
    ElementRun<ElementIndex(Kind::Date) + 1, ElementIndex(Kind::Description)>();
constexpr auto kPlayAndConstructionRun =
    ElementRun<ElementIndex(Kind::List, &MapInfo::Credits) + 1,
               ElementIndex(Kind::List, &MapInfo::KnownBugs)>();

// The fixed text between the blocks, each piece written at once.
constexpr std::array kBodyEndParts = {kLineEnd, kSeparatorLine, kLineEnd, kLineEnd};
constexpr std::array kOtherMapsStartParts = {kOtherMapsHeading, kLineEnd, kOtherMapPrefix};
constexpr std::array kBlockEndParts = {kLineEnd, kLineEnd, kSeparatorLine, kLineEnd};
constexpr std::array kOtherMapsEndParts = {kLineEnd, kLineEnd, kSeparatorLine, kLineEnd, kLineEnd};
constexpr std::array kNotesStartParts = {kNotesHeading, kLineEnd, kLineEnd};
constexpr std::array kLegalStartParts = {kLegalHeading, kLineEnd, kLineEnd};
constexpr std::array kFooterStartParts = {kLineEnd, kFooterStart};

// Room for every fixed line of the layout, so a small form never grows its buffer.
constexpr std::size_t kFixedLayoutSize = 2048;

// Position of the next CR LF pair at or after `from`, or npos. Blocks without a CR are skipped by
// a test with no early exit, which the compiler turns into vector code.
std::size_t FindLineBreak(std::u16string_view s, std::size_t from) {
  constexpr std::size_t kBlock = 16;
  const char16_t* p = s.data();
  const std::size_t n = s.size();
  std::size_t i = from;
  while (i + kBlock < n) {
    unsigned crs = 0;
    for (std::size_t k = 0; k < kBlock; ++k) crs |= p[i + k] == u'\r';
    if (crs == 0) {
      i += kBlock;
      continue;
    }
    for (const std::size_t end = i + kBlock; i < end; ++i)
      if (p[i] == u'\r' && p[i + 1] == u'\n') return i;
  }
  for (; i + 1 < n; ++i)
    if (p[i] == u'\r' && p[i + 1] == u'\n') return i;
  return std::u16string_view::npos;
}

bool IsBoxBreak(char16_t c) { return static_cast<unsigned>(c) - 0x2028u <= 1u; }

// Where the next paragraph or line separator at or after `from` is, or the text's size; `cr` is
// set when a CR stands before it. The text is looked at 16 units at a time.
std::size_t FindBoxBreak(std::u16string_view s, std::size_t from, bool* cr) {
  constexpr std::size_t kBlock = 16;
  const char16_t* p = s.data();
  const std::size_t n = s.size();
  std::size_t i = from;
  for (; i + kBlock <= n; i += kBlock) {
    for (unsigned stops = simd::AnyOfBits16<u'\r', u'\u2028', u'\u2029'>(p + i); stops != 0;
         stops &= stops - 1) {
      const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(stops));
      if (p[at] != u'\r') return at;
      *cr = true;
    }
  }
  for (; i < n; ++i) {
    if (IsBoxBreak(p[i])) return i;
    if (p[i] == u'\r') *cr = true;
  }
  return n;
}

std::u16string_view TrimmedView(std::u16string_view s) {
  const std::size_t first = s.find_first_not_of(u' ');
  if (first == std::u16string_view::npos) return {};
  const std::size_t last = s.find_last_not_of(u' ');
  return s.substr(first, last - first + 1);
}

// Collects the file as UTF-16, with the same calls AnsiBuilder takes for the code page.
class TextBuilder {
 public:
  explicit TextBuilder(std::size_t expectedSize) { text_.reserve(expectedSize); }

  void AppendAscii(std::string_view ascii) {
    const std::size_t at = text_.size();
    text_.resize(at + ascii.size());
    std::copy(ascii.begin(), ascii.end(), text_.begin() + static_cast<std::ptrdiff_t>(at));
  }
  void Append(std::u16string_view text) { text_.append(text); }
  void AppendLabelledLine(std::string_view label, std::size_t width, std::u16string_view value) {
    AppendAscii(label);
    text_.append(width > label.size() ? width - label.size() : 0, u' ');
    AppendAscii(": ");
    text_.append(value);
    AppendAscii(kLineEnd);
  }
  void AppendJoined(const EntryList& pieces, std::string_view separator) {
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i != 0) AppendAscii(separator);
      text_.append(pieces[i]);
    }
  }
  void AppendReplacingLineBreaks(std::u16string_view text, std::string_view lineBreak) {
    for (std::size_t start = 0;;) {
      const std::size_t end = FindLineBreak(text, start);
      if (end == std::u16string_view::npos) {
        text_.append(text.substr(start));
        return;
      }
      text_.append(text.substr(start, end - start));
      AppendAscii(lineBreak);
      start = end + 2;
    }
  }
  Text Finish() { return std::move(text_); }

 private:
  Text text_;
};

// Entries held elsewhere, with `separator` between each two, as a builder's AppendJoined writes a
// list of its own.
template <class Builder>
void AppendJoined(Builder& builder, const EntryViews& entries, std::string_view separator) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i != 0) builder.AppendAscii(separator);
    builder.Append(entries[i]);
  }
}

// The layout's building blocks over either builder; fixed text is ASCII, values are UTF-16.
template <class Builder>
class LineWriter {
 public:
  explicit LineWriter(Builder& out) : out_(out) {}

  void Line(std::string_view fixed) {
    out_.AppendAscii(fixed);
    out_.AppendAscii(kLineEnd);
  }
  void Line(std::u16string_view value) {
    out_.Append(value);
    out_.AppendAscii(kLineEnd);
  }
  void EmptyLine() { out_.AppendAscii(kLineEnd); }

  // The label, spaces up to column - 1, ": " and the value. Labels are always shorter than the
  // padding, so at least one space follows each.
  void LabelledLine(Label label, std::u16string_view value) {
    out_.AppendLabelledLine(label.text, label.column - 1, value);
  }

  // The first entry on a labelled line, every later one on a continuation line.
  void Block(Label label, const EntryList& entries) {
    if (entries.empty()) return;
    Padded(label);
    out_.AppendJoined(entries, label.column == kHeaderColumn ? kHeaderLineBreak : kDetailLineBreak);
    out_.AppendAscii(kLineEnd);
  }

  // The same for entries held elsewhere.
  void Block(Label label, const EntryViews& entries) {
    if (entries.empty()) return;
    Padded(label);
    AppendJoined(out_, entries,
                 label.column == kHeaderColumn ? kHeaderLineBreak : kDetailLineBreak);
    out_.AppendAscii(kLineEnd);
  }

  // Pieces end at CR LF pairs: the first is on the labelled line, each later one on a continuation
  // line. A final CR LF gives no empty piece; an empty description gives one.
  void DescriptionBlock(std::u16string_view description) {
    Padded(kDescription);
    if (description.ends_with(u"\r\n")) description.remove_suffix(2);
    out_.AppendReplacingLineBreaks(description, kHeaderLineBreak);
    out_.AppendAscii(kLineEnd);
  }

  // The same from a description as its box holds it: its pieces end at separators, and a piece
  // with a CR in it has any CR LF pair in it taken as a line break too, exactly as the form's
  // copy with CR LF would have it.
  void DescriptionBlock(BoxLines description) {
    Padded(kDescription);
    std::u16string_view text = description.text;
    if (!text.empty() && IsBoxBreak(text.back()))
      text.remove_suffix(1);
    else if (text.ends_with(u"\r\n"))
      text.remove_suffix(2);
    for (std::size_t start = 0;;) {
      bool cr = false;
      const std::size_t end = FindBoxBreak(text, start, &cr);
      const std::u16string_view piece = text.substr(start, end - start);
      if (cr)
        out_.AppendReplacingLineBreaks(piece, kHeaderLineBreak);
      else
        out_.Append(piece);
      if (end == text.size()) break;
      out_.AppendAscii(kHeaderLineBreak);
      start = end + 1;
    }
    out_.AppendAscii(kLineEnd);
  }

 private:
  void Padded(Label label) {
    out_.AppendAscii(label.text);
    const std::size_t padding =
        label.column - 1 > label.text.size() ? label.column - 1 - label.text.size() : 0;
    out_.AppendAscii(kPaddingAndColon.substr(kMostPadding - padding));
  }

  Builder& out_;
};

// VersionText's characters, formatted without allocating: a small form's compile would spend a
// good part of its time on the strings VersionText builds.
class VersionDigits {
 public:
  explicit VersionDigits(VersionNumbers version) {
    char* const end = digits_ + sizeof digits_;
    char* p = std::to_chars(digits_, end, version.major).ptr;
    *p++ = '.';
    p = std::to_chars(p, end, version.minor).ptr;
    end_ = std::to_chars(p, end, version.revision).ptr;
  }
  std::string_view View() const { return {digits_, static_cast<std::size_t>(end_ - digits_)}; }

  // Appends the digits in pieces of fixed sizes, 32, 16, 8, 4, 2 and 1 bytes as the count's bits
  // say: each is a store or two where a copy of a size known only when the program runs would
  // be a call to memcpy.
  template <class Builder>
  void AppendTo(Builder& builder) const {
    const std::string_view digits = View();
    static_assert(sizeof digits_ < 64);
    std::size_t at = 0;
    const auto piece = [&]<std::size_t kSize>(std::integral_constant<std::size_t, kSize>) {
      if ((digits.size() & kSize) == 0) return;
      builder.AppendAscii(std::string_view(digits_ + at, kSize));
      at += kSize;
    };
    piece(std::integral_constant<std::size_t, 32>{});
    piece(std::integral_constant<std::size_t, 16>{});
    piece(std::integral_constant<std::size_t, 8>{});
    piece(std::integral_constant<std::size_t, 4>{});
    piece(std::integral_constant<std::size_t, 2>{});
    piece(std::integral_constant<std::size_t, 1>{});
  }

 private:
  char digits_[40];
  char* end_;
};

// Fixed text in pieces of at most this many bytes: the compiler stores a piece of a size it knows
// as a few vector stores, where it copies a longer one with a string instruction that takes
// longer to get going than the stores take.
constexpr std::size_t kFixedPiece = 256;

template <const auto& kText, class Builder, std::size_t... kPiece>
void AppendFixed(Builder& builder, std::index_sequence<kPiece...>) {
  constexpr std::string_view text = kText.View();
  (builder.AppendAscii(text.substr(kPiece * kFixedPiece, kFixedPiece)), ...);
}

template <const auto& kText, class Builder>
void AppendFixed(Builder& builder) {
  AppendFixed<kText>(
      builder, std::make_index_sequence<(kText.View().size() + kFixedPiece - 1) / kFixedPiece>{});
}

// The fields of a run's labelled lines, taken from the run when the program is built.
template <const auto& kRun>
constexpr auto kRunFields = [] {
  constexpr std::size_t count = [] {
    std::size_t fields = 0;
    for (const RunLine& line : kRun) fields += line.field != nullptr;
    return fields;
  }();
  std::array<Text MapInfo::*, count> fields{};
  std::size_t n = 0;
  for (const RunLine& line : kRun)
    if (line.field != nullptr) fields[n++] = line.field;
  return fields;
}();

// Whether every one of the fields is empty: their sizes read at fixed places, with no loop.
template <const auto& kFields, std::size_t... kField>
bool AllEmpty(const MapInfo& info, std::index_sequence<kField...>) {
  return (std::size_t{0} | ... | (info.*kFields[kField]).size()) == 0;
}

// The run's lines, in one piece when its fields are all empty.
template <const auto& kRun, class Builder>
void WriteRun(Builder& builder, LineWriter<Builder>& out, const MapInfo& info) {
  constexpr const auto& fields = kRunFields<kRun>;
  if (AllEmpty<fields>(info, std::make_index_sequence<fields.size()>{})) {
    AppendFixed<kEmptyRun<kRun>>(builder);
    return;
  }
  for (const RunLine& line : kRun) {
    if (line.field == nullptr)
      out.Line(line.label.text);
    else if (line.trimmed)
      out.LabelledLine(line.label, TrimmedView(info.*line.field));
    else
      out.LabelledLine(line.label, info.*line.field);
  }
}

template <const auto& kParts, class Builder>
void WriteFixed(Builder& builder) {
  AppendFixed<kJoined<kParts>>(builder);
}

// `held`, when given, stands for the fields of `info` it holds.
template <class Builder>
void Compile(Builder& builder, const MapInfo& info, std::u16string_view date,
             VersionNumbers version, std::u16string_view homePage,
             const HeldFields* held = nullptr) {
  LineWriter out(builder);

  WriteRun<kTitleRun>(builder, out, info);
  out.LabelledLine(kDate, date);
  WriteRun<kAuthorRun>(builder, out, info);
  if (held)
    out.DescriptionBlock(held->description);
  else
    out.DescriptionBlock(info.Description);
  if (held && held->credits)
    out.Block(kCredits, *held->credits);
  else
    out.Block(kCredits, info.Credits);
  WriteRun<kPlayAndConstructionRun>(builder, out, info);
  if (held && held->knownBugs)
    out.Block(kKnownBugs, *held->knownBugs);
  else
    out.Block(kKnownBugs, info.KnownBugs);
  WriteFixed<kBodyEndParts>(builder);

  const EntryViews* otherMaps = held && held->otherMaps ? &*held->otherMaps : nullptr;
  if (otherMaps ? !otherMaps->empty() : !info.OtherMaps.empty()) {
    WriteFixed<kOtherMapsStartParts>(builder);
    if (otherMaps)
      AppendJoined(builder, *otherMaps, kOtherMapLineBreak);
    else
      builder.AppendJoined(info.OtherMaps, kOtherMapLineBreak);
    WriteFixed<kOtherMapsEndParts>(builder);
  }

  // The notes are written as typed; only whether they hold more than spaces decides the block.
  if (!TrimmedView(info.Notes).empty()) {
    WriteFixed<kNotesStartParts>(builder);
    builder.Append(info.Notes);
    WriteFixed<kBlockEndParts>(builder);
  }

  if (const std::u16string_view legal = TrimmedView(info.Legal); !legal.empty()) {
    WriteFixed<kLegalStartParts>(builder);
    builder.Append(legal);
    WriteFixed<kBlockEndParts>(builder);
  }

  WriteFixed<kFooterStartParts>(builder);
  VersionDigits(version).AppendTo(builder);
  out.EmptyLine();
  out.Line(homePage);
}

// Room for a list's lines without visiting its entries, so the compile walks each list once: the
// fixed part of every line and an allowance for its text. Lists of unusually long entries only
// make the buffer grow a few times; room that is not written costs nothing, as the buffer is not
// filled before it is written.
constexpr std::size_t kEntryAllowance = 48;
std::size_t ListSize(const EntryList& entries, std::size_t prefix) {
  return entries.size() * (prefix + kEntryAllowance + kLineEnd.size());
}

// The text fields of the form, taken from its field list when the program is built.
constexpr auto kTextFields = [] {
  std::array<Text MapInfo::*, kFieldCount - 3> texts{};
  std::size_t n = 0;
  for (const auto& field : kFields)
    if (field.text != nullptr) texts[n++] = field.text;
  if (n != texts.size()) throw "the form has other than three lists";
  return texts;
}();

// An upper bound for ordinary text, so that building the file copies each value once. A
// description with unusually short lines only makes the buffer grow a few times.
std::size_t ExpectedSize(const MapInfo& info, std::u16string_view date,
                         std::u16string_view homePage) {
  std::size_t size = kFixedLayoutSize + date.size() + homePage.size();
  for (Text MapInfo::*field : kTextFields) size += (info.*field).size();
  size += info.Description.size() / 2;
  size += ListSize(info.Credits, kCredits.column + 1);
  size += ListSize(info.KnownBugs, kKnownBugs.column + 1);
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
  TextBuilder builder(ExpectedSize(info, date, homePage));
  Compile(builder, info, date, version, homePage);
  return builder.Finish();
}

AnsiText CompileUtf8MapText(const MapInfo& info, std::u16string_view date, VersionNumbers version,
                            std::u16string_view homePage) {
  // Most text takes a byte a character, as in the code page; other text makes the buffer grow.
  Utf8Builder builder(kUtf8ByteOrderMark.size() + ExpectedSize(info, date, homePage));
  builder.AppendAscii(kUtf8ByteOrderMark);
  Compile(builder, info, date, version, homePage);
  return builder.Finish();
}

AnsiText CompileAnsiMapText(const MapInfo& info, std::u16string_view date, VersionNumbers version,
                            std::u16string_view homePage, ReplacedPlaces places) {
  AnsiBuilder builder(ExpectedSize(info, date, homePage), places);
  Compile(builder, info, date, version, homePage);
  return builder.Finish();
}

namespace {

// The share of the estimate of what `held` holds, as ExpectedSize counts it for the form's own
// fields.
std::size_t HeldSize(const HeldFields& held) {
  const std::size_t description = held.description.text.size();
  const auto list = [](const std::optional<EntryViews>& entries, std::size_t prefix) {
    return entries ? entries->size() * (prefix + kEntryAllowance + kLineEnd.size()) : 0;
  };
  return description + description / 2 + list(held.credits, kCredits.column + 1) +
         list(held.knownBugs, kKnownBugs.column + 1) + list(held.otherMaps, kOtherMapPrefix.size());
}

}  // namespace

AnsiText CompileAnsiMapText(const MapInfo& info, const HeldFields& held, std::u16string_view date,
                            VersionNumbers version, std::u16string_view homePage) {
  AnsiBuilder builder(ExpectedSize(info, date, homePage) + HeldSize(held));
  Compile(builder, info, date, version, homePage, &held);
  return builder.Finish();
}

AnsiText CompileUtf8MapText(const MapInfo& info, const HeldFields& held, std::u16string_view date,
                            VersionNumbers version, std::u16string_view homePage) {
  Utf8Builder builder(kUtf8ByteOrderMark.size() + ExpectedSize(info, date, homePage) +
                      HeldSize(held));
  builder.AppendAscii(kUtf8ByteOrderMark);
  Compile(builder, info, date, version, homePage, &held);
  return builder.Finish();
}

std::vector<char32_t> StreamAnsiMapText(ByteSink& sink, const MapInfo& info, const HeldFields* held,
                                        std::u16string_view date, VersionNumbers version,
                                        std::u16string_view homePage) {
  AnsiBuilder builder(ExpectedSize(info, date, homePage) + (held ? HeldSize(*held) : 0), sink);
  Compile(builder, info, date, version, homePage, held);
  return builder.Finish().replaced;
}

std::vector<char32_t> StreamUtf8MapText(ByteSink& sink, const MapInfo& info, const HeldFields* held,
                                        std::u16string_view date, VersionNumbers version,
                                        std::u16string_view homePage) {
  Utf8Builder builder(
      kUtf8ByteOrderMark.size() + ExpectedSize(info, date, homePage) + (held ? HeldSize(*held) : 0),
      sink);
  builder.AppendAscii(kUtf8ByteOrderMark);
  Compile(builder, info, date, version, homePage, held);
  return builder.Finish().replaced;
}

}  // namespace quillory
