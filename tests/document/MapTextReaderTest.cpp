/*
 * Checks that the text file of a map can be read into a MapInfo form and compiled back without
 * loss. One group of parameterized tests starts from a form, compiles it, reads the bytes and
 * compiles again, expecting the same bytes. Another starts from hand-written text and compares the
 * form, the lines moved to the notes and the labels reported. Plain tests then cover encodings,
 * line ends, line numbers, very long lines, Markdown and cut or empty input. The compiles share
 * one fixed date, version and home page, so that two outputs can differ only through their forms.
 */
#include "MapTextReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "FilledForm.h"
#include "MapText.h"
#include "TextFixtures.h"

namespace quillory {
namespace {

// Compiles take the date as an argument, and byte comparisons hold only if both sides get the same
// one. A hand-written row below also carries this date beside the program's footer.
constexpr std::u16string_view kDate = u"06/15/1999";
// The same address stands in the footer of the hand-written row that imitates an edited compile,
// so the two have to change together.
constexpr std::u16string_view kHomePage = u"https://quillory.example.org/";
constexpr std::u16string_view kSeparator =
    u"================================================================";

// Gives the code-page bytes, where a character the code page lacks has already been replaced.
// Tests that need such characters kept call CompileUtf8MapText instead.
std::string Compiled(const MapInfo& info) {
  return CompileAnsiMapText(info, kDate, ProgramVersion, kHomePage).bytes;
}

// Lines written with '\n' in the test, given the line end a file uses.
std::string WithLineEnds(std::string_view text, std::string_view lineEnd) {
  // Each '\n' is swapped on its own, so empty lines survive as empty lines. A '\r' already in the
  // text would be copied as it is, which is why callers pass text with plain '\n' ends.
  std::string bytes;
  for (const char c : text) {
    if (c == '\n')
      bytes += lineEnd;
    else
      bytes += c;
  }
  return bytes;
}

// The form a compile writes for `m`, as reading gives it back: the trimmed fields trimmed, the
// legal text trimmed, notes of only spaces gone, and a description's final line break gone unless
// it ends an empty last line.
MapInfo AsWritten(MapInfo m) {
  // Description and the play-mode fields are left out on purpose of this list: their outer spaces
  // are expected back, as the row SpacesAroundValues checks.
  for (Text* field : {&m.Title, &m.Filename, &m.Author, &m.AuthorEmail, &m.AuthorUrl, &m.Legal})
    *field = TrimSpaces(*field);
  // Notes that hold anything besides spaces stay whole, leading spaces included; they are cleared
  // or kept, not trimmed.
  if (TrimSpaces(m.Notes).empty()) m.Notes.clear();
  Text& d = m.Description;
  // Takes one line break off and puts it back if another stands before it. So "a\r\n" becomes "a"
  // and "\r\n" becomes empty, while "a\r\n\r\n" loses a break, still ends in one, and gets it back
  // unchanged.
  if (d.ends_with(u"\r\n")) {
    d.resize(d.size() - 2);
    if (d.ends_with(u"\r\n")) d += u"\r\n";
  }
  return m;
}

// The form a UTF-8 file keeps: each lone surrogate, which no encoding holds, as U+FFFD.
MapInfo WithoutLoneSurrogates(MapInfo m) {
  // Works in place, one UTF-16 unit for one, so the length of the text does not change. For the
  // units 'a', D800, 'b', DC00, D83D, DE00 the first two surrogates have no partner and become
  // U+FFFD, and the last two are a pair and stay.
  const auto keep = [](Text& t) {
    for (std::size_t i = 0; i < t.size(); ++i) {
      // The test for i + 1 comes before t[i + 1] is read, so a high surrogate at the very end
      // falls through to the next branch and counts as lone.
      if (t[i] >= 0xD800 && t[i] <= 0xDBFF && i + 1 < t.size() && t[i + 1] >= 0xDC00 &&
          t[i + 1] <= 0xDFFF)
        ++i;
      else if (t[i] >= 0xD800 && t[i] <= 0xDFFF)
        t[i] = 0xFFFD;
    }
  };
  // Walking the field table instead of naming members keeps this helper right when a field is
  // added to the table. An entry's text or list pointer is null when the field is not of that
  // kind.
  for (const quillory::Field& field : quillory::kFields) {
    if (field.text) keep(m.*field.text);
    if (field.list)
      for (Text& entry : m.*field.list) keep(entry);
  }
  return m;
}

// One awkward form for both round-trip tests. The default of uniqueInUtf8 is read from unique, so
// a row that ends in false turns off both form comparisons, and a row that ends in false, true
// turns off the code-page one alone.
struct RoundTrip {
  // Becomes part of the test's name, so it must be unique in the suite and made of letters, digits
  // or underscores, as GoogleTest requires.
  const char* name;
  // Gets a freshly made MapInfo and changes what the row is about; what it leaves alone keeps the
  // defaults.
  std::function<void(MapInfo&)> fill;
  // The form read back is AsWritten(form); false where lines of a value look like lines of the
  // layout, so that other readings give the same bytes too.
  bool unique = true;
  // The same for a UTF-8 file, which keeps every character but a lone surrogate (as U+FFFD).
  bool uniqueInUtf8 = unique;
};

// GoogleTest finds this by argument type and uses it in failure messages, where it would otherwise
// dump the bytes of the struct.
void PrintTo(const RoundTrip& row, std::ostream* os) { *os << row.name; }

// Two TEST_P bodies hang on this fixture, the code-page one next and the UTF-8 one near the end,
// so each row added to the suite runs through both.
class ReadMapTextRoundTrip : public testing::TestWithParam<RoundTrip> {};

// Goes form, bytes, form, bytes. The equality of the two byte strings is asked of all rows; the
// equality of the forms just of rows where one reading alone can give those bytes.
TEST_P(ReadMapTextRoundTrip, CompilingWhatIsReadGivesTheSameBytes) {
  MapInfo form;
  GetParam().fill(form);
  const std::string bytes = Compiled(form);
  const ReadResult read = ReadMapText(bytes);
  EXPECT_TRUE(read.report.programLayout);
  EXPECT_EQ(read.report.encoding, TextEncoding::Windows1252);
  // A file in the program's layout must be understood line by line. A moved line here would mean
  // that a value was mistaken for stray text.
  EXPECT_TRUE(read.report.linesMovedToNotes.empty());
  EXPECT_EQ(Compiled(read.info), bytes);
  // Without this condition rows such as TitleHoldingTheNextLabel would fail: the title's second
  // line is the same as a Filename line, and the bytes cannot tell which was meant.
  if (GetParam().unique) {
    EXPECT_EQ(read.info, AsWritten(form));
  }
}

// Replaces the whole form, defaults included. The shape fits RoundTrip::fill, and plain tests call
// it too.
void FillEveryField(MapInfo& m) { m = testsupport::FilledForm(); }

// Every text field, to put one awkward value in all of them at once.
std::vector<Text*> TextFields(MapInfo& m) {
  // The pointers lead into the caller's form, so they are good only as long as that form lives and
  // is not moved.
  std::vector<Text*> texts;
  for (const quillory::Field& field : quillory::kFields)
    if (field.text) texts.push_back(&(m.*field.text));
  return texts;
}

std::function<void(MapInfo&)> EveryTextField(Text value) {
  // Captures the value by copy, because the returned function is stored in a test row and runs
  // long after this call has ended.
  return [value](MapInfo& m) {
    for (Text* field : TextFields(m)) *field = value;
  };
}

std::function<void(MapInfo&)> EveryList(EntryList entries) {
  // One assignment chain gives the three lists the same entries, so each awkward entry is tried
  // under three different labels or headings.
  return [entries](MapInfo& m) { m.Credits = m.KnownBugs = m.OtherMaps = entries; };
}

// An owning copy of the separator, since a string view cannot be joined to a literal with + as the
// rows below do.
const Text kSep(kSeparator);

// Each row is a value that could be taken for something else when read: padding, line breaks,
// markers, labels, headings or another encoding. CharactersOutsideTheCodePage and LoneSurrogates
// end in false, true, because the code page loses those characters for good, while UTF-8 keeps the
// first kind and turns the second into U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    AwkwardForms, ReadMapTextRoundTrip,
    testing::Values(
        RoundTrip{"FreshForm", [](MapInfo&) {}}, RoundTrip{"EveryFieldFilled", FillEveryField},
        RoundTrip{"SpacesAroundValues", EveryTextField(u"  Castle  ")},
        RoundTrip{"OnlySpaces", EveryTextField(u"   ")},
        RoundTrip{"EmptyValues", EveryTextField(u"")},
        RoundTrip{"LoneCrAndLfInsideValues", EveryTextField(u"a\rb\nc\r")},
        RoundTrip{"LoneLfAtTheStart", EveryTextField(u"\nx")},
        RoundTrip{"LineBreaksInsideValues", EveryTextField(u"first\r\nsecond")},
        RoundTrip{"OnlyALineBreak", EveryTextField(u"\r\n")},
        RoundTrip{"SpacesAndLineBreaks", EveryTextField(u" \r\n a \r\n ")},
        RoundTrip{"EmptyLinesInsideValues", EveryTextField(u"a\r\n\r\n\r\nb")},
        RoundTrip{"DescriptionEndingInEmptyPieces",
                  [](MapInfo& m) { m.Description = u"a\r\n\r\n\r\n"; }},
        RoundTrip{"DescriptionOfEmptyPieces", [](MapInfo& m) { m.Description = u"\r\n\r\n"; }},
        RoundTrip{"DescriptionPieceEndingInCr",
                  [](MapInfo& m) { m.Description = u"x\r\r\n\ny\r"; }},
        RoundTrip{"EntriesWithColonsAndDashes",
                  EveryList({u"a: b", u":", u"--", u"    -- x", u"-- ", u" ", u""})},
        RoundTrip{
            "EntriesLookingLikeLabels",
            EveryList({u"Credits                      : x", u"                             : y",
                       u"Known Bugs              : z", u"Title                        : t"})},
        RoundTrip{"EntriesLookingLikeHeadings",
                  EveryList({kSep, u"* Notes from the author *", u"",
                             u"* Copyrights/Persmissions/Legal Stuff *", u"* Play Information *",
                             u"Generated by 'Quillory' 1.10"})},
        RoundTrip{"EntriesHoldingLineBreaks",
                  EveryList({u"a\r\nb", u"\r\n", u"x\r\n    -- y", u"\r\n" + kSep + u"\r\n"}),
                  false},
        RoundTrip{"NotesAndLegalOfSeveralLines",
                  [](MapInfo& m) {
                    // The notes must come back with their two leading spaces and the final line
                    // break, since AsWritten leaves notes with content alone. The legal text on
                    // the next line loses its outer space instead.
                    m.Notes = u"  one\r\n\r\n  two  \r\n";
                    m.Legal = u"\r\n  Line one.\r\nLine two.\r\n\r\n";
                  }},
        RoundTrip{"NotesHoldingTheLegalBlock",
                  [](MapInfo& m) {
                    // Written out, these notes contain the separator and heading that open the
                    // legal block, so "fake" can be read as legal text. The form may then differ,
                    // but compiling it must give the same bytes.
                    m.Notes = u"n\r\n\r\n" + kSep +
                              u"\r\n* Copyrights/Persmissions/Legal Stuff *\r\n\r\nfake";
                    // The real legal text is emptied so that the imitation inside the notes is the
                    // one holding words.
                    m.Legal.clear();
                  },
                  false},
        RoundTrip{"LegalHoldingTheFooter",
                  [](MapInfo& m) {
                    // The legal text ends in a full copy of the program's footer, so a reader may
                    // stop at the copy or at the real one after it.
                    m.Legal = u"x\r\n\r\n" + kSep + u"\r\n\r\nGenerated by 'Quillory' 1.10\r\n" +
                              Text(kHomePage);
                  },
                  false},
        RoundTrip{"TitleHoldingTheNextLabel",
                  [](MapInfo& m) { m.Title = u"a \r\nFilename                     : b"; }, false},
        RoundTrip{"AddressHoldingADescription",
                  [](MapInfo& m) {
                    // The address carries a line that looks like the Description label and an
                    // indented line under it. The true description follows, so the file shows that
                    // label twice.
                    m.AuthorUrl =
                        u"u\r\nDescription                  : x\r\n"
                        u"                             : y";
                    m.Description = u"real";
                  },
                  false},
        RoundTrip{"CodePageCharacters",
                  EveryTextField(u"Caf\u00e9 \u2013 \u201cquoted\u201d \u20ac \u0178")},
        RoundTrip{"BytesThatPassForUtf8", EveryTextField(u"\u00c3\u00a9 \u00e2\u20ac\u00a6")},
        RoundTrip{"CharactersOutsideTheCodePage",
                  EveryTextField(u"\u65e5\u672c \u0141\u00f3d\u017a \U0001F319"), false, true},
        RoundTrip{"LoneSurrogates",
                  EveryTextField(u"a" + Text(1, char16_t(0xD800)) + u"b" +
                                 Text(1, char16_t(0xDC00)) + u"\U0001F600"),
                  false, true}),
    [](const testing::TestParamInfo<RoundTrip>& row) { return std::string(row.param.name); });

// One hand-written file and what reading it must give. The rows share the test body below, which
// also compiles each result and reads it again.
struct TemplateCase {
  const char* name;
  const char* text;  // lines end in '\n' here; each test runs with CR LF, LF and lone CR
  // Sets just the fields the text fills. The test clears Legal before it calls this, and adds the
  // moved lines to Notes afterwards, so a row gives in Notes only what the file itself has as
  // notes.
  std::function<void(MapInfo&)> expected;
  // The lines as they stand in the file, padding before the colon included, and in file order. The
  // same list is used for the report and to build the expected notes.
  std::vector<Text> moved;
  // Labels without their padding, which the reader could not place. A known label can appear too,
  // as when a second Title line finds the field filled. The list stops early: in the last row six
  // labels are unknown and A to E are reported, though all six lines are moved.
  std::vector<Text> unknownLabels;
};

void PrintTo(const TemplateCase& row, std::ostream* os) { *os << row.name; }

class ReadMapTextTemplate : public testing::TestWithParam<TemplateCase> {};

// Builds the expected form once, then reads the text with three kinds of line end. The results
// must be equal, since line ends in values and notes are given as CR LF whatever the file used.
TEST_P(ReadMapTextTemplate, FillsTheFieldsAndMovesTheRestToTheNotes) {
  const TemplateCase& c = GetParam();
  MapInfo expected;
  // A file that says nothing of permissions reads as a form with no legal text, so any default
  // that a new MapInfo carries has to go first.
  expected.Legal.clear();
  c.expected(expected);
  // The lines moved come after the notes the file had, in their order.
  for (const Text& line : c.moved) {
    // The break goes between lines, not before the first: with empty notes and two moved lines the
    // result is "one\r\ntwo", with no break at either end.
    if (!expected.Notes.empty()) expected.Notes += u"\r\n";
    expected.Notes += line;
  }
  for (const std::string_view lineEnd : {"\r\n", "\n", "\r"}) {
    SCOPED_TRACE(testing::Message() << "line end " << (lineEnd == "\r" ? "CR" : "LF/CRLF"));
    const ReadResult read = ReadMapText(WithLineEnds(c.text, lineEnd));
    // False even for the row that ends in the program's footer: the layout as a whole has to
    // match, not one part of it.
    EXPECT_FALSE(read.report.programLayout);
    EXPECT_EQ(read.info, expected);
    EXPECT_EQ(read.report.linesMovedToNotes, c.moved);
    EXPECT_EQ(read.report.movedLineNumbers.size(), c.moved.size());
    EXPECT_EQ(read.report.unknownLabels, c.unknownLabels);
    // Once compiled, the file is the program's own and reads back as the same form.
    const ReadResult again = ReadMapText(Compiled(read.info));
    EXPECT_TRUE(again.report.programLayout);
    // Compared with AsWritten of what was read, not with the row's form, so this checks the second
    // trip alone.
    EXPECT_EQ(again.info, AsWritten(read.info));
  }
}

// Each row is a style of file people write by hand. Raw strings are used where the columns matter
// to the reader; their lines must stay at the left margin, since any indentation would become part
// of the text.
INSTANTIATE_TEST_SUITE_P(
    HandFilled, ReadMapTextTemplate,
    testing::Values(
        TemplateCase{"ClassicHeaderAndSections",
                     R"(================================================================
Title                   : Ironworks
Filename                : ironwrk1.bsp
Author                  : Kit Marlowe
Email Address           : kit@example.net
Description             : A foundry on a river, with molten
                          metal channels and a crane.

Additional Credits to   : My brother for testing
                        : The folks on the forum
================================================================

* Play Information *

Single Player           : Yes
Cooperative 2-4 Player  : Yes
Deathmatch 2-8 Player   : No
Difficulty Settings     : Yes
New Sounds              : No
New Graphics            : Yes
Demos Replaced          : None

* Construction *

Base                    : New map from scratch
Editor(s) used          : QuArK 5
Known Bugs              : A crane clips through the roof
Build Time              : Six weeks

* Copyright / Permissions *

Authors MAY NOT use this level as a base to build additional levels.

You may hand this map around freely.

* Where to get this map *

The forum downloads page
)",
                     [](MapInfo& m) {
                       m.Title = u"Ironworks";
                       m.Filename = u"ironwrk1.bsp";
                       m.Author = u"Kit Marlowe";
                       m.AuthorEmail = u"kit@example.net";
                       // The second line is indented under the value, so it carries the value on.
                       // Its indentation goes and a CR LF joins the two.
                       m.Description =
                           u"A foundry on a river, with molten\r\nmetal channels and a crane.";
                       // A line with a colon but no label before it adds another entry to the list
                       // above it.
                       m.Credits = {u"My brother for testing", u"The folks on the forum"};
                       m.SinglePlayer = u"Yes";
                       // The count in the label "Cooperative 2-4 Player" would be lost, so it is
                       // added to the answer in parentheses. For Deathmatch the answer is "No",
                       // and the count is dropped.
                       m.Cooperative = u"Yes (2-4 Player)";
                       m.Deathmatch = u"No";
                       m.NewSounds = u"No";
                       m.NewGraphics = u"Yes";
                       m.BaseMap = u"New map from scratch";
                       m.EditorsUsed = u"QuArK 5";
                       m.KnownBugs = {u"A crane clips through the roof"};
                       m.BuildTime = u"Six weeks";
                       // The text under the heading runs over the blank line and ends at the next
                       // heading. That heading names no field, so it is moved to the notes
                       // together with the line under it, while the Play Information and
                       // Construction headings vanish.
                       m.Legal =
                           u"Authors MAY NOT use this level as a base to build additional "
                           u"levels.\r\n\r\nYou may hand this map around freely.";
                     },
                     {u"Difficulty Settings     : Yes", u"Demos Replaced          : None",
                      u"* Where to get this map *", u"The forum downloads page"},
                     {u"Difficulty Settings", u"Demos Replaced"}},
        TemplateCase{"SynonymsCaseAndPaddingAtAnyColumn",
                     R"(  TITLE:      Sunken Vault
  File name?: vault.bsp
  Author(s) : Rin Ota, Sam Ode
  E-mail    : rin@example.org
  Homepage  : http://example.org/rin
  Game      : Quake2
  Mod       : Capture the Flag
  Base      :
  Coop      : no
  Bots      : yes
  Max players : 8
  New Art   : yes
  New Sound(s): no
  Editors used: BSP 0.9
  Compile time: 4 minutes
  Compile machine: P2 300
  Other levels by me: Crypt
                    : Spire
  Notes     : Watch out for the water.
              It is deep.
)",
                     [](MapInfo& m) {
                       // Case, a question mark, "(s)" and the column of the colon make no
                       // difference to a label. The labels here stand two columns in, so
                       // indentation alone does not make a line a continuation.
                       m.Title = u"Sunken Vault";
                       m.Filename = u"vault.bsp";
                       m.Author = u"Rin Ota, Sam Ode";
                       m.AuthorEmail = u"rin@example.org";
                       m.AuthorUrl = u"http://example.org/rin";
                       m.IntendedGame = u"Quake2";
                       // The "Base" line after this one has no value. It leaves BaseMap empty and
                       // is not moved to the notes, since there is nothing in it to lose.
                       m.IntendedMod = u"Capture the Flag";
                       m.Cooperative = u"no";
                       m.Botmatch = u"yes";
                       m.MaxPlayers = u"8";
                       m.NewGraphics = u"yes";
                       m.NewSounds = u"no";
                       m.EditorsUsed = u"BSP 0.9";
                       m.CompileTime = u"4 minutes";
                       m.CompileMachine = u"P2 300";
                       // As with the credits in the row above, a bare colon continues the list.
                       m.OtherMaps = {u"Crypt", u"Spire"};
                       // The last line is indented deeper than its label, to the column of the
                       // value, and so belongs to the notes of the file and is not counted as
                       // moved.
                       m.Notes = u"Watch out for the water.\r\nIt is deep.";
                     },
                     {},
                     {}},
        // With the program's footer the file is an edited compile: its date line is the
        // compile's, and is dropped.
        TemplateCase{"StrayTextUnknownLabelsAndTheProgramsHeadings",
                     "Welcome to my first map!\n"
                     "Title\t\t: Tab Hall\n"
                     "Date : 06/15/1999\n"
                     "Deathmatch 2-16 players : Yes\n"
                     "Botmatch : Yes\n"
                     "Difficulty : Easy\n"
                     "           : Hard\n"
                     "* Other maps made by me *\n"
                     "    -- First Hall\n"
                     "    - Second Hall\n"
                     "* Notes from the author *\n"
                     "\n"
                     "Thanks for playing.\n"
                     "\n"
                     "See you.\n"
                     "================================================================\n"
                     "\n"
                     "Generated by 'Quillory' 1.10\n"
                     "https://quillory.example.org/\n",
                     [](MapInfo& m) {
                       m.Title = u"Tab Hall";
                       // The count is taken over with the word the label uses, here "players".
                       m.Deathmatch = u"Yes (2-16 players)";
                       m.Botmatch = u"Yes";
                       // Both "--" and "-" are list markers and are taken off the entries.
                       m.OtherMaps = {u"First Hall", u"Second Hall"};
                       // The blank line after the heading goes, the one between the two sentences
                       // stays, and the separator ends the notes, so the footer below is not read
                       // into them.
                       m.Notes = u"Thanks for playing.\r\n\r\nSee you.";
                     },
                     {u"Welcome to my first map!", u"Difficulty : Easy", u"           : Hard"},
                     {u"Difficulty"}},
        // The author's date has no field, so it is kept in the notes.
        TemplateCase{
            "IndentedContinuationsAndTheAuthorsDates",
            R"(Date                    : 13/02/2001
Release date            : 22nd September 2000
<Game> Intended for     : Half-Life
Description             : Two towers.
                          Note: the east one falls.

                          Bring a friend.
Known bugs              : Lift sticks
                          Door flickers
Additional Credits      : Everyone
Title                   : First
Title                   : Second
Copyright               : Mine, all mine.
)",
            [](MapInfo& m) {
              // The "<Game>" before the label is passed over.
              m.IntendedGame = u"Half-Life";
              // "Note:" looks like a label, but the line is indented under the value, so it stays
              // in the description. The empty line stays as well, because an indented line follows
              // it.
              m.Description = u"Two towers.\r\nNote: the east one falls.\r\n\r\nBring a friend.";
              // In a list field an indented line is an entry of its own, where in a text field it
              // would be another line of the same value.
              m.KnownBugs = {u"Lift sticks", u"Door flickers"};
              m.Credits = {u"Everyone"};
              // The first title wins. The second is moved to the notes and its label reported, so
              // that nothing is overwritten or lost. The two date lines are moved too, but their
              // labels are known and not reported.
              m.Title = u"First";
              m.Legal = u"Mine, all mine.";
            },
            {u"Date                    : 13/02/2001",
             u"Release date            : 22nd September 2000", u"Title                   : Second"},
            {u"Title"}},
        // Indented lines carry on a value whatever they hold; only the margin ends it.
        TemplateCase{"RuleLinesAndEmptyLinesInsideIndentedValues",
                     "Description : UPDATE HISTORY\n"
                     "              -------------------------\n"
                     "              1.1: the lift works\n"
                     "\n"
                     "              * 1.0 *\n"
                     "Additional Credits to : RESOURCES AND ASSETS\n"
                     "\t\t\t-------------------------\n"
                     "\t\t\tMakkon: textures\n"
                     "Notes : Read me.\n"
                     "\n"
                     "        Twice.\n"
                     "-------------------------\n"
                     "  Base : none\n",
                     [](MapInfo& m) {
                       // The dashed rule, the "1.1:" and the starred "1.0" would be a rule, a
                       // label and a heading at the margin. Indented, they are plain lines of the
                       // description.
                       m.Description =
                           u"UPDATE HISTORY\r\n-------------------------\r\n1.1: the lift "
                           u"works\r\n\r\n* 1.0 *";
                       // The same kind of dashed rule is dropped here, since it makes no sense as
                       // an entry of a list.
                       m.Credits = {u"RESOURCES AND ASSETS", u"Makkon: textures"};
                       m.Notes = u"Read me.\r\n\r\nTwice.";
                       // The rule at the margin has ended the notes, so this indented "Base" line
                       // is read as a label again.
                       m.BaseMap = u"none";
                     },
                     {},
                     {}},
        TemplateCase{"LabelsRealReadmesUse",
                     R"(Title                   : Foundry
Filenames               : foundry.wad, foundry.txt
Editor(s)               : DoomBuilder
Coop starts             : Yes
Construction Time       : Two weeks
Web Address             : http://example.net/kit
General Description     : Hot.
Thanks to               : Sam
Bugs                    : HOM in the yard
KNOWN Problems          : None more
Other Files By Author   : kitmap1.wad
Others Files By Author  : kitmap2.wad

* What is included *

New levels              : 1
Sounds                  : Yes
Music                   : Yes
Graphics                : No

* Play Information *

Sounds                  : No
Other Unreal Tournament levels by author : DM-Kit
)",
                     [](MapInfo& m) {
                       m.Title = u"Foundry";
                       // A plural label and a value that names two files; the value is taken
                       // whole, not split at the comma.
                       m.Filename = u"foundry.wad, foundry.txt";
                       m.EditorsUsed = u"DoomBuilder";
                       m.Cooperative = u"Yes";
                       m.BuildTime = u"Two weeks";
                       m.AuthorUrl = u"http://example.net/kit";
                       m.Description = u"Hot.";
                       m.Credits = {u"Sam"};
                       // Two different labels lead to one list, and the second adds to it. A text
                       // field, by contrast, keeps its first value.
                       m.KnownBugs = {u"HOM in the yard", u"None more"};
                       m.OtherMaps = {u"kitmap1.wad", u"kitmap2.wad", u"DM-Kit"};
                       // "Sounds" stands in the file twice. The first fills the field with "Yes";
                       // the later "No" is moved to the notes and reported with its label.
                       m.NewSounds = u"Yes";
                       m.NewGraphics = u"No";
                     },
                     {u"New levels              : 1", u"Music                   : Yes",
                      u"Sounds                  : No"},
                     {u"New levels", u"Music", u"Sounds"}},
        // The 1995 style with no colons, and decoration before a label.
        TemplateCase{"LabelsWithoutColonsOrDecorated",
                     "Title                   Attack\n"
                     "Author\t\t\tKit Marlowe\n"
                     "Description             A base on a moon,\n"
                     "                        and a long fall.\n"
                     "Single Player            Yes\n"
                     "Difficulty Settings      Yes\n"
                     "*Filename :attack.wad\n"
                     "- Build time: a week\n"
                     ">Base:      none\n",
                     [](MapInfo& m) {
                       // The label ends where a run of spaces or tabs begins. Several known labels
                       // are written so, which is what lets the reader accept lines without
                       // colons.
                       m.Title = u"Attack";
                       m.Author = u"Kit Marlowe";
                       // The continuation rule holds without colons as well: the indented line
                       // joins the description.
                       m.Description = u"A base on a moon,\r\nand a long fall.";
                       m.SinglePlayer = u"Yes";
                       // A star, a dash or a ">" right before a label with a colon is decoration
                       // and not a list marker or a quotation. The unknown "Difficulty Settings"
                       // line goes to the notes, and without a colon its label is not reported.
                       m.Filename = u"attack.wad";
                       m.BuildTime = u"a week";
                       m.BaseMap = u"none";
                     },
                     {u"Difficulty Settings      Yes"},
                     {}},
        // One such line is not enough to read a file as written without colons.
        TemplateCase{"OneLineWithoutAColonIsText",
                     "Welcome\n"
                     "Title                   Attack\n"
                     "Author : Kit\n",
                     [](MapInfo& m) {
                       // As the "Title" line is not accepted as a label, the file counts as having
                       // no title label, and its first line becomes the title.
                       m.Title = u"Welcome";
                       m.Author = u"Kit";
                     },
                     {u"Title                   Attack"},
                     {}},
        // Every heading style that names a field fills it with the lines under it, up to the
        // next heading or a blank line and text at the margin.
        TemplateCase{"HeadingsOfEveryStyleOpenTheirFields",
                     "Title : Heads\n"
                     "* Credits *\n"
                     "- Makkon for textures\n"
                     "  of every wall\n"
                     "* Rabbit, testing\n"
                     "\n"
                     "--- Known bugs ---\n"
                     "\n"
                     "1. The lift sticks\n"
                     "2) A door flickers\n"
                     "\n"
                     "=== Description ===\n"
                     "A keep on a hill.\n"
                     "  - It is windy.\n"
                     "\n"
                     "Stray words at the margin.\n"
                     "[Credits]\n"
                     "+ Sam\n"
                     "## Known bugs ##\n"
                     "\u2022 None more\n"
                     "### Author\n"
                     "Kit Marlowe\n"
                     "[Installation]\n"
                     "Unzip to maps.\n"
                     "Thanks to:\n"
                     "  - Lee\n"
                     "  Mo\n"
                     "Build time: a week\n"
                     "Known bugs:\n"
                     "None that I know of\n",
                     [](MapInfo& m) {
                       m.Title = u"Heads";
                       // A line indented deeper than its bullet is joined to the entry with a
                       // space, as "of every wall" is. The last entry starts at the same column as
                       // the bullet above it and so stands alone. The entries come from three
                       // places: two headings and the line "Thanks to:".
                       m.Credits = {u"Makkon for textures of every wall", u"Rabbit, testing",
                                    u"Sam", u"Lee", u"Mo"};
                       // The numbers "1." and "2)" and the round bullet are taken off like dashes.
                       // The last line of the file is not added: it stands at the margin, without
                       // a marker, under a bare "Known bugs:" label, and is moved to the notes.
                       m.KnownBugs = {u"The lift sticks", u"A door flickers", u"None more"};
                       // In a text field the dash stays, since it is part of the wording; only the
                       // indentation goes. The blank line followed by text at the margin then ends
                       // the description.
                       m.Description = u"A keep on a hill.\r\n- It is windy.";
                       m.Author = u"Kit Marlowe";
                       m.BuildTime = u"a week";
                     },
                     {u"Stray words at the margin.", u"[Installation]", u"Unzip to maps.",
                      u"None that I know of"},
                     {}},
        // With no "Title" label: the name on the first line, and the usual free-form lines.
        TemplateCase{
            "FreeFormReadme",
            "======================\n"
            "Rusted Halls\n"
            "======================\n"
            "by Rabbit\n"
            "\n"
            "A small base map for the jam. Takes ten minutes.\n"
            "\n"
            "made in: TrenchBroom\n"
            "textures by Makkon\n"
            "Thanks to everyone on the forum\n"
            "music........Lena\n"
            "Filename........rusted.bsp\n"
            "credit:\n"
            "- Sam for testing\n"
            "- Mo\n"
            "by the way, the secret is behind the lift\n"
            "made with love and far too much coffee, late at night\n"
            "Unknown Label: words\n",
            [](MapInfo& m) {
              // The rules above and below the name are skipped, so the first line with words gives
              // the title.
              m.Title = u"Rusted Halls";
              // A short "by" line names the author, but "by the way, ..." must not, so it is
              // expected among the moved lines.
              m.Author = u"Rabbit";
              // "made in:" names the editor, while the long line that starts with "made with" is a
              // sentence and is moved.
              m.EditorsUsed = u"TrenchBroom";
              m.Filename = u"rusted.bsp";
              // Lines of thanks and "textures by" are kept whole as credits. Dot leaders count as
              // a colon: after "music" they become "music: ", and after "Filename" they mark the
              // label.
              m.Credits = {u"textures by Makkon", u"Thanks to everyone on the forum",
                           u"music: Lena", u"Sam for testing", u"Mo"};
            },
            {u"A small base map for the jam. Takes ten minutes.",
             u"by the way, the secret is behind the lift",
             u"made with love and far too much coffee, late at night", u"Unknown Label: words"},
            {u"Unknown Label"}},
        // A "Title" label makes the file a template, whose stray lines stay in the notes.
        TemplateCase{"FreeFormLinesInATemplate",
                     "Welcome\n"
                     "Title : Kept\n"
                     "by Rabbit\n"
                     "textures by Makkon\n",
                     [](MapInfo& m) { m.Title = u"Kept"; },
                     {u"Welcome", u"by Rabbit", u"textures by Makkon"},
                     {}},
        // Plainly Markdown: the text is read, not the markup.
        TemplateCase{"MarkdownReadme",
                     "# Rusted Halls\n"
                     "\n"
                     "**A small base map for the jam.**<br>\n"
                     "Takes *ten* minutes.<br/>\n"
                     "\n"
                     "- **Author:** Rabbit\n"
                     "- **Made in:** [TrenchBroom](https://tb.example.org)\n"
                     "- **Filename:** `rusted_halls.bsp`\n"
                     "\n"
                     "## Credits\n"
                     "* Textures by _Makkon_\n"
                     "* [Sam](https://sam.example.net) for testing, 2 * 3 times\n"
                     "\n"
                     "## Installation\n"
                     "> Unzip to <https://example.org/maps>.\n"
                     "\n"
                     "## Known bugs\n"
                     "1. The lift __sticks__\n",
                     [](MapInfo& m) {
                       // The top heading serves as the title, because no line is labelled "Title".
                       m.Title = u"Rusted Halls";
                       m.Author = u"Rabbit";
                       // A link keeps both its parts, the words first and the address after them
                       // in parentheses, so the address is not lost with the markup.
                       m.EditorsUsed = u"TrenchBroom (https://tb.example.org)";
                       m.Filename = u"rusted_halls.bsp";
                       // Stars at the start are bullets and underscores around a word are
                       // emphasis, but the star in "2 * 3" has spaces on both sides and remains.
                       m.Credits = {u"Textures by Makkon",
                                    u"Sam (https://sam.example.net) for testing, 2 * 3 times"};
                       m.KnownBugs = {u"The lift sticks"};
                     },
                     {u"A small base map for the jam.", u"Takes ten minutes.", u"Installation",
                      u"Unzip to https://example.org/maps."},
                     {}},
        TemplateCase{"ListHeadedByALabelledLine",
                     "Author : Lee\n"
                     "Other levels by Lee:\n"
                     "  Quarry\n"
                     "  -- Kiln\n"
                     "\n"
                     "Build time : a month\n",
                     [](MapInfo& m) {
                       m.Author = u"Lee";
                       // "Other levels by" may be followed by a name as well as by "me" or
                       // "author". The entries are indented, and the dashes before one of them are
                       // optional.
                       m.OtherMaps = {u"Quarry", u"Kiln"};
                       m.BuildTime = u"a month";
                     },
                     {},
                     {}},
        // The count follows only an answer that says the mode is played.
        TemplateCase{"PlayerCountsInThePlayModeLabels",
                     "Co-op (2-4 players) : yes, with bots\n"
                     "Deathmatch  2-16    :\n"
                     "Single Player       : Yes\n",
                     [](MapInfo& m) {
                       // The label has its count in parentheses already, and the result has one
                       // pair, not two. "yes, with bots" still counts as a yes, though more words
                       // follow.
                       m.Cooperative = u"yes, with bots (2-4 players)";
                       // The Deathmatch line has a count but no answer. Filling the field would
                       // invent an answer and dropping the line would lose the count, so the whole
                       // line is moved to the notes.
                       m.SinglePlayer = u"Yes";
                     },
                     {u"Deathmatch  2-16    :"},
                     {}},
        TemplateCase{"PlayerCountsAfterOtherAnswers",
                     "Cooperative 2-4 Player : No\n"
                     "Deathmatch 2-16 players : Yessir\n",
                     [](MapInfo& m) {
                       m.Cooperative = u"No";
                       // "Yessir" begins with "Yes" but is another word, so no count is added. The
                       // check must look at the whole word, not at the first three letters.
                       m.Deathmatch = u"Yessir";
                     },
                     {},
                     {}},
        TemplateCase{"ManyUnknownLabelsReportTheFirstFew",
                     "A: 1\nB: 2\nC: 3\nD: 4\nE: 5\nF: 6\nplain words\n",
                     [](MapInfo&) {},
                     {u"A: 1", u"B: 2", u"C: 3", u"D: 4", u"E: 5", u"F: 6", u"plain words"},
                     {u"A", u"B", u"C", u"D", u"E"}}),
    [](const testing::TestParamInfo<TemplateCase>& row) { return std::string(row.param.name); });

