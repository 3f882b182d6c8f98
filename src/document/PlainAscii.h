#pragma once

// What the code page's and UTF-8's builders share: plain ASCII is the same bytes in both, so a
// piece of it is narrowed in one go, fixed text between pieces is stored as a fixed number of
// bytes, and text with line breaks goes through one window loop, by the same code for either;
// only a character outside ASCII is written each builder's own way.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "AnsiCodePage.h"
#include "Simd.h"

namespace quillory::plain {

// Text is looked at 16 code units at a time, text with line breaks a window of 64 units at a time
// with a bit per unit.
inline constexpr std::size_t kBlock = 16;
inline constexpr std::size_t kWindow = 4 * kBlock;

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
  if (n >= 8) return simd::NarrowPlainEnds<8>(in, n, out);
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
inline constexpr std::size_t kShortPiece = 1024;

// The list entry of `n` units at `in` as bytes at out[0..n), when it is 8 to 32 units of plain
// ASCII, as most entries are: two overlapping loads, no loop and no call. False for any other
// entry, whose bytes are then scratch.
inline bool CopyPlainEntry(const char16_t* in, std::size_t n, char* out) {
  // The unsigned differences wrap for shorter entries, which so fail both tests.
  if (n - 8 <= 8) return simd::NarrowPlainEnds<8>(in, n, out);
  if (n - kBlock <= kBlock) return simd::NarrowPlainEnds<kBlock>(in, n, out);
  return false;
}

// Fixed text between pieces is copied as this many bytes from a zero-padded buffer, which the
// compiler turns into a few vector stores instead of a call to memcpy. The bytes past the text's
// end are scratch that the next piece overwrites, so room is made for all of them.
inline constexpr std::size_t kPaddedAscii = 48;

// Copies `text`, of at most kPaddedAscii bytes, to `to` with a few fixed-size copies that may
// overlap: a copy of a size known only when the program runs would be a call to memcpy.
inline void CopyShortAscii(std::string_view text, char* to) {
  const char* const from = text.data();
  const std::size_t n = text.size();
  if (n >= 16) {
    std::memcpy(to, from, 16);
    if (n > 32) std::memcpy(to + 16, from + 16, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    if (n > 8) std::memcpy(to + 4, from + 4, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
    if (n > 12) std::memcpy(to + 8, from + 8, 4);
  } else {
    for (std::size_t k = 0; k < n; ++k) to[k] = from[k];
  }
}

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

namespace quillory {

template <class ConvertSlowly>
void GrowingBuffer::ReplaceLineBreaks(std::u16string_view text, std::string_view lineBreak,
                                      ConvertSlowly convertSlowly) {
  const char16_t* const in = text.data();
  const std::size_t n = text.size();
  if (lineBreak.size() > plain::kPaddedAscii) {
    convertSlowly(in, 0, n, n, lineBreak);
    return;
  }
  if (n == 0) return;
  // The line break is written as a fixed number of bytes from a local copy; the bytes past its
  // end are scratch that later output overwrites.
  char lineBreakBytes[plain::kPaddedAscii] = {};
  plain::CopyShortAscii(lineBreak, lineBreakBytes);
  const std::size_t lineBreakSize = lineBreak.size();
  // A window's bytes are stored where they go; from a character to stop at on (a line break or
  // a character outside ASCII), the rest of the window is stored again after what that character
  // became. Blocks are stored whole, the bytes past the window's end scratch that later output
  // overwrites, so one check for room covers a window or a stop. The loop's state is kept in
  // locals: stores through `out` would otherwise make the compiler reload the members.
  constexpr std::size_t kRoom = 2 * plain::kWindow + plain::kPaddedAscii;
  // A window reads up to a block past its end, and a line break's LF one unit past it; the last
  // units, where that would read past the text, are written the way below the loop.
  constexpr std::size_t kReach = plain::kWindow + plain::kBlock;
  // Windows start before this.
  const std::size_t limit = n >= kReach ? n - kReach + 1 : 0;
  char* out = next_;
  char* end = end_;
  // `at` is the first unit not written yet, and `out` where it goes; the window being worked
  // through ends at `windowEnd`, its bytes from `at` on stored at `out`, its stops not yet
  // handled in `stops`. One loop for windows and stops keeps the state in the same registers.
  std::size_t at = 0;
  std::size_t windowEnd = 0;
  std::uint64_t stops = 0;
  for (;;) {
    if (stops == 0) {
      if (at < windowEnd) {
        out += windowEnd - at;
        at = windowEnd;
      }
      if (at >= limit) break;
      Room(out, end, kRoom);
      windowEnd = at + plain::kWindow;
      stops = simd::NarrowWindow<true>(in + at, out);
      continue;
    }
    const std::size_t i =
        windowEnd - plain::kWindow + static_cast<std::size_t>(std::countr_zero(stops));
    out += i - at;
    if (in[i] != u'\r') {
      // The first character outside ASCII sends the rest of the window the slow way.
      next_ = out;
      at = windowEnd = convertSlowly(in, i, windowEnd, n, lineBreak);
      out = next_;
      end = end_;
      stops = 0;
      continue;
    }
    if (in[i + 1] == u'\n') {
      std::memcpy(out, lineBreakBytes, plain::kPaddedAscii);
      out += lineBreakSize;
      at = i + 2;
    } else {
      *out++ = '\r';
      at = i + 1;
    }
    // The LF was the next window's first unit.
    if (at >= windowEnd) {
      stops = 0;
      continue;
    }
    stops &= ~std::uint64_t{0} << (at - (windowEnd - plain::kWindow));
    Room(out, end, kRoom);
    for (std::size_t k = at; k < windowEnd; k += plain::kBlock)
      simd::NarrowUnits<plain::kBlock, true>(in + k, out + (k - at));
  }

  // The last units, fewer than kReach: their stops are found first, by windows that end at the
  // text's end or before it, and each plain stretch between them is then narrowed with loads
  // that stay inside it. The stores go through locals of the lambdas' own: as far as the
  // compiler knows, a store through `out` could change anything they refer to.
  const auto putStretch = [&, in, n](std::size_t to) {
    const std::size_t size = to - at;
    Room(out, end, size + plain::kBlock + plain::kPaddedAscii);
    const char16_t* const from = in + at;
    char* const into = out;
    if (to + plain::kBlock <= n) {
      for (std::size_t k = 0; k < size; k += plain::kBlock)
        simd::NarrowUnits<plain::kBlock, false>(from + k, into + k);
    } else {
      plain::CopyPlain(from, size, into);
    }
    out = into + size;
  };
  // Writes up to the end of the window at `window`, whose stops from `at` on are `stops`.
  const auto putStops = [&, in, n](std::size_t window, std::uint64_t windowStops) {
    for (; windowStops != 0; windowStops &= windowStops - 1) {
      const std::size_t i = window + static_cast<std::size_t>(std::countr_zero(windowStops));
      putStretch(i);
      if (in[i] == u'\r') {
        if (i + 1 < n && in[i + 1] == u'\n') {
          std::memcpy(out, lineBreakBytes, plain::kPaddedAscii);
          out += lineBreakSize;
          at = i + 2;
        } else {
          *out++ = '\r';
          at = i + 1;
        }
        continue;
      }
      next_ = out;
      at = convertSlowly(in, i, std::min(window + plain::kWindow, n), n, lineBreak);
      out = next_;
      end = end_;
      return;
    }
  };
  std::size_t window = at;
  if (n - window > plain::kWindow) {
    putStops(window, simd::WindowStops(in + window));
    window += plain::kWindow;
  }
  if (n >= plain::kWindow) {
    // The window that ends at the text's end, of which the units before `window` or `at` have
    // been written.
    const std::size_t last = n - plain::kWindow;
    const std::size_t from = std::max(at, window) - last;
    if (from < plain::kWindow)
      putStops(last, simd::WindowStops(in + last) & (~std::uint64_t{0} << from));
  } else {
    // A text shorter than a window is searched in a copy padded with spaces.
    char16_t padded[plain::kWindow];
    std::fill(std::copy(in, in + n, padded), std::end(padded), u' ');
    const std::uint64_t shortStops = simd::WindowStops(padded);
    putStops(0, shortStops);
  }
  if (at < n) putStretch(n);
  next_ = out;
}

template <class AppendSlowly>
void GrowingBuffer::JoinPieces(const std::vector<std::u16string>& pieces,
                               std::string_view separator, AppendSlowly appendSlowly) {
  if (pieces.empty()) return;
  const plain::PaddedAscii between(separator);
  // The separator and an entry of up to 32 characters; longer ones make their own room.
  const std::size_t room = between.Room() + 2 * plain::kBlock;
  // Room is made for this many entries at a time, rather than checked before each.
  constexpr std::size_t kBatch = 64;
  // The loop's state is kept in locals, and each entry's place and size are read before the
  // stores through `out`: those stores could otherwise change them as far as the compiler knows,
  // and each entry would wait for the one before.
  char* out = next_;
  char* end = end_;
  const std::u16string* piece = pieces.data();
  const std::u16string* const last = piece + pieces.size();
  const auto put = [&](const char16_t* in, std::size_t n, const std::u16string* whole) {
    if (plain::CopyPlainEntry(in, n, out)) {
      out += n;
      return true;
    }
    next_ = out;
    appendSlowly(*whole);
    out = next_;
    end = end_;
    return false;
  };
  Room(out, end, room);
  put(piece->data(), piece->size(), piece);
  ++piece;
  // The rest, each after the separator; a separator of up to 16 bytes is a single store.
  const auto join = [&](auto shortSeparator) {
    while (piece != last) {
      const std::u16string* const batchEnd =
          piece + std::min(static_cast<std::size_t>(last - piece), kBatch);
      Room(out, end, room * static_cast<std::size_t>(batchEnd - piece));
      for (; piece != batchEnd; ++piece) {
        const char16_t* const in = piece->data();
        const std::size_t n = piece->size();
        if constexpr (decltype(shortSeparator)::value)
          out = between.PutShort(out);
        else
          out = between.Put(out);
        // An entry written the slow way took room of its own, and perhaps the batch's.
        if (!put(in, n, piece))
          Room(out, end, room * static_cast<std::size_t>(batchEnd - piece - 1));
      }
    }
  };
  if (separator.size() <= plain::kBlock)
    join(std::true_type{});
  else
    join(std::false_type{});
  next_ = out;
}

}  // namespace quillory
