#include "AnsiCodePage.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "Simd.h"

namespace quillory {
namespace {

struct EncodingCase {
  const char* name;
  std::u16string text;
  std::string bytes;
  std::vector<char32_t> replaced;
};

void PrintTo(const EncodingCase& row, std::ostream* os) { *os << row.name; }

class Encoding : public testing::TestWithParam<EncodingCase> {};

// One byte per character, whatever it is, so nothing after an odd character shifts.
TEST_P(Encoding, GivesOneBytePerCharacterAndListsTheReplaced) {
  const AnsiText ansi = ToAnsiCodePage(GetParam().text);
  EXPECT_EQ(ansi.bytes, GetParam().bytes);
  EXPECT_EQ(ansi.replaced, GetParam().replaced);
}

const std::u16string kLongAscii(40, u'a');

INSTANTIATE_TEST_SUITE_P(
    ToAnsiCodePage, Encoding,
    testing::Values(
        EncodingCase{"Empty", u"", "", {}},
        EncodingCase{"Ascii", u"Castle 1\r\n~ \t!", "Castle 1\r\n~ \t!", {}},
        EncodingCase{"Latin1", u"Caf\u00e9 \u00a0\u00ff\u00c6.", "Caf\xe9 \xa0\xff\xc6.", {}},
        EncodingCase{"WindowsExtras",
                     u"\u20ac\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152"
                     u"\u017d\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a"
                     u"\u0153\u017e\u0178.",
                     "\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8e\x91\x92\x93\x94\x95\x96"
                     "\x97\x98\x99\x9a\x9b\x9c\x9e\x9f.",
                     {}},
        // C1 controls never stand for themselves, not even where the code page has a gap.
        EncodingCase{"ControlsAndGapsOf0x80To0x9F",
                     u"a\u0080b\u0081c\u008d\u008f\u0090\u009d\u009fd",
                     "a?b?c?????d",
                     {0x80, 0x81, 0x8d, 0x8f, 0x90, 0x9d, 0x9f}},
        EncodingCase{"CjkOncePerCharacter", u"\u5730\u56fe\u5730.", "???.", {0x5730, 0x56fe}},
        EncodingCase{"SurrogatePairIsOneCharacter", u"a\U0001F600b\U0001F600", "a?b?", {0x1F600}},
        EncodingCase{"LoneHighSurrogate", std::u16string{u'a', 0xD83D, u'b'}, "a?b", {0xD83D}},
        EncodingCase{"LoneLowSurrogate", std::u16string{u'a', 0xDE00, u'b'}, "a?b", {0xDE00}},
        EncodingCase{"HighSurrogateAtTheEnd", std::u16string{u'a', 0xD83D}, "a?", {0xD83D}},
        EncodingCase{"HighBeforeAPair",
                     std::u16string{0xD83D, 0xD83D, 0xDE00, u'z'},
                     "??z",
                     {0xD83D, 0x1F600}},
        EncodingCase{"Nul", std::u16string(u"a\0b", 3), "a?b", {0}},
        // A NUL or a non-ASCII character inside a long ASCII run must not slip through the
        // block-wise copy of ASCII runs.
        EncodingCase{"NulInsideALongRun",
                     kLongAscii + u'\0' + kLongAscii,
                     std::string(40, 'a') + '?' + std::string(40, 'a'),
                     {0}},
        EncodingCase{"ExtraInsideALongRun",
                     kLongAscii + u"\u20ac" + kLongAscii + u"\u5730",
                     std::string(40, 'a') + '\x80' + std::string(40, 'a') + '?',
                     {0x5730}},
        // Long text is converted in chunks of 1024 code units; a pair across the seam stays one.
        EncodingCase{"PairAcrossChunks",
                     std::u16string(1023, u'a') + u"\U0001F600b",
                     std::string(1023, 'a') + "?b",
                     {0x1F600}}),
    [](const testing::TestParamInfo<EncodingCase>& row) { return row.param.name; });

// Many different characters the code page lacks, each several times and interleaved: each is listed
// once, in order of first appearance, however many there are.
TEST(ToAnsiCodePage, ListsEveryReplacedCharacterOnce) {
  std::u16string text;
  std::vector<char32_t> firstSeen;
  for (char16_t c = 0x4e00; c < 0x4e00 + 40; ++c) {
    text += c;
    text += static_cast<char16_t>(0x4e00 + (c - 0x4e00) / 2);
    if (firstSeen.size() <= static_cast<std::size_t>(c - 0x4e00)) firstSeen.push_back(c);
  }
  text += text;
  const AnsiText ansi = ToAnsiCodePage(text);
  EXPECT_EQ(ansi.bytes, std::string(text.size(), '?'));
  EXPECT_EQ(ansi.replaced, firstSeen);
}

// What each byte of 0x80 to 0x9F stands for; the five the code page leaves undefined stand for the
// control characters of the same value.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Values are decoded a block at a time with a shorter tail: every byte that is not ASCII, at every
// position of every length up to three blocks, comes out as its own character.
TEST(FromAnsiCodePage, EveryByteBeyondAsciiAtEveryPositionOfEveryLength) {
  for (std::size_t length = 1; length <= 48; ++length)
    for (std::size_t at = 0; at < length; ++at)
      for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
        std::string bytes(length, 'a');
        bytes[at] = static_cast<char>(byte);
        std::u16string expected(length, u'a');
        expected[at] = byte < 0xA0 ? kHighControls[byte - 0x80] : static_cast<char16_t>(byte);
        std::u16string text = u"x";
        AppendFromAnsiCodePage(text, bytes);
        ASSERT_EQ(text, u"x" + expected) << "byte " << byte << " at " << at << " of " << length;
        ASSERT_EQ(FromAnsiByte(static_cast<unsigned char>(byte)), expected[at]);
      }
}

// The reader's search for a few characters, in its vector form or its plain twin (whichever this
// build has): a bit for exactly the units of the set, wherever they stand in the block, and none
// for units that share a byte with one of them or stand where a signed unit would turn negative.
TEST(Simd, AnyOfBits16MarksTheUnitsOfTheSetAndNoOthers) {
  const char16_t others[] = {u'a', u' ', u'\u0D0A', u'\u0A00', u'\u8000', u'\uFFFF', u'\u010D', 0};
  for (unsigned at = 0; at < 16; ++at)
    for (const char16_t other : others)
      for (const char16_t hit : {u'\r', u'\n'}) {
        std::u16string block(16, other);
        block[at] = hit;
        block[15 - at] = hit;
        EXPECT_EQ((simd::AnyOfBits16<u'\r', u'\n'>(block.data())), (1u << at) | (1u << (15 - at)))
            << "at " << at << " among " << static_cast<unsigned>(other);
        EXPECT_EQ(simd::AnyOfBits16<u':'>(block.data()), 0u);
      }
}

}  // namespace
}  // namespace quillory
