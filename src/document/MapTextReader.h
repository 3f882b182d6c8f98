#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "MapInfo.h"

namespace quillory {

enum class TextEncoding { Windows1252, Utf8 };

// Where each of the lines a read moved to the notes stands in the file, counting from 1, in
// little room: runs of lines one after another, as most moved lines are, take a few bytes each,
// where a number for every line would take eight (a file of many short lines moves one line for
// every two or three bytes).
class MovedLineNumbers {
 public:
  // Lines come in the order of the file.
  void Add(std::size_t line);
  std::size_t Count() const { return count_; }
  // Calls `number(line)` for each, in order.
  template <class Number>
  void ForEach(const Number& number) const {
    std::size_t end = 0;
    const auto run = [&](std::size_t first, std::size_t length) {
      for (std::size_t k = 0; k < length; ++k) number(first + k);
      end = first + length - 1;
    };
    std::size_t at = 0;
    while (at < runs_.size()) {
      const std::size_t first = end + Take(at);
      run(first, Take(at) + 1);
    }
    if (runLength_ > 0) run(runStart_, runLength_);
  }

 private:
  void Put(std::size_t value);
  std::size_t Take(std::size_t& at) const;

  // Each finished run as two numbers, seven bits a byte with the high bit set on all but a
  // number's last: how far its first line is from the last line of the run before, and how many
  // lines follow its first.
  std::string runs_;
  // The run being added to.
  std::size_t runStart_ = 0;
  std::size_t runLength_ = 0;
  std::size_t lastEnd_ = 0;
  std::size_t count_ = 0;
};

// What reading a map text file did besides filling the form, so the window and the command line
// can tell the user.
struct ReadReport {
  // At most this many labels are kept in `unknownLabels`.
  static constexpr std::size_t kMostUnknownLabels = 5;
  // At most this many moved lines are kept in `linesMovedToNotes`, each cut to at most
  // kLongestMovedLineKept code units: enough for a message, and no copy of a big file's notes.
  static constexpr std::size_t kMostMovedLinesKept = 100;
  static constexpr std::size_t kLongestMovedLineKept = 1000;

  // How many lines went into no field. They were appended to the notes in the order of the file,
  // one a line, after the first `movedLinesStart` code units of the notes; ForEachMovedLine gives
  // them back from there.
  std::size_t movedLineCount = 0;
  std::size_t movedLinesStart = 0;
  MovedLineNumbers allMovedLineNumbers;
  // The first of those lines, and where each stands in the file, counting from 1; a CR LF, a lone
  // LF and a lone CR each end a line.
  std::vector<Text> linesMovedToNotes;
  std::vector<std::size_t> movedLineNumbers;
  // The labels of the first few of those lines that carried one ("Difficulty Settings").
  std::vector<Text> unknownLabels;
  // The bytes hold a NUL: not a text file. The form is still read from the rest.
  bool hasNul = false;
  // How the bytes were decoded.
  TextEncoding encoding = TextEncoding::Windows1252;
  // The file is laid out exactly as a compile writes it, and was read back field for field.
  bool programLayout = false;
};

struct ReadResult {
  MapInfo info;
  ReadReport report;
};

// Reads the bytes of a map text file into a form. The program's own files read back exactly (a
// compile of what this gives yields the same bytes); hand-filled "Label : value" templates come in
// with every line either in a field or in the notes. Never fails: any bytes give a form.
//
// Decoding: UTF-8 when the bytes start with its byte-order mark, or are valid UTF-8 holding at
// least one sequence beyond ASCII; Windows-1252 otherwise. One exception keeps the program's own
// files exact: bytes laid out exactly as a compile writes them, holding only bytes a compile can
// write, are Windows-1252 even when they happen to be valid UTF-8.
//
// A Markdown readme (`markdown`, as for a .md file, or text that plainly is Markdown) is read as
// the text it shows: its headings, emphasis, "<br>" and link syntax reach no field.
ReadResult ReadMapText(std::string_view bytes, bool markdown = false);

// The same, for bytes that are not needed afterwards: a template is read from them a line at a
// time, over them, and they are let go as soon as they are no longer needed, so the file's bytes,
// its whole text and the form are never all held at once.
ReadResult ReadOwnedMapText(std::string&& bytes, bool markdown = false);

// Where the first CR LF in `text` at or after `from` starts, or the size of `text`.
std::size_t FindLineBreak(std::u16string_view text, std::size_t from);

// Calls `line(number, text)` for every line the read moved to the notes, in order, with its line
// number in the file; `notes` are the notes of the form that read gave.
template <class Line>
void ForEachMovedLine(const ReadReport& report, std::u16string_view notes, const Line& line) {
  std::size_t at = std::min(report.movedLinesStart, notes.size());
  report.allMovedLineNumbers.ForEach([&](std::size_t number) {
    // A moved line holds no line break, so the next CR LF ends it.
    const std::size_t end = FindLineBreak(notes, at);
    line(number, notes.substr(at, end - at));
    at = std::min(end + 2, notes.size());
  });
}

}  // namespace quillory
