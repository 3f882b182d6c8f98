#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillory {

struct AnsiText {
  // One byte per character: Windows-1252, '?' for every character it cannot hold.
  std::string bytes;
  // The characters that became '?', each once, in order of first appearance. A lone surrogate is
  // reported as its own code unit.
  std::vector<char32_t> replaced;
};

// Converts UTF-16 text to Windows-1252. A surrogate pair is one character and gives one byte;
// a lone surrogate and NUL give one '?' each.
AnsiText ToAnsiCodePage(std::u16string_view text);

}  // namespace quillory
