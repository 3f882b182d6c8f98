#pragma once

#include <QString>
#include <string_view>
#include <vector>

#include "MapInfo.h"

namespace quillory {

struct WriteResult {
  bool ok = false;
  // On failure: names the path and the system's reason, ready to show to the user.
  QString message;
  // Characters that the code page could not hold and that were written as '?'.
  std::vector<char32_t> replaced;
};

// Compiles `info` for `date` with the program's version and home page, converts it to the code
// page and replaces the file at `path` atomically. On any failure the old file keeps its bytes and
// no temporary file is left behind. Never throws.
WriteResult WriteMapTextFile(const QString& path, const MapInfo& info, std::u16string_view date);

}  // namespace quillory
