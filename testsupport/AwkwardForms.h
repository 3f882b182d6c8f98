#pragma once

#include <vector>

#include "FilledForm.h"
#include "MapInfo.h"

namespace quillory::testsupport {

struct NamedForm {
  const char* name;
  MapInfo form;
};

// Forms whose files are easy to get wrong: values of only spaces or only line breaks, line breaks
// lone and in pairs inside every kind of field, empty and multi-line list entries, the optional
// blocks left out, and characters the code page holds and cannot hold, surrogate pairs among them.
inline std::vector<NamedForm> AwkwardForms() {
  const auto everyText = [](Text value) {
    MapInfo m;
    for (const Field& field : kFields)
      if (field.text) m.*field.text = value;
    return m;
  };
  const auto everyList = [](EntryList entries) {
    MapInfo m;
    m.Credits = m.KnownBugs = m.OtherMaps = entries;
    return m;
  };
  MapInfo noBlocks;
  noBlocks.Legal = u"   ";
  noBlocks.Notes = u"  ";
  MapInfo description;
  description.Description = u"a\r\n\r\n\r\n";
  MapInfo outside = FilledForm();
  outside.Title = u"\u65e5\u672c \U0001F600 ?";
  outside.Description = u"Caf\u00e9\r\n\u2192 here \u2192 and\r\n lone";
  // A lone surrogate, as a paste can bring.
  outside.Description.insert(outside.Description.size() - 5, 1, char16_t{0xD800});
  outside.Credits = {u"\u0416", u"ok"};
  outside.Legal = u"  \u0416\r\nlast";
  return {
      {"FreshForm", MapInfo()},
      {"EveryFieldFilled", FilledForm()},
      {"SpacesAroundValues", everyText(u"  Castle  ")},
      {"OnlySpaces", everyText(u"   ")},
      {"EmptyValues", everyText(u"")},
      {"LoneCrAndLfInsideValues", everyText(u"a\rb\nc\r")},
      {"LineBreaksInsideValues", everyText(u"first\r\nsecond")},
      {"OnlyALineBreak", everyText(u"\r\n")},
      {"SpacesAndLineBreaks", everyText(u" \r\n a \r\n ")},
      {"DescriptionEndingInEmptyPieces", description},
      {"NoOptionalBlocks", noBlocks},
      {"EntriesHoldingLineBreaks", everyList({u"a\r\nb", u"\r\n", u"", u"x\r\n    -- y"})},
      {"CodePageCharacters", everyText(u"Caf\u00e9 \u2013 \u201cquoted\u201d \u20ac \u0178")},
      {"CharactersOutsideTheCodePage", outside},
  };
}

}  // namespace quillory::testsupport
