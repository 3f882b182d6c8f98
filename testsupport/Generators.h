#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "MapInfo.h"

// Forms of any size for tests and benchmarks, built from plain, readable text.
namespace quillory::testsupport {

inline Text Number(std::size_t n) {
  const std::string digits = std::to_string(n);
  return Text(digits.begin(), digits.end());
}

// Ordinary prose of exactly `size` characters: a sentence of 67 characters, then `lineBreak`,
// again and again, the last line cut short.
inline Text Prose(std::size_t size, std::u16string_view lineBreak = u"\r\n") {
  constexpr std::u16string_view kSentence =
      u"The keep stands on a rock above the lake, two towers guard the gate";
  Text text;
  text.reserve(size + kSentence.size() + lineBreak.size());
  while (text.size() < size) {
    text.append(kSentence);
    text.append(lineBreak);
  }
  text.resize(size);
  return text;
}

// "<what> number 0", "<what> number 1", ...
inline EntryList NumberedEntries(std::u16string_view what, std::size_t count) {
  EntryList entries;
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) entries.push_back(Text(what) + u" number " + Number(i));
  return entries;
}

// Entries of varying widths, spaces around them: "  Entry 0  ", "  Entry 1 x ", ... with up to 36
// x's, then again from none.
inline EntryList EntriesOfVaryingWidth(std::size_t count) {
  EntryList entries;
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    entries.push_back(u"  Entry " + Number(i) + u' ' + Text(i % 37, u'x') + u' ');
  return entries;
}

// A fresh form with a description of `size` characters.
inline MapInfo WithDescription(std::size_t size) {
  MapInfo info;
  info.Description = Prose(size);
  return info;
}

// A fresh form whose `list` holds `count` numbered entries.
inline MapInfo WithEntries(EntryList MapInfo::*list, std::u16string_view what, std::size_t count) {
  MapInfo info;
  info.*list = NumberedEntries(what, count);
  return info;
}

}  // namespace quillory::testsupport