TEST(ReadMapText, ProgramFileBytesThatPassForUtf8ReadAsTheCodePage) {
  MapInfo form;
  form.Title = u"\u00c3\u00a9";  // the bytes C3 A9, which UTF-8 would read as one character
  // The compile writes C3 and A9 as two code-page characters. In a hand-written file these bytes
  // would read as UTF-8; here the program's layout decides for the code page.
  const ReadResult read = ReadMapText(Compiled(form));
  EXPECT_EQ(read.report.encoding, TextEncoding::Windows1252);
  EXPECT_EQ(read.info.Title, form.Title);
}

// A program file that an editor saved again as UTF-8: a byte the code page leaves undefined, which
// a compile never writes, shows the bytes are not the program's own, wherever the byte stands.
TEST(ReadMapText, ProgramFileSavedAsUtf8WithABytePastTheCodePageReadsAsUtf8) {
  // A character whose UTF-8 form holds each of the five bytes.
  const std::pair<char16_t, unsigned char> characters[] = {
      {0x0141, 0x81}, {0x034D, 0x8D}, {0x010F, 0x8F}, {0x0410, 0x90}, {0x011D, 0x9D}};
  // Five characters at 80 places make 400 files. Shifting the byte by one each time puts it at
  // each offset of a block of up to 64 bytes, so a check that works in blocks cannot miss one
  // place unnoticed.
  for (const auto& [character, byte] : characters)
    for (std::size_t at = 0; at < 80; ++at) {
      MapInfo form;
      // The code page lacks the last character, so the compile writes '?' for it. That mark is
      // what the replacement below looks for.
      form.Title = Text(at, u'a') + character;
      form.Credits = {u"Caf\u00e9"};
      std::string bytes = Compiled(form);
      // Encodes by hand the two-byte form, which holds for characters from U+0080 to U+07FF. For
      // U+0141 the upper bits are 5, giving C5, and the lower six bits are 1, giving 81.
      const std::string utf8Title = std::string(at, 'a') +
                                    static_cast<char>(0xC0 | (character >> 6)) +
                                    static_cast<char>(0x80 | (character & 0x3F));
      // Guards the table above: a character paired with the wrong byte would make the test prove
      // nothing.
      ASSERT_EQ(static_cast<unsigned char>(utf8Title.back()), byte);
      // Replaces at + 1 bytes with at + 2. With at equal to 0 the search is for a bare "?", so the
      // title's has to be the first one in the file.
      bytes.replace(bytes.find(std::string(at, 'a') + "?"), at + 1, utf8Title);
      // An editor that saves as UTF-8 converts the whole file, so the accent in the credits is
      // converted too. Left as a single E9 it would not be valid UTF-8.
      bytes.replace(bytes.find("Caf\xE9"), 4, "Caf\xC3\xA9");
      const ReadResult read = ReadMapText(bytes);
      // ASSERT ends the test at the first failure, which keeps one fault from printing hundreds of
      // messages.
      ASSERT_TRUE(read.report.programLayout) << at;
      ASSERT_EQ(read.report.encoding, TextEncoding::Utf8) << "byte " << int{byte} << " at " << at;
      ASSERT_EQ(read.info.Title, form.Title);
      ASSERT_EQ(read.info.Credits, form.Credits);
    }
}

