#include "Utf8Builder.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "PlainAscii.h"
#include "Simd.h"

namespace quillory {

using plain::kBlock;

Utf8Builder::Utf8Builder(std::size_t expectedBytes) : GrowingBuffer(expectedBytes) {}

Utf8Builder::Utf8Builder(std::size_t expectedBytes, ByteSink& sink)
    : GrowingBuffer(expectedBytes, &sink) {}

void Utf8Builder::Replaced(char32_t c) {
  if (std::find(text_.replaced.begin(), text_.replaced.end(), c) == text_.replaced.end())
    text_.replaced.push_back(c);
}

void Utf8Builder::Append(std::u16string_view text) {
  // Long text is encoded a piece at a time, so that a buffer streaming into a file never needs room
  // for all of it at once. A piece never ends between the two halves of a surrogate pair, which
  // then stay one character.
  constexpr std::size_t kPiece = std::size_t{64} << 10;
  while (text.size() > kPiece) {
    std::size_t n = kPiece;
    if (text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF && text[n] >= 0xDC00 && text[n] <= 0xDFFF)
      ++n;
    Room(n + kSlack);
    next_ = Encode(text.substr(0, n), next_);
    text.remove_prefix(n);
  }
  Room(text.size() + kSlack);
  if (text.size() <= plain::kShortPiece && plain::CopyPlain(text.data(), text.size(), next_)) {
    next_ += text.size();
    return;
  }
  next_ = Encode(text, next_);
}

void Utf8Builder::AppendValueLine(std::u16string_view value) {
  if (value.size() <= plain::kShortPiece && plain::CopyPlain(value.data(), value.size(), next_)) {
    next_ += value.size();
  } else {
    Room(value.size() + kSlack);
    // Encode leaves room for kSlack bytes after what it wrote.
    next_ = Encode(value, next_);
  }
  std::memcpy(next_, "\r\n", 2);
  next_ += 2;
}

// Writes the character at in[i] (a surrogate pair with in[i + 1]) at `out`, which has room for
// four bytes, advances `i` past it and gives where the bytes ended.
char* Utf8Builder::PutCharacter(const char16_t* in, std::size_t& i, std::size_t n, char* out) {
  const auto put = [&out](char32_t byte) { *out++ = static_cast<char>(byte); };
  char32_t c = in[i++];
  if (c < 0x80) {
    put(c);
    return out;
  }
  if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
    return out;
  }
  if (c >= 0xD800 && c <= 0xDFFF) {
    if (c <= 0xDBFF && i < n && in[i] >= 0xDC00 && in[i] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (in[i++] - 0xDC00);
      put(0xF0 | (c >> 18));
      put(0x80 | ((c >> 12) & 0x3F));
      put(0x80 | ((c >> 6) & 0x3F));
      put(0x80 | (c & 0x3F));
      return out;
    }
    Replaced(c);
    c = 0xFFFD;
  }
  put(0xE0 | (c >> 12));
  put(0x80 | ((c >> 6) & 0x3F));
  put(0x80 | (c & 0x3F));
  return out;
}

// Writes `text` at `out`, which has room for a byte a unit and kSlack more (what plain ASCII
// takes), and returns where it ended; a character of more bytes makes more room when it needs
// it, so that the same room is left after it. Plain ASCII goes a block of sixteen units at a
// time, then eight and four at the end; any other unit, or a NUL, stops a block and is taken on
// its own. The loop's state is kept in locals: stores through `out` would otherwise make the
// compiler reload the members.
char* Utf8Builder::Encode(std::u16string_view text, char* out) {
  const char16_t* const in = text.data();
  const std::size_t n = text.size();
  char* end = end_;
  std::size_t i = 0;
  for (;;) {
    unsigned stops = 0;
    for (; n - i >= kBlock; i += kBlock, out += kBlock)
      if ((stops = simd::NarrowUnits<kBlock, false>(in + i, out)) != 0) break;
    if (stops == 0 && n - i >= 8) {
      stops = simd::NarrowUnits<8, false>(in + i, out);
      if (stops == 0) {
        i += 8;
        out += 8;
      }
    }
    if (stops == 0 && n - i >= 4) {
      stops = simd::NarrowUnits<4, false>(in + i, out);
      if (stops == 0) {
        i += 4;
        out += 4;
      }
    }
    if (stops != 0) {
      const auto plain = static_cast<std::size_t>(std::countr_zero(stops));
      i += plain;
      out += plain;
    } else {
      for (; i < n && simd::IsPlainAscii(in[i]); ++i) *out++ = static_cast<char>(in[i]);
      if (i == n) return out;
    }
    // Room for this character's four bytes at the most, and a byte for each unit after it, as at
    // the start.
    Room(out, end, 4 + (n - i) + kSlack);
    out = PutCharacter(in, i, n, out);
  }
}

std::size_t Utf8Builder::ConvertSlowly(const char16_t* in, std::size_t i, std::size_t to,
                                       std::size_t n, std::string_view lineBreak) {
  while (i < to) {
    if (in[i] == u'\r' && i + 1 < n && in[i + 1] == u'\n') {
      AppendAscii(lineBreak);
      i += 2;
    } else {
      Room(4);
      next_ = PutCharacter(in, i, n, next_);
    }
  }
  return i;
}

void Utf8Builder::AppendJoined(const std::vector<std::u16string>& pieces,
                               std::string_view separator) {
  JoinPieces(pieces, separator, [this](std::u16string_view piece) { Append(piece); });
}

void Utf8Builder::AppendReplacingLineBreaks(std::u16string_view text, std::string_view lineBreak) {
  ReplaceLineBreaks(text, lineBreak,
                    [this](const char16_t* in, std::size_t i, std::size_t to, std::size_t n,
                           std::string_view lineBreakText) {
                      return ConvertSlowly(in, i, to, n, lineBreakText);
                    });
}

}  // namespace quillory
