#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "MapInfo.h"
#include "MapTextLayout.h"

// A compiled map text file seen as lines, and where each line came from: what a preview draws and
// what a click on one of its lines leads to.
namespace quillory {

// Where each line starts in `bytes`; a line ends at CR LF (a lone CR or LF is part of its line).
// Always one line more than the file has CR LF pairs: a file ending in CR LF ends in an empty line.
std::vector<std::size_t> IndexLineStarts(std::string_view bytes);

// A run of lines that one element of the layout wrote (one entry of a list, for the lists).
struct LineSource {
  std::size_t firstLine = 0;
  // Into layout::kElements; kFooter for the lines after them.
  std::size_t element = 0;
  // The list entry these lines hold; 0 for every other element.
  std::size_t entry = 0;
  static constexpr std::size_t kFooter = std::size(layout::kElements);
};

// The runs of lines of the file CompileMapText(info, ...) gives, in order, each starting where the
// one before ends; a line belongs to the last run starting at or before it. Taken from the layout's
// elements, so it follows the layout wherever that changes.
std::vector<LineSource> MapLineSources(const MapInfo& info);

// What a line of the file stands for in the form.
struct LinePlace {
  // The field's text member or list; both null for fixed text, the date and the footer.
  Text MapInfo::*text = nullptr;
  EntryList MapInfo::*list = nullptr;
  // The entry of a list.
  std::size_t entry = 0;
  // The line of the value the line shows (0 for the first).
  std::size_t lineInValue = 0;
  // Where the value starts on the line: after the label's colon and space, after the other maps'
  // prefix, or 0.
  std::size_t valueColumn = 0;
};

// The place of line `line`, given the runs MapLineSources gave.
LinePlace PlaceOfLine(const std::vector<LineSource>& sources, std::size_t line);

}  // namespace quillory