// The program's own file reads back every character of 0x80 to 0x9F at the end of a value, where
// the decoding takes its last few bytes apart from the rest.
TEST(ReadMapText, ProgramFileKeepsEveryCodePageCharacterAtTheEndOfAValue) {
  // In the code page these are the bytes 80, 82, 85, 99 and 9F, whose characters differ from the
  // control characters of the same value.
  for (const char16_t character : {u'\u20ac', u'\u201a', u'\u2026', u'\u2122', u'\u0178'})
    for (std::size_t length = 1; length <= 40; ++length) {
      MapInfo form;
      // For length 1 the value is the special character alone; for 40 it is 39 letters and the
      // character. So it is the last byte of a value of each size between.
      form.Title = Text(length - 1, u'a') + character;
      // The same value goes into two list entries, so it is also read from other places in the
      // file and not just from the title line.
      form.Credits = {form.Title, form.Title};
      const ReadResult read = ReadMapText(Compiled(form));
      ASSERT_EQ(read.report.encoding, TextEncoding::Windows1252);
      ASSERT_EQ(read.info.Title, form.Title) << length;
      ASSERT_EQ(read.info.Credits, form.Credits) << length;
    }
}

TEST(ReadMapText, DecodesUtf8AndTheCodePage) {
  struct Case {
    // A hex escape takes in all hex digits that follow it, so the character after one must not be
    // 0 to 9 or a to f in either case. The strings below have a space, a T or a t there.
    std::string bytes;
    Text title;
    TextEncoding encoding;
  };
  // The encoding is chosen for the whole file. One E9 before a space is not UTF-8, so that file
  // reads as the code page, where 80 is the euro sign and 96 a dash. Plain ASCII fits both and is
  // reported as Windows1252, but as Utf8 once a byte-order mark stands before it.
  const std::vector<Case> cases = {
      {"Title: Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8F\xB0", u"Caf\u00e9 \u20ac \U0001F3F0",
       TextEncoding::Utf8},
      {"Title: Caf\xE9 \x80 \x96", u"Caf\u00e9 \u20ac \u2013", TextEncoding::Windows1252},
      // Undefined in the code page: the control characters of the same value.
      {"Title: \x81\x8D\x8F\x90\x9D", u"\u0081\u008d\u008f\u0090\u009d", TextEncoding::Windows1252},
      // Overlong, surrogate and truncated forms are not UTF-8.
      {"Title: \xC0\xAF \xED\xA0\x80 \xE2\x82", u"\u00c0\u00af \u00ed\u00a0\u20ac \u00e2\u201a",
       TextEncoding::Windows1252},
      {"\xEF\xBB\xBFTitle: plain", u"plain", TextEncoding::Utf8},
      // After a byte-order mark, a stray byte keeps its code-page meaning.
      {"\xEF\xBB\xBFTitle: \xE9t\xC3\xA9", u"\u00e9t\u00e9", TextEncoding::Utf8},
      {"Title: plain ASCII", u"plain ASCII", TextEncoding::Windows1252},
  };
  for (const Case& c : cases) {
    const ReadResult read = ReadMapText(c.bytes);
    EXPECT_EQ(read.info.Title, c.title) << c.bytes;
    EXPECT_EQ(read.report.encoding, c.encoding) << c.bytes;
  }
}

