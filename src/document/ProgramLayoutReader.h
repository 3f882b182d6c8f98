#pragma once

// Reading back the program's own files: the lines are matched against the layout's elements
// (MapTextLayout.h), and the form is filled from the reading found, field for field.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "MapInfo.h"
#include "MapTextDecoding.h"

namespace quillory::reading {

enum class LineEnd { CrLf, Lf, Cr };

// The lines of a file whose every line ends in one kind of line end; the other line-end characters
// are text inside the lines. A line is named by where it starts, and found from the line before
// or after it: no index of every line is kept, as a file of empty lines would need eight bytes of
// one for every two of the file.
class Lines {
 public:
  // False when the bytes do not end with a line end.
  bool Split(std::string_view bytes, LineEnd end);
  // The bytes' size: where the line after the last would start.
  std::size_t End() const { return bytes_.size(); }
  std::size_t EndLength() const { return endLength_; }
  // Where the line after the one that holds the byte at `at` (its start, or any byte before its
  // line end) starts.
  std::size_t Next(std::size_t at) const;
  // Where the line before the one starting at `start` (not the first) starts.
  std::size_t Previous(std::size_t start) const;
  // The bytes from `start` to the end: a prefix that holds no line-end character matches them
  // only where it stands inside the line.
  std::string_view From(std::size_t start) const { return bytes_.substr(start); }
  // The line from `start` to `next` (where the one after it starts), without its line end.
  std::string_view At(std::size_t start, std::size_t next) const {
    return bytes_.substr(start, next - endLength_ - start);
  }

 private:
  std::string_view bytes_;
  std::size_t endLength_ = 2;
  char find_ = '\n';
};

// Lines one after another that one element of the layout reads.
struct ElementRun {
  std::size_t firstLine = 0;
  // Where the first line starts in the bytes.
  std::size_t start = 0;
  std::size_t element = 0;
};

// A file as the program's own layout reads it.
class ProgramLayoutReading {
 public:
  // True when `bytes` (with no byte-order mark) are laid out exactly as a compile writes them,
  // with values a compile writes unchanged.
  bool Match(std::string_view bytes);
  // Fills the empty form from the lines, each element of the layout from its own; after a Match
  // that gave true.
  void Fill(const Decoder& decode, MapInfo& info) const;

 private:
  Lines lines_;
  std::vector<ElementRun> runs_;
  // Where the footer starts: the end of the last run.
  std::size_t bodyEnd_ = 0;
};

}  // namespace quillory::reading
