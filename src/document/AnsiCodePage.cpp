#include "AnsiCodePage.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "PlainAscii.h"
#include "Simd.h"

namespace quillory {

namespace {

// What Windows-1252 puts at 0x80..0x9F. Zero marks the five bytes it leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D): no character is written as them, so U+0081 and its kind become '?' like every
// other C1 control.
constexpr char16_t kBytes80To9F[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

constexpr char kReplacement = '?';
constexpr std::size_t kCodePoints = 0x110000;

// The byte for a character outside ASCII and Latin-1, or 0 when the code page has none.
char ExtraByte(char16_t c) {
  if (c < 0x100) return 0;
  for (std::size_t i = 0; i < std::size(kBytes80To9F); ++i)
    if (kBytes80To9F[i] == c) return static_cast<char>(0x80 + i);
  return 0;
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Characters 1..0x7F stand for themselves. NUL does not: a NUL byte in a text file reads as
// corruption to most tools, so it is replaced like any character the code page lacks.
using simd::IsPlainAscii;

// Text is converted 16 code units at a time: the block is stored packed to bytes, and the run of
// plain ASCII at its start (up to a CR, when line breaks are replaced) is kept. Only the character
// that ends the run goes the slow way, one at a time.
using plain::kBlock;

template <bool kStopAtCr>
unsigned CopyBlock(const char16_t* in, char* out) {
  return simd::NarrowUnits<kBlock, kStopAtCr>(in, out);
}

// Text with line breaks is converted a window of 64 units at a time, with a bit per unit.
using plain::kWindow;

template <bool kStopAtCr>
std::uint64_t CopyWindow(const char16_t* in, char* out) {
  static_assert(kWindow == 64);
  return simd::NarrowWindow<kStopAtCr>(in, out);
}

// How many units at the start of a block are plain.
unsigned PlainPrefix(unsigned badBits) {
  return static_cast<unsigned>(std::countr_zero(badBits | (1u << kBlock)));
}

using plain::CopyPlain;
using plain::kPaddedAscii;
using plain::kShortPiece;
using plain::PaddedAscii;

}  // namespace

GrowingBuffer::GrowingBuffer(std::size_t expectedBytes, ByteSink* sink) : sink_(sink) {
  if (sink_) expectedBytes = std::min(expectedBytes, kStreamPiece);
  text_.bytes.data_ = AllocateBuffer(expectedBytes);
  next_ = text_.bytes.data_.get();
  end_ = next_ + expectedBytes;
}

void GrowingBuffer::Grow(std::size_t bytes) {
  char* const start = text_.bytes.data_.get();
  const auto used = static_cast<std::size_t>(next_ - start);
  const auto size = static_cast<std::size_t>(end_ - start);
  if (sink_) {
    // What is written is final: it goes to the sink, and the buffer starts again. Only a write
    // larger than the whole buffer makes it grow, to that write's size.
    if (used != 0) sink_->Write({start, used});
    next_ = start;
    if (bytes <= size) return;
    text_.bytes.data_ = AllocateBuffer(bytes);
    next_ = text_.bytes.data_.get();
    end_ = next_ + bytes;
    return;
  }
  const std::size_t capacity = std::max(used + bytes, 2 * size);
  BufferPtr grown = AllocateBuffer(capacity);
  if (used != 0) std::memcpy(grown.get(), start, used);
  text_.bytes.data_ = std::move(grown);
  next_ = text_.bytes.data_.get() + used;
  end_ = text_.bytes.data_.get() + capacity;
}

AnsiText GrowingBuffer::Finish() {
  if (sink_) {
    const char* const start = text_.bytes.data();
    if (next_ != start) sink_->Write({start, static_cast<std::size_t>(next_ - start)});
    text_.bytes.data_.reset();
    text_.bytes.size_ = 0;
  } else {
    text_.bytes.size_ = static_cast<std::size_t>(next_ - text_.bytes.data());
  }
  next_ = end_ = nullptr;
  return std::move(text_);
}

AnsiBuilder::AnsiBuilder(std::size_t expectedBytes, ReplacedPlaces places)
    : GrowingBuffer(expectedBytes), keepPlaces_(places == ReplacedPlaces::Kept) {}

AnsiBuilder::AnsiBuilder(std::size_t expectedBytes, ByteSink& sink)
    : GrowingBuffer(expectedBytes, &sink), keepPlaces_(false) {}

void AnsiBuilder::Replaced(char32_t c, const char* out) {
  if (keepPlaces_) text_.places.push_back({OffsetOf(out), c});
  std::vector<char32_t>& replaced = text_.replaced;
  // A few characters are looked up in the list itself; past that, in a bit per code point, which
  // costs a large table to set up.
  constexpr std::size_t kListed = 16;
  if (seen_.empty()) {
    if (std::find(replaced.begin(), replaced.end(), c) != replaced.end()) return;
    if (replaced.size() < kListed) {
      replaced.push_back(c);
      return;
    }
    seen_.resize(kCodePoints / 64);
    for (const char32_t listed : replaced) seen_[listed / 64] |= std::uint64_t{1} << (listed % 64);
  }
  std::uint64_t& word = seen_[c / 64];
  const std::uint64_t bit = std::uint64_t{1} << (c % 64);
  if (word & bit) return;
  word |= bit;
  replaced.push_back(c);
}

std::size_t AnsiBuilder::PutCharacter(const char16_t* in, std::size_t i, std::size_t n, char* out) {
  const char16_t c = in[i];
  if (IsPlainAscii(c) || (c >= 0xA0 && c <= 0xFF)) {
    *out = static_cast<char>(c);
  } else if (const char byte = ExtraByte(c); byte != 0) {
    *out = byte;
  } else if (IsHighSurrogate(c) && i + 1 < n && IsLowSurrogate(in[i + 1])) {
    *out = kReplacement;
    Replaced(0x10000 + ((char32_t{c} - 0xD800) << 10) + (in[i + 1] - 0xDC00), out);
    return 2;
  } else {
    *out = kReplacement;
    Replaced(c, out);
  }
  return 1;
}

void AnsiBuilder::Convert(std::u16string_view text) {
  const char16_t* const in = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  // Units just before `i` that a block copied one to one; a short tail can overlap them.
  std::size_t copied = 0;
  // Never more bytes than code units: room is made a chunk at a time.
  constexpr std::size_t kChunk = 64 * kBlock;
  while (i < n) {
    const std::size_t chunkEnd = std::min(n, i + kChunk);
    Room(chunkEnd - i);
    char* out = next_;
    while (i < chunkEnd) {
      // The common case, a tight loop of whole plain windows, then of blocks.
      std::uint64_t windowBits = 0;
      for (; i + kWindow <= chunkEnd; i += kWindow, out += kWindow, copied += kWindow) {
        windowBits = CopyWindow<false>(in + i, out);
        if (windowBits != 0) break;
      }
      if (windowBits != 0) {
        const auto plain = static_cast<std::size_t>(std::countr_zero(windowBits));
        i += plain;
        out += plain;
        copied = 0;
        i += PutCharacter(in, i, n, out++);
        continue;
      }
      unsigned badBits = 0;
      for (; i + kBlock <= chunkEnd; i += kBlock, out += kBlock, copied += kBlock) {
        badBits = CopyBlock<false>(in + i, out);
        if (badBits != 0) break;
      }
      if (badBits != 0) {
        const unsigned plain = PlainPrefix(badBits);
        i += plain;
        out += plain;
      } else if (i == chunkEnd) {
        break;
      } else if (const std::size_t tail = chunkEnd - i; copied >= kBlock - tail) {
        // The block ending at chunkEnd: its first kBlock - tail units are known plain already.
        const std::size_t overlap = kBlock - tail;
        const std::size_t plain =
            PlainPrefix(CopyBlock<false>(in + i - overlap, out - overlap)) - overlap;
        i += plain;
        out += plain;
        if (i == chunkEnd) break;
      }
      copied = 0;
      i += PutCharacter(in, i, n, out++);
    }
    next_ = out;
  }
}

void AnsiBuilder::Append(std::u16string_view text) {
  if (text.size() <= kShortPiece) {
    Room(text.size());
    if (CopyPlain(text.data(), text.size(), next_)) {
      next_ += text.size();
      return;
    }
  }
  Convert(text);
}

void AnsiBuilder::AppendValueLine(std::u16string_view value) {
  if (value.size() > kShortPiece || !CopyPlain(value.data(), value.size(), next_)) {
    Convert(value);
    Room(2);
  } else {
    next_ += value.size();
  }
  std::memcpy(next_, "\r\n", 2);
  next_ += 2;
}

void AnsiBuilder::AppendJoined(const std::vector<std::u16string>& pieces,
                               std::string_view separator) {
  JoinPieces(pieces, separator, [this](std::u16string_view piece) { Append(piece); });
}

std::size_t AnsiBuilder::ConvertSlowly(const char16_t* in, std::size_t i, std::size_t to,
                                       std::size_t n, std::string_view lineBreak) {
  while (i < to) {
    if (in[i] == u'\r' && i + 1 < n && in[i + 1] == u'\n') {
      AppendAscii(lineBreak);
      i += 2;
    } else {
      Room(1);
      i += PutCharacter(in, i, n, next_++);
    }
  }
  return i;
}

void AnsiBuilder::AppendReplacingLineBreaks(std::u16string_view text, std::string_view lineBreak) {
  ReplaceLineBreaks(text, lineBreak,
                    [this](const char16_t* in, std::size_t i, std::size_t to, std::size_t n,
                           std::string_view lineBreakText) {
                      return ConvertSlowly(in, i, to, n, lineBreakText);
                    });
}

char16_t FromAnsiByte(unsigned char byte) {
  if (byte < 0x80 || byte >= 0xA0) return byte;
  const char16_t c = kBytes80To9F[byte - 0x80];
  return c != 0 ? c : char16_t{byte};
}

void FromAnsiCodePage(std::string_view bytes, char16_t* to) {
  const auto* from = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  // Plain ASCII a block at a time, widened with zeros; a block with any other byte goes one byte
  // at a time through the table.
  for (; i + kBlock <= n; i += kBlock) {
    if (simd::WidenAscii<kBlock>(from + i, to + i)) continue;
    for (std::size_t k = i; k < i + kBlock; ++k) to[k] = FromAnsiByte(from[k]);
  }
  // Short values, list entries most of all, end in a tail of under 16 bytes: 8 at a time first.
  if (i + 8 <= n && simd::WidenAscii<8>(from + i, to + i)) i += 8;
  for (; i < n; ++i) to[i] = FromAnsiByte(from[i]);
}

void AppendFromAnsiCodePage(std::u16string& out, std::string_view bytes) {
  const std::size_t at = out.size();
  out.resize(at + bytes.size());
  FromAnsiCodePage(bytes, out.data() + at);
}

AnsiText ToAnsiCodePage(std::u16string_view text) {
  AnsiBuilder builder(text.size());
  builder.Append(text);
  return builder.Finish();
}

}  // namespace quillory
