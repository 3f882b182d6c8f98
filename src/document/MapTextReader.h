#pragma once

#include <string_view>
#include <vector>

#include "MapInfo.h"

namespace quillory {

// What reading a map text file did besides filling the form, so the window and the command line
// can tell the user.
struct ReadReport {
  // Lines that went into no field, in the order of the file; they were appended to the notes.
  std::vector<Text> linesMovedToNotes;
  // The labels of the first few of those lines that carried one ("Difficulty Settings").
  std::vector<Text> unknownLabels;
  // The bytes hold a NUL: not a text file. The form is still read from the rest.
  bool hasNul = false;
};

struct ReadResult {
  MapInfo info;
  ReadReport report;
};

// Reads the bytes of a map text file into a form. The program's own files read back exactly (a
// compile of what this gives yields the same bytes); hand-filled "Label : value" templates come in
// with every line either in a field or in the notes. Never fails: any bytes give a form.
ReadResult ReadMapText(std::string_view bytes);

}  // namespace quillory