TEST(ReadMapText, ProgramFileWithAByteOrderMarkOrOtherLineEndsReadsFieldForField) {
  MapInfo form;
  FillEveryField(form);
  form.Title = u"Caf\u00e9";
  const std::string bytes = Compiled(form);
  std::string marked = "\xEF\xBB\xBF" + bytes;
  // Only the title is converted. The search finds the first match, so the title has to be the
  // first place where the word occurs.
  marked.replace(marked.find("Caf\xE9"), 4, "Caf\xC3\xA9");
  const ReadResult read = ReadMapText(marked);
  EXPECT_TRUE(read.report.programLayout);
  EXPECT_EQ(read.report.encoding, TextEncoding::Utf8);
  // Compared without AsWritten, so FilledForm must not hold a value that a compile trims or drops.
  EXPECT_EQ(read.info, form);

  for (const char* lineEnd : {"\n", "\r"}) {
    std::string other;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      // Looks for the pair, so a CR or LF alone is copied unchanged. At the last byte compare
      // takes the one character left and finds no match, so nothing is read past the end.
      // WithLineEnds would not do here, as it leaves the CR in place.
      if (bytes.compare(i, 2, "\r\n") == 0) {
        other += lineEnd;
        ++i;
      } else {
        other += bytes[i];
      }
    }
    const ReadResult converted = ReadMapText(other);
    EXPECT_TRUE(converted.report.programLayout);
    EXPECT_EQ(converted.info, form);
  }
}

