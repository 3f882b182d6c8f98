#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "MapText.h"

namespace quillory::testsupport {

// UTF-8 one character at a time, a lone surrogate as U+FFFD: the reference the one-pass UTF-8
// compile is held to.
inline std::string ReferenceUtf8(std::u16string_view text, std::vector<char32_t>* replaced) {
  // Written through a pointer into room for the most bytes: the tests call this many thousand
  // times, and appending a byte at a time is slow in the sanitizer build.
  std::string out(kUtf8ByteOrderMark.size() + 3 * text.size(), '\0');
  char* p = std::copy(kUtf8ByteOrderMark.begin(), kUtf8ByteOrderMark.end(), out.data());
  const auto put = [&p](char32_t byte) { *p++ = static_cast<char>(byte); };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      if (std::find(replaced->begin(), replaced->end(), c) == replaced->end())
        replaced->push_back(c);
      c = 0xFFFD;
    }
    if (c < 0x80) {
      put(c);
    } else if (c < 0x800) {
      put(0xC0 | (c >> 6));
      put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      put(0xE0 | (c >> 12));
      put(0x80 | ((c >> 6) & 0x3F));
      put(0x80 | (c & 0x3F));
    } else {
      put(0xF0 | (c >> 18));
      put(0x80 | ((c >> 12) & 0x3F));
      put(0x80 | ((c >> 6) & 0x3F));
      put(0x80 | (c & 0x3F));
    }
  }
  out.resize(static_cast<std::size_t>(p - out.data()));
  return out;
}

}  // namespace quillory::testsupport
