#pragma once

// Decoding the bytes of a map text file: what they hold (a NUL, bytes beyond ASCII, bytes the code
// page leaves undefined), whether they are UTF-8, and their text in the encoding chosen.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "AnsiCodePage.h"
#include "LargeBuffer.h"
#include "MapInfo.h"
#include "MapText.h"
#include "MapTextReader.h"

namespace quillory::reading {

inline constexpr std::u16string_view kBreak = u"\r\n";
inline constexpr std::string_view kUtf8Mark = kUtf8ByteOrderMark;

struct ByteFacts {
  bool nul = false;
  // One of the five bytes Windows-1252 leaves undefined, which a compile never writes.
  bool undefinedInCodePage = false;
  bool nonAscii = false;
};

ByteFacts Survey(std::string_view bytes);

// The bytes are well-formed UTF-8 throughout: no overlong form, surrogate or value past U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

// A byte that starts no well-formed sequence reads as its Windows-1252 character, so a stray
// byte in an otherwise UTF-8 file keeps its most likely meaning.
void AppendFromUtf8(Text& out, std::string_view bytes);
// The code units AppendFromUtf8 makes of `bytes`.
std::size_t Utf16Size(std::string_view bytes);
// Writes the code units AppendFromUtf8 makes of `bytes` at `out`; gives where they end.
char16_t* FromUtf8(std::string_view bytes, char16_t* out);

// Writes Windows-1252 bytes (or plain ASCII) at `out` as UTF-16, one code unit a byte, and a CR LF
// before each byte whose bit in `lineStarts` is set (bit k % 64 of word k / 64 for byte k, words
// enough for every byte); gives where they end.
char16_t* FromCodePageMarked(std::string_view bytes, const std::uint64_t* lineStarts,
                             char16_t* out);

class Decoder {
 public:
  Decoder(TextEncoding encoding, bool ascii)
      : utf8_(encoding == TextEncoding::Utf8), ascii_(ascii) {}
  // Every byte is below 0x80, so decoding is widening each byte as it is, in either encoding.
  bool Ascii() const { return ascii_; }
  // Each byte decodes to one code unit, which is ASCII exactly when the byte is.
  bool OneUnitPerByte() const { return ascii_ || !utf8_; }
  void Append(Text& out, std::string_view bytes) const {
    if (utf8_)
      AppendFromUtf8(out, bytes);
    else
      AppendFromAnsiCodePage(out, bytes);
  }
  // Sets the empty `value` to `count` pieces joined by CR LF, and a final CR LF when asked;
  // piece(k) gives the bytes of piece k, and is asked for them in order, once. `bytes` is the
  // pieces' size together: in the code page every byte is one code unit, so the value is sized
  // once and written in place.
  template <class Piece>
  void Join(Text& value, std::size_t count, std::size_t bytes, const Piece& piece,
            bool finalBreak = false) const {
    if (utf8_) {
      for (std::size_t k = 0; k < count; ++k) {
        if (k > 0) value += kBreak;
        AppendFromUtf8(value, piece(k));
      }
      if (finalBreak) value += kBreak;
      return;
    }
    const std::size_t size = 2 * (count - 1) + (finalBreak ? 2 : 0) + bytes;
    value.reserve(size);
    AdviseHugePages(value.data(), size * sizeof(char16_t));
    value.resize(size);
    char16_t* out = value.data();
    for (std::size_t k = 0; k < count; ++k) {
      if (k > 0) {
        *out++ = u'\r';
        *out++ = u'\n';
      }
      const std::string_view pieceBytes = piece(k);
      FromAnsiCodePage(pieceBytes, out);
      out += pieceBytes.size();
    }
    if (finalBreak) {
      *out++ = u'\r';
      *out = u'\n';
    }
  }
  // The text of `bytes`, one line of a file, in `buffer`, whose memory serves the next line too.
  // Decoding a file line by line gives the same text as decoding it whole: no line break falls
  // inside a UTF-8 sequence, and a code page's bytes are decoded one by one.
  std::u16string_view Line(Text& buffer, std::string_view bytes) const {
    if (utf8_ && !ascii_) {
      buffer.clear();
      AppendFromUtf8(buffer, bytes);
      return buffer;
    }
    if (buffer.size() < bytes.size()) buffer.resize(std::max(bytes.size(), 2 * buffer.size()));
    if (ascii_) {
      // Each byte widened as it is, in a loop the compiler makes vector operations of: a line is
      // too short for the code page's conversion to pay for its call.
      char16_t* const out = buffer.data();
      for (std::size_t k = 0; k < bytes.size(); ++k) out[k] = static_cast<unsigned char>(bytes[k]);
    } else {
      FromAnsiCodePage(bytes, buffer.data());
    }
    return {buffer.data(), bytes.size()};
  }
  Text operator()(std::string_view bytes) const {
    Text text;
    // Each byte takes a code unit at most; a big file's text on huge pages, as in Join.
    text.reserve(bytes.size());
    AdviseHugePages(text.data(), bytes.size() * sizeof(char16_t));
    Append(text, bytes);
    return text;
  }

 private:
  bool utf8_;
  bool ascii_;
};

}  // namespace quillory::reading
