/*
 * Checks that the line map of a compiled form agrees with the bytes really written, and that the
 * release hints have the expected kind, order and wording. The parameterized tests run once for
 * each awkward form. One indexes the line starts of the compiled bytes, asks PlaceOfLine which
 * field stands behind a line, and compares the bytes there with WrittenValue split by Lines. The
 * other walks the UTF-16 text beside the code page bytes to rebuild the list of replaced
 * characters. Line indexing and the hints are then tested on small literals, without compiling a
 * form.
 */
#include "MapTextLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AwkwardForms.h"
#include "MapText.h"
#include "MapTextLayout.h"
#include "ReleaseHints.h"

namespace quillory {
namespace {

constexpr std::u16string_view kDate = u"06/15/1999";
constexpr std::u16string_view kHomePage = u"https://quillory.example.org/";

// Splits at CR LF only and always returns at least one line: an empty text gives one empty line,
// and "a\r\n" gives "a" and an empty line.
std::vector<Text> Lines(std::u16string_view text) {
  std::vector<Text> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(u"\r\n", start);
    lines.emplace_back(text.substr(start, end == std::u16string_view::npos ? end : end - start));
    if (end == std::u16string_view::npos) return lines;
    start = end + 2;
  }
}

// The value a line of the file shows, written out here rather than taken from the layout: the
// header's five fields and the legal text without their surrounding spaces, the description
// without one final line break.
Text WrittenValue(const MapInfo& m, const LinePlace& place) {
  // List entries are compared as they stand; the trimming below applies to single-text fields
  // only.
  if (place.list) return (m.*place.list)[place.entry];
  Text value = m.*place.text;
  for (const Text MapInfo::*trimmed : {&MapInfo::Title, &MapInfo::Filename, &MapInfo::Author,
                                       &MapInfo::AuthorEmail, &MapInfo::AuthorUrl, &MapInfo::Legal})
    if (place.text == trimmed) value = TrimSpaces(value);
  // Only one break goes: "a\r\n\r\n" becomes "a\r\n", which Lines still splits into "a" and an
  // empty line.
  if (place.text == &MapInfo::Description && value.ends_with(u"\r\n"))
    value.resize(value.size() - 2);
  return value;
}

class FileLines : public testing::TestWithParam<testsupport::NamedForm> {};

// Every line that shows a field shows, from its value's column on, the very line of that value it
// says; the runs cover the file's lines exactly.
TEST_P(FileLines, EachLineIsPlacedWhereItsValueStands) {
  const MapInfo& form = GetParam().form;
  const AnsiText compiled =
      CompileAnsiMapText(form, kDate, ProgramVersion, kHomePage, ReplacedPlaces::Kept);
  const std::string_view bytes = compiled.bytes;
  const std::vector<std::size_t> starts = IndexLineStarts(bytes);
  const std::vector<LineSource> sources = MapLineSources(form);
  // The file ends with CR LF: the index has an empty line after the last.
  ASSERT_EQ(sources.back().firstLine + layout::kFooterLines, starts.size() - 1);
  EXPECT_EQ(sources.back().element, LineSource::kFooter);
  std::size_t placed = 0;
  // Stopping one short leaves out the empty line after the last CR LF and keeps starts[line + 1]
  // in range.
  for (std::size_t line = 0; line + 1 < starts.size(); ++line) {
    // The 2 is the line's own CR LF: with starts 0 and 3 the text is 3 - 2 - 0 = 1 byte long.
    const std::string_view text = bytes.substr(starts[line], starts[line + 1] - 2 - starts[line]);
    const LinePlace place = PlaceOfLine(sources, line);
    // A place with neither a text nor a list shows no field, so there is no value to compare.
    if (!place.text && !place.list) continue;
    ++placed;
    const std::vector<Text> valueLines = Lines(WrittenValue(form, place));
    ASSERT_LT(place.lineInValue, valueLines.size()) << "line " << line << ": " << text;
    // Equality is allowed, because an empty value starts right at the end of its line; a larger
    // column would make substr throw.
    ASSERT_LE(place.valueColumn, text.size()) << "line " << line << ": " << text;
    EXPECT_EQ(text.substr(place.valueColumn),
              std::string_view(ToAnsiCodePage(valueLines[place.lineInValue]).bytes))
        << "line " << line << ": " << text;
  }
  // Without this floor the test would pass even if PlaceOfLine found no field for any line.
  EXPECT_GE(placed, 20u) << "every labelled line of the header, the details and construction";
}

// Each '?' written for a character the code page cannot hold is listed where it stands, with the
// character, and no other '?' is.
TEST_P(FileLines, ReplacedPlacesAreTheQuestionMarksThatStandForCharacters) {
  const MapInfo& form = GetParam().form;
  const Text text = CompileMapText(form, kDate, ProgramVersion, kHomePage);
  const AnsiText compiled =
      CompileAnsiMapText(form, kDate, ProgramVersion, kHomePage, ReplacedPlaces::Kept);
  std::vector<ReplacedPlace> expected;
  std::size_t byte = 0;
  // The two texts advance at different rates: byte moves once per character, while i moves twice
  // for a surrogate pair.
  for (std::size_t i = 0; i < text.size(); ++byte) {
    char32_t c = text[i++];
    // Joins a pair into one character: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A
    // lone surrogate keeps its own value and still counts as one character.
    if (c >= 0xD800 && c <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00);
    // A question mark that the form itself contains is no replacement, so it is left out.
    if (compiled.bytes[byte] == '?' && c != U'?') expected.push_back({byte, c});
  }
  EXPECT_EQ(byte, compiled.bytes.size());
  EXPECT_EQ(compiled.places, expected);
  // Not kept unless asked for.
  EXPECT_TRUE(CompileAnsiMapText(form, kDate, ProgramVersion, kHomePage).places.empty());
}

INSTANTIATE_TEST_SUITE_P(AwkwardForms, FileLines, testing::ValuesIn(testsupport::AwkwardForms()),
                         [](const testing::TestParamInfo<testsupport::NamedForm>& row) {
                           // The form's name becomes part of the test name, so names must be
                           // unique and hold only characters GoogleTest accepts there.
                           return std::string(row.param.name);
                         });

TEST(IndexLineStarts, SplitsAtCrLfOnly) {
  EXPECT_EQ(IndexLineStarts(""), std::vector<std::size_t>({0}));
  EXPECT_EQ(IndexLineStarts("a\r\nb\nc\rd\r\n"), std::vector<std::size_t>({0, 3, 10}));
  // In "\r\r\n" the first CR belongs to the line and only the second pairs with the LF, so the
  // last start is 6.
  EXPECT_EQ(IndexLineStarts("\n\r\n\r\r\n"), std::vector<std::size_t>({0, 3, 6}));
}

TEST(ReleaseHints, SayWhatAReleaseIsLikelyToMiss) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*fill)(MapInfo&);
    // Passed straight to ReleaseHints, which takes the count from its caller; the form needs no
    // such characters.
    std::size_t replaced;
    std::vector<HintKind> expected;
  };
  const auto good = [](MapInfo& m) {
    m.Title = u"Keep";
    m.Filename = u"maps/keep.bsp";
    m.Author = u"Ren";
    m.AuthorEmail = u"ren@example.com";
    m.AuthorUrl = u"https://example.com/";
  };
  using enum HintKind;
  const Case cases[] = {
      {"fresh form", [](MapInfo&) {}, 0, {TitleEmpty, FilenameEmpty, AuthorEmpty}},
      {"all well", good, 0, {}},
      {"only spaces",
       [](MapInfo& m) { m.Title = m.Filename = m.Author = u"  "; },
       0,
       {TitleEmpty, FilenameEmpty, AuthorEmpty}},
      {"no extension",
       [](MapInfo& m) {
         m.Title = m.Author = u"x";
         m.Filename = u"keep";
       },
       0,
       {FilenameWithoutExtension}},
      {"a dot ending the name",
       [](MapInfo& m) { m.Title = m.Author = u"x", m.Filename = u"keep."; },
       0,
       {FilenameWithoutExtension}},
      {"a dot in the folder only",
       [](MapInfo& m) { m.Title = m.Author = u"x", m.Filename = u"maps.v2\\keep"; },
       0,
       {FilenameWithoutExtension}},
      {"a hidden name",
       [](MapInfo& m) { m.Title = m.Author = u"x", m.Filename = u".bsp"; },
       0,
       {FilenameWithoutExtension}},
      {"no @",
       [](MapInfo& m) {
         // "x.y" fills all three required fields and has an extension, so only the email can raise
         // a hint.
         m.Title = m.Author = m.Filename = u"x.y";
         m.AuthorEmail = u" ren.example.com ";
       },
       0,
       {EmailWithoutAt}},
      {"no scheme",
       [](MapInfo& m) {
         m.Title = m.Author = m.Filename = u"x.y";
         // The colon before the port must not be mistaken for the end of a scheme.
         m.AuthorUrl = u"www.example.com:8080/";
       },
       0,
       {AddressWithoutScheme}},
      {"a scheme of another kind",
       [](MapInfo& m) {
         m.Title = m.Author = m.Filename = u"x.y";
         m.AuthorUrl = u"ftp://example.com/";
       },
       0,
       {}},
      {"replaced characters", good, 3, {CharactersReplaced}},
  };
  for (const Case& c : cases) {
    MapInfo m;
    c.fill(m);
    std::vector<HintKind> kinds;
    for (const ReleaseHint& hint : ReleaseHints(m, c.replaced)) {
      kinds.push_back(hint.kind);
      EXPECT_FALSE(hint.text.empty()) << c.name;
    }
    EXPECT_EQ(kinds, c.expected) << c.name;
  }
  // Each hint names its field, and the count says how many characters.
  MapInfo m;
  // Title and author stay empty, so one form raises a hint for every field checked here, and the
  // count of 2 adds the last one.
  m.Filename = u"keep";
  m.AuthorEmail = u"ren";
  m.AuthorUrl = u"example.com";
  std::vector<std::pair<const Text MapInfo::*, std::string>> hints;
  for (const ReleaseHint& hint : ReleaseHints(m, 2)) hints.emplace_back(hint.field, hint.text);
  // The order matters as well as the wording; the last hint has a null field because it concerns
  // no single one.
  const std::vector<std::pair<const Text MapInfo::*, std::string>> expected = {
      {&MapInfo::Title, "Map Title is empty."},
      {&MapInfo::Filename, "Map Filename has no extension (as in castle.bsp)."},
      {&MapInfo::Author, "Author name is empty."},
      {&MapInfo::AuthorEmail, "Author email has no @."},
      {&MapInfo::AuthorUrl, "Author URL has no scheme (as in https://)."},
      {nullptr, "2 different characters the code page cannot hold will be written as '?'."},
  };
  EXPECT_EQ(hints, expected);
}

}  // namespace
}  // namespace quillory
