#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "MapInfo.h"

namespace quillory {

enum class TextEncoding { Windows1252, Utf8 };

// What reading a map text file did besides filling the form, so the window and the command line
// can tell the user.
struct ReadReport {
  // At most this many labels are kept in `unknownLabels`.
  static constexpr std::size_t kMostUnknownLabels = 5;

  // Lines that went into no field, in the order of the file; they were appended to the notes.
  std::vector<Text> linesMovedToNotes;
  // Where each of those lines stands in the file, counting from 1, one for each; a CR LF, a lone
  // LF and a lone CR each end a line.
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

}  // namespace quillory