// Two lines put into a compiled file break the layout. The file is then read by the rules for
// hand-written text, and must still give the form it was compiled from, plus the two lines.
TEST(ReadMapText, EditedProgramFileIsReadAsATemplateLosingNothing) {
  MapInfo form;
  FillEveryField(form);
  std::string bytes = Compiled(form);
  // Lines after a value would read as more lines of it; after a heading they cannot.
  const std::size_t afterHeading = bytes.find("* Play Information *\r\n") + 22;
  // The 22 added to the position is the length of the heading, 20 characters, and its CR LF. It
  // must change if the heading does.
  bytes.insert(afterHeading, "I added this line.\r\nDifficulty             : hard\r\n");
  const ReadResult read = ReadMapText(bytes);
  EXPECT_FALSE(read.report.programLayout);
  MapInfo expected = form;
  // Starts with a line break, so this needs FilledForm to have notes of its own.
  expected.Notes += u"\r\nI added this line.\r\nDifficulty             : hard";
  EXPECT_EQ(read.info, expected);
  EXPECT_EQ(read.report.unknownLabels, std::vector<Text>{u"Difficulty"});
}

// Counted as an editor counts them, whatever ends the lines, empty lines included.
TEST(ReadMapText, ReportsTheLineNumberOfEachMovedLine) {
  const std::string text = "Title : Lines\r\n\r\nstray one\nDifficulty : hard\r\rstray two\n\n";
  const ReadResult read = ReadMapText(text);
  EXPECT_EQ(read.report.linesMovedToNotes,
            (std::vector<Text>{u"stray one", u"Difficulty : hard", u"stray two"}));
  EXPECT_EQ(read.report.movedLineNumbers, (std::vector<std::size_t>{3, 4, 6}));
}

