#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "AnsiCodePage.h"

namespace quillory {

// Builds UTF-8 text from many pieces straight into one buffer, with the same calls as
// AnsiBuilder, so a file can be compiled into UTF-8 in one pass. Every character is written as it
// is; a lone surrogate, which no encoding holds, becomes U+FFFD and is listed in `replaced`.
class Utf8Builder : public GrowingBuffer {
 public:
  // `expectedBytes` is a guess; the buffer grows past it when needed.
  explicit Utf8Builder(std::size_t expectedBytes);

  // Bytes written as they are: ASCII text, or the byte order mark.
  void AppendAscii(std::string_view bytes);
  void Append(std::u16string_view text);
  // `label` left-aligned in `width` spaces, then ": ", `value` and CR LF.
  void AppendLabelledLine(std::string_view label, std::size_t width, std::u16string_view value);
  // Appends the pieces with `separator` between each two.
  void AppendJoined(const std::vector<std::u16string>& pieces, std::string_view separator);
  // Appends `text` with `lineBreak` written in place of each CR LF pair in it.
  void AppendReplacingLineBreaks(std::u16string_view text, std::string_view lineBreak);

  // Finish gives the bytes, and in `replaced` the lone surrogates that became U+FFFD, each once,
  // in order.

 private:
  void Replaced(char32_t c);
  template <bool kLineBreaks>
  unsigned char* Encode(std::u16string_view text, std::string_view lineBreak, unsigned char* out);
  // What a block of plain ASCII may write past its end before later output overwrites it.
  static constexpr std::size_t kSlack = 16;
};

}  // namespace quillory
