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
  // Streams into `sink`.
  Utf8Builder(std::size_t expectedBytes, ByteSink& sink);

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

  // Finish, from GrowingBuffer, gives the bytes, and in `replaced` the lone surrogates that became
  // U+FFFD, each once, in order.

 private:
  // Appends `value` and CR LF; room has been made for them if the value is plain ASCII.
  void AppendValueLine(std::u16string_view value);
  void Replaced(char32_t c);
  // Writes the character at in[i] (a pair of units with in[i + 1]) at `out`, which has room for
  // four bytes, advances `i` past it and gives where its bytes end.
  char* PutCharacter(const char16_t* in, std::size_t& i, std::size_t n, char* out);
  // Writes `text` at `out`, which has room for a byte a unit and kSlack more, and gives where it
  // ended, with kSlack bytes of room left after it.
  char* Encode(std::u16string_view text, char* out);
  // Writes in[i, to) of the `n` units at `in` one character at a time, with `lineBreak` in place
  // of each CR LF pair, and returns where it stopped: `to`, or one past it when a pair ends there.
  std::size_t ConvertSlowly(const char16_t* in, std::size_t i, std::size_t to, std::size_t n,
                            std::string_view lineBreak);
  // What a block of plain ASCII may write past its end before later output overwrites it.
  static constexpr std::size_t kSlack = 16;
};

}  // namespace quillory