// A line of many thousand characters, too long to be read the way other lines are, reads as a
// short one does: its value whole, and the lines around it in their places, in either encoding.
TEST(ReadMapText, AVeryLongLineReadsAsAShortOne) {
  // A lone E9 makes the file read as the code page, and C3 A9 as UTF-8, so both ways of decoding
  // meet the long lines.
  for (const std::string_view accent : {"\xE9", "\xC3\xA9"})
    for (const std::size_t length : {std::size_t{100}, std::size_t{70000}}) {
      SCOPED_TRACE(testing::Message() << length << " characters, " << accent.size() << " byte(s)");
      const std::string value(length, 'x');
      // The long value stands once behind a label and once as a stray line. The lines are the
      // title, the description, the stray word, an empty one, the long stray line and the author,
      // so 3 and 5 are moved.
      const std::string text = "Title : Long\r\nDescription : " + value + "\r\nstray caf" +
                               std::string(accent) + "\r\n\r\n" + value + "\r\nAuthor : Kit\r\n";
      const ReadResult read = ReadMapText(text);
      EXPECT_EQ(read.info.Title, u"Long");
      EXPECT_EQ(read.info.Description, Text(value.begin(), value.end()));
      EXPECT_EQ(read.info.Author, u"Kit");
      EXPECT_EQ(read.info.Notes, u"stray caf\u00E9\r\n" + Text(value.begin(), value.end()));
      EXPECT_EQ(read.report.movedLineNumbers, (std::vector<std::size_t>{3, 5}));
    }
}

