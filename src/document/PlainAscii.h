#pragma once

// What the code page's and UTF-8's builders share: plain ASCII is the same bytes in both, so a
// piece of it is narrowed in one go, and fixed text between pieces is stored as a fixed number of
// bytes, by the same code for either.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "Simd.h"

namespace quillory::plain {

// Text is looked at 16 code units at a time.
inline constexpr std::size_t kBlock = 16;

// Stores the `n` units at `in` as bytes at out[0..n) and tells whether all of them were plain
// ASCII; if not, what it stored is scratch. Short pieces such as list entries are most of a file,
// so they are covered by two overlapping loads of the largest size that fits, with no loop.
inline bool CopyPlain(const char16_t* in, std::size_t n, char* out) {
  if (n >= kBlock) {
    std::size_t i = 0;
    for (; i + kBlock <= n; i += kBlock)
      if (simd::NarrowUnits<kBlock, false>(in + i, out + i) != 0) return false;
    return i == n || simd::NarrowUnits<kBlock, false>(in + n - kBlock, out + n - kBlock) == 0;
  }
  if (n >= 8)
    return (simd::NarrowUnits<8, false>(in, out) |
            simd::NarrowUnits<8, false>(in + n - 8, out + n - 8)) == 0;
  if (n >= 4)
    return (simd::NarrowUnits<4, false>(in, out) |
            simd::NarrowUnits<4, false>(in + n - 4, out + n - 4)) == 0;
  bool plain = true;
  for (std::size_t k = 0; k < n; ++k) {
    out[k] = static_cast<char>(in[k]);
    plain &= simd::IsPlainAscii(in[k]);
  }
  return plain;
}

// Pieces up to this long try CopyPlain first: when that fails, the work it did is lost, which
// stays small. Longer ones go straight to a conversion loop, which keeps every plain block.
inline constexpr std::size_t kShortPiece = 256;

// The list entry of `n` units at `in` as bytes at out[0..n), when it is 8 to 32 units of plain
// ASCII, as most entries are: two overlapping loads, no loop and no call. False for any other
// entry, whose bytes are then scratch.
inline bool CopyPlainEntry(const char16_t* in, std::size_t n, char* out) {
  unsigned badBits = 1;
  // The unsigned differences wrap for shorter entries, which so fail both tests.
  if (n - 8 <= 8)
    badBits =
        simd::NarrowUnits<8, false>(in, out) | simd::NarrowUnits<8, false>(in + n - 8, out + n - 8);
  else if (n - kBlock <= kBlock)
    badBits = simd::NarrowUnits<kBlock, false>(in, out) |
              simd::NarrowUnits<kBlock, false>(in + n - kBlock, out + n - kBlock);
  return badBits == 0;
}

// Fixed text between pieces is copied as this many bytes from a zero-padded buffer, which the
// compiler turns into a few vector stores instead of a call to memcpy. The bytes past the text's
// end are scratch that the next piece overwrites, so room is made for all of them.
inline constexpr std::size_t kPaddedAscii = 48;

class PaddedAscii {
 public:
  explicit PaddedAscii(std::string_view text) : text_(text) {
    if (!text.empty()) std::memcpy(bytes_, text.data(), std::min(text.size(), kPaddedAscii));
  }
  std::size_t size() const { return text_.size(); }
  std::size_t Room() const { return std::max(text_.size(), kPaddedAscii); }
  // Writes a text of at most 16 bytes at `out`, which has 16, and returns the end of the text.
  char* PutShort(char* out) const {
    std::memcpy(out, bytes_, 16);
    return out + text_.size();
  }
  // Writes the text at `out`, which has Room() bytes, and returns the end of the text. A short
  // text takes one or two stores rather than three.
  char* Put(char* out) const {
    if (text_.size() <= 16)
      std::memcpy(out, bytes_, 16);
    else if (text_.size() <= 32)
      std::memcpy(out, bytes_, 32);
    else if (text_.size() <= kPaddedAscii)
      std::memcpy(out, bytes_, kPaddedAscii);
    else
      std::memcpy(out, text_.data(), text_.size());
    return out + text_.size();
  }

 private:
  std::string_view text_;
  char bytes_[kPaddedAscii] = {};
};

}  // namespace quillory::plain
