#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "AnsiCodePage.h"

namespace quillory {

// Builds UTF-8 text from many pieces straight into one buffer, with the same calls as
// AnsiBuilder, so a file can be compiled into UTF-8 in one pass. Every character is written as it
// is; a lone surrogate, which no encoding holds, becomes U+FFFD and is listed in `replaced`.
// Plain ASCII, most of any file, takes the same fast paths as in the code page.
class Utf8Builder : public GrowingBuffer {
 public:
  // `expectedBytes` is a guess; the buffer grows past it when needed.
  explicit Utf8Builder(std::size_t expectedBytes);

  void Append(std::u16string_view text);
  // `label` left-aligned in `width` spaces, then ": ", `value` and CR LF. Inline, so that the
  // form's fixed labels are stored as constants: most lines hold an empty or short value.
  void AppendLabelledLine(std::string_view label, std::size_t width, std::u16string_view value) {
    Room(kLabelRoom + 2 + value.size() + 2);
    char* out = PutLabel(next_, label, width);
    if (value.empty()) {
      std::memcpy(out, "\r\n", 2);
      next_ = out + 2;
    } else {
      next_ = out;
      AppendValueLine(value);
    }
  }
  // Appends the pieces with `separator` between each two.
  void AppendJoined(const std::vector<std::u16string>& pieces, std::string_view separator);
  // Appends `text` with `lineBreak` written in place of each CR LF pair in it.
  void AppendReplacingLineBreaks(std::u16string_view text, std::string_view lineBreak);

  // Finish gives the bytes, and in `replaced` the lone surrogates that became U+FFFD, each once,
  // in order.

 private:
  // Appends `value` and CR LF; room has been made for them if the value is plain ASCII.
  void AppendValueLine(std::u16string_view value);
  void Replaced(char32_t c);
  // The text written for a CR LF pair: `size` bytes at `bytes`, which has `stored` (at least
  // `size`) to be stored at once, the bytes past `size` scratch that later output overwrites.
  struct LineBreak {
    const char* bytes = nullptr;
    std::size_t size = 0;
    std::size_t stored = 0;
  };
  // Writes `text` at `out`, with `lineBreak` in place of each CR LF pair when kLineBreaks.
  template <bool kLineBreaks>
  char* Encode(std::u16string_view text, LineBreak lineBreak, char* out);
  // What a block of plain ASCII may write past its end before later output overwrites it.
  static constexpr std::size_t kSlack = 16;
};

}  // namespace quillory