// Every moved line comes back from the notes with its number, however many there are and however
// far apart: runs of lines, gaps past what a byte holds, after notes of the file's own, and in a
// file whose lone LF line ends leave the lines no room in the text they came from.
TEST(ReadMapText, GivesBackEveryMovedLineFromTheNotes) {
  // WithLineEnds turns the text into either kind, and the line numbers expected are the same for
  // both.
  for (const std::string_view lineEnd : {"\r\n", "\n"}) {
    std::string text = "Title : Lines\n* Notes *\nMine.\n\n[Extra]\n";
    // An unknown heading ends the notes and is moved itself.
    std::vector<std::pair<std::size_t, Text>> expected{{5, u"[Extra]"}};
    std::size_t line = 5;
    for (std::size_t k = 0; k < 300; ++k) {
      // Runs of three, then a gap of one empty line, every tenth a gap of two hundred.
      const std::size_t gap = k % 10 == 9 ? 200 : k % 3 == 2 ? 1 : 0;
      text.append(gap, '\n');
      line += gap + 1;
      const std::string moved = "stray " + std::to_string(k);
      text += moved + "\n";
      expected.emplace_back(line, Text(moved.begin(), moved.end()));
    }
    const ReadResult read = ReadMapText(WithLineEnds(text, lineEnd));
    // The count covers all 301 moved lines, although the report keeps copies of just the first
    // few, as checked further down.
    EXPECT_EQ(read.report.movedLineCount, expected.size());
    std::vector<std::pair<std::size_t, Text>> given;
    // Walks the report together with the notes that the same reading gave. The text arrives as a
    // view and is copied into the list for the comparison.
    ForEachMovedLine(read.report, read.info.Notes, [&](std::size_t number, std::u16string_view t) {
      given.emplace_back(number, Text(t));
    });
    EXPECT_EQ(given, expected);
    EXPECT_TRUE(read.info.Notes.starts_with(u"Mine.\r\n"));
    // An ASSERT, because the loop after it indexes both vectors up to this size.
    ASSERT_EQ(read.report.linesMovedToNotes.size(), ReadReport::kMostMovedLinesKept);
    for (std::size_t k = 0; k < ReadReport::kMostMovedLinesKept; ++k) {
      EXPECT_EQ(read.report.movedLineNumbers[k], expected[k].first);
      EXPECT_EQ(read.report.linesMovedToNotes[k], expected[k].second);
    }
  }
}

