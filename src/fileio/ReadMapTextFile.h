#pragma once

#include <QString>

#include "MapTextReader.h"

namespace quillory {

struct FileReadResult {
  bool ok = false;
  // On failure: names the path and the reason, ready to show to the user.
  QString message;
  // On success: the form the file gives and what reading it did.
  MapInfo info;
  ReadReport report;
};

// Reads the map text file at `path` into a form. Refuses, with a message, what is not a readable
// regular text file: a missing path, a folder, a pipe, a device or a socket (never waiting on one),
// and a file holding NUL bytes. Never throws.
FileReadResult ReadMapTextFile(const QString& path);

}  // namespace quillory
