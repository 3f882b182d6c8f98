#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "MapInfo.h"
#include "MapInfoPrinter.h"

namespace quillory::test {

// Expected files are written with a '$' closing every line, standing for CR LF, so trailing spaces
// stay visible. A leading line break after R"( is ignored.
inline std::string MarkedLines(std::string_view marked) {
  if (marked.starts_with('\n')) marked.remove_prefix(1);
  std::string bytes;
  bytes.reserve(marked.size());
  for (std::size_t i = 0; i < marked.size(); ++i) {
    if (marked[i] == '$' && i + 1 < marked.size() && marked[i + 1] == '\n') {
      bytes += "\r\n";
      ++i;
    } else {
      if (marked[i] == '\n') ADD_FAILURE() << "line without '$' in the expected text at " << i;
      bytes += marked[i];
    }
  }
  return bytes;
}

inline Text Widen(std::string_view ascii) { return Text(ascii.begin(), ascii.end()); }

}  // namespace quillory::test