// The moved lines come into the notes each decoded on its own, after the file's own notes and
// joined by CR LF, in either encoding and whatever ends them: one line or hundreds, of a byte, of
// a character past U+FFFF or of many blocks of bytes, and bytes that end one line and start the
// next that would pass for one UTF-8 character together.
TEST(ReadMapText, MovedLinesDecodeEachOnItsOwn) {
  // A set of stray lines given as raw bytes, with the text each must become. The two vectors run
  // in parallel, so they need the same length.
  struct Case {
    const char* name;
    // Bytes before the first label: a byte-order mark in the last row, empty in the others.
    std::string head;
    std::vector<std::string> lines;
    std::vector<Text> texts;
  };
  // In the last row C3 ends one line and A9 starts the next. Together they would be one accented
  // letter, but each must come out as its own code-page character. F0 9F at the end is a cut
  // sequence and is also read byte by byte.
  const std::vector<Case> cases = {
      {"code page",
       "",
       {"\xE9", "x", "\x80", std::string(150, 'y') + "\xE9"},
       {u"\u00E9", u"x", u"\u20AC", Text(150, u'y') + u"\u00E9"}},
      {"UTF-8",
       "",
       {"\xC3\xA9", "x", "x", "x", "\xF0\x9F\x8F\xB0"},
       {u"\u00E9", u"x", u"x", u"x", u"\U0001F3F0"}},
      {"UTF-8 with stray bytes",
       "\xEF\xBB\xBF",
       {"\xC3", "\xA9", "\xF0\x9F\x8F\xB0", "x", "\xF0\x9F"},
       {u"\u00C3", u"\u00A9", u"\U0001F3F0", u"x", u"\u00F0\u0178"}},
  };
  for (const Case& c : cases)
    for (const std::string_view lineEnd : {"\r\n", "\n"})
      for (const std::size_t repeats : {std::size_t{1}, std::size_t{300}}) {
        SCOPED_TRACE(testing::Message() << c.name << ", " << lineEnd.size() << "-byte line ends, "
                                        << repeats << " times");
        // The stray lines that follow stand at the margin and so do not carry on this value. They
        // reach the notes by being moved, which the check of movedLineCount confirms.
        std::string bytes = c.head + "Title : Short" + std::string(lineEnd) + "Notes : Mine.";
        Text notes = u"Mine.";
        for (std::size_t k = 0; k < repeats; ++k)
          for (std::size_t i = 0; i < c.lines.size(); ++i) {
            bytes += std::string(lineEnd) + c.lines[i];
            notes += u"\r\n" + c.texts[i];
          }
        const ReadResult read = ReadMapText(bytes);
        EXPECT_EQ(read.info.Title, u"Short");
        EXPECT_EQ(read.info.Notes, notes);
        EXPECT_EQ(read.report.movedLineCount, repeats * c.lines.size());
        // The variant that takes over the buffer must give the same notes. It has to come last in
        // the loop body, because the bytes are moved into it.
        EXPECT_EQ(ReadOwnedMapText(std::move(bytes)).info.Notes, notes);
      }
}

// A .md file is read as Markdown even when little in it shows so; other text only when it plainly
// is.
TEST(ReadMapText, MarkdownWhenToldOrWhenPlain) {
  // In Markdown the outer underscores are emphasis and go, while the one inside the word is part
  // of it and stays.
  const std::string text = "Title: _Castle_Keep_\n";
  EXPECT_EQ(ReadMapText(text, true).info.Title, u"Castle_Keep");
  EXPECT_EQ(ReadMapText(text).info.Title, u"_Castle_Keep_");
  // The heading and the link added here show plainly that the text is Markdown, so the title line
  // above them now loses its underscores without the flag.
  const ReadResult plain = ReadMapText(text + "## Notes\nSee [the forum](https://example.org).\n");
  EXPECT_EQ(plain.info.Title, u"Castle_Keep");
  EXPECT_EQ(plain.info.Notes, u"See the forum (https://example.org).");
}

TEST(ReadMapText, AnyBytesGiveAForm) {
  const ReadResult empty = ReadMapText("");
  // An empty file gives the defaults of a new form except for the legal text, which is cleared as
  // in the template test.
  MapInfo nothing;
  nothing.Legal.clear();
  EXPECT_EQ(empty.info, nothing);
  EXPECT_FALSE(empty.report.hasNul);

  // The length is given because the literal holds a NUL, where the string would otherwise end. It
  // counts the 17 characters up to and including the last line break.
  const ReadResult withNul = ReadMapText(std::string("Title: a\0b\nstray\n", 17));
  EXPECT_TRUE(withNul.report.hasNul);
  // The NUL stays in the value, so the expected text needs its length of 3 as well.
  EXPECT_EQ(withNul.info.Title, Text(u"a\0b", 3));
  EXPECT_EQ(withNul.report.linesMovedToNotes, std::vector<Text>{u"stray"});

  // A program file cut short is read as a template, losing no line.
  MapInfo form;
  FillEveryField(form);
  std::string cut = Compiled(form);
  // Half the file has no footer, so it cannot pass as the program's layout. The checks below need
  // the title and the credits to lie within the first half.
  cut.resize(cut.size() / 2);
  const ReadResult partial = ReadMapText(cut);
  EXPECT_FALSE(partial.report.programLayout);
  EXPECT_EQ(partial.info.Title, form.Title);
  EXPECT_EQ(partial.info.Credits, form.Credits);
}

// A file of the program's layout in UTF-8 reads back as UTF-8, field for field, and compiles to
// the same bytes again; there every character is kept, those the code page lacks included.
TEST_P(ReadMapTextRoundTrip, Utf8FileReadsBackTheSameForm) {
  MapInfo form;
  GetParam().fill(form);
  // The same rows as in the code-page test, compiled by the other function. The encoding expected
  // below is Utf8 for each, even for a form whose values are plain ASCII.
  const std::string bytes = CompileUtf8MapText(form, kDate, ProgramVersion, kHomePage).bytes;
  const ReadResult read = ReadMapText(bytes);
  EXPECT_TRUE(read.report.programLayout);
  EXPECT_EQ(read.report.encoding, TextEncoding::Utf8);
  EXPECT_TRUE(read.report.linesMovedToNotes.empty());
  EXPECT_EQ(std::string(CompileUtf8MapText(read.info, kDate, ProgramVersion, kHomePage).bytes),
            bytes);
  if (GetParam().uniqueInUtf8) {
    // AsWritten describes the trimming done by the compile, and the outer call what the encoding
    // does to characters. Rows where the code page loses characters but UTF-8 does not are
    // compared here alone.
    EXPECT_EQ(read.info, WithoutLoneSurrogates(AsWritten(form)));
  }
}

TEST(ReadMapText, Utf8FileKeepsWhatTheCodePageCannotHold) {
  MapInfo form;
  FillEveryField(form);
  // Letters outside the code page and, at the end, a character past U+FFFF that takes two UTF-16
  // units and four bytes in UTF-8.
  form.Title = u"\u0141\u00f3d\u017a Nights \U0001F319";
  form.Author = u"\u0414\u043c\u0438\u0442\u0440\u0438\u0439";
  form.Credits = {u"\u65e5\u672c", u"\u2192 x"};
  const ReadResult read =
      ReadMapText(std::string(CompileUtf8MapText(form, kDate, ProgramVersion, kHomePage).bytes));
  // Equal without any helper: none of these values has outer spaces or a lone surrogate, so
  // nothing may change on the way.
  EXPECT_EQ(read.info, form);
}

}  // namespace
}  // namespace quillory
