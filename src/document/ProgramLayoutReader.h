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
// are text inside the lines.
class Lines {
 public:
  // False when the bytes do not end with a line end.
  bool Split(std::string_view bytes, LineEnd end);
  std::size_t Count() const { return starts_.size() - 1; }
  std::string_view operator[](std::size_t i) const {
    return bytes_.substr(starts_[i], starts_[i + 1] - endLength_ - starts_[i]);
  }
  // The bytes from the start of line `first` to the end of line `last`, line ends included.
  std::size_t Span(std::size_t first, std::size_t last) const {
    return starts_[last + 1] - starts_[first];
  }

 private:
  std::string_view bytes_;
  std::size_t endLength_ = 2;
  std::vector<std::size_t> starts_;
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
  // For each line of the body, the state that read it.
  std::vector<std::uint8_t> states_;
};

}  // namespace quillory::reading
