#include "MapTextReader.h"

namespace quillory {

ReadResult ReadMapText(std::string_view bytes) {
  ReadResult result;
  result.info.Legal.clear();
  for (char c : bytes)
    if (c == '\0') result.report.hasNul = true;
  return result;
}

}  // namespace quillory
