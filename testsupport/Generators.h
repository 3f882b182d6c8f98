#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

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

// The entry of `parts` joined, made at its exact size in one allocation, as the reader makes an
// entry from its line: built up by concatenation instead, each entry would keep spare capacity
// and lie between the freed pieces it was made from, and a list would take half as much memory
// again as any list the program reads or compiles.
inline Text Joined(std::initializer_list<std::u16string_view> parts) {
  std::size_t size = 0;
  for (const std::u16string_view part : parts) size += part.size();
  Text text;
  text.reserve(size);
  for (const std::u16string_view part : parts) text.append(part);
  return text;
}

// "<what> number 0", "<what> number 1", ...
inline EntryList NumberedEntries(std::u16string_view what, std::size_t count) {
  EntryList entries;
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) entries.push_back(Joined({what, u" number ", Number(i)}));
  return entries;
}

// Entries of varying widths, spaces around them: "  Entry 0  ", "  Entry 1 x ", ... with up to 36
// x's, then again from none.
inline EntryList EntriesOfVaryingWidth(std::size_t count) {
  EntryList entries;
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    entries.push_back(Joined({u"  Entry ", Number(i), u" ", Text(i % 37, u'x'), u" "}));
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

// The forms the compile and read benchmarks measure: a description of 1 KiB to 16 MiB, and each
// list at 32,767 and 100,000 entries. `list` is the list a list form fills, null for a description.
struct BenchmarkForm {
  std::string name;
  MapInfo info;
  EntryList MapInfo::*list = nullptr;
};

inline std::vector<BenchmarkForm> BenchmarkForms() {
  std::vector<BenchmarkForm> forms;
  for (auto [name, size] : {std::pair{"Description/1KiB", std::size_t{1} << 10},
                            {"Description/64KiB", std::size_t{64} << 10},
                            {"Description/1MiB", std::size_t{1} << 20},
                            {"Description/16MiB", std::size_t{16} << 20}})
    forms.push_back({name, WithDescription(size), nullptr});
  for (const std::size_t count : {std::size_t{32767}, std::size_t{100000}}) {
    const std::string n = std::to_string(count);
    for (auto [name, list, what] : {std::tuple{"Credits/", &MapInfo::Credits, u"Credit"},
                                    {"KnownBugs/", &MapInfo::KnownBugs, u"Known bug"},
                                    {"OtherMaps/", &MapInfo::OtherMaps, u"Other map"}})
      forms.push_back({name + n, WithEntries(list, what, count), list});
  }
  return forms;
}

}  // namespace quillory::testsupport
