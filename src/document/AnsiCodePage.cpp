#include "AnsiCodePage.h"

#include <algorithm>
#include <bit>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
bool IsPlainAscii(char16_t c) { return static_cast<unsigned>(c) - 1 < 0x7F; }

// Text is converted 16 code units at a time: the block is stored packed to bytes, and the run of
// plain ASCII at its start (up to a CR, when line breaks are replaced) is kept. Only the character
// that ends the run goes the slow way, one at a time.
constexpr std::size_t kBlock = 16;

// Stores `kBlock` bytes at `out` and returns a bit per unit, set where the unit is not plain
// ASCII (or is a CR, when asked). Bytes from the first set bit on are scratch that later output
// overwrites.
template <bool kStopAtCr>
unsigned CopyBlock(const char16_t* in, char* out) {
#if defined(__SSE2__)
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8));
  // c - 1 wraps NUL round to 0xFFFF; adding 0x7F81 with saturation then reaches the top bit
  // exactly when c - 1 >= 0x7F, that is for every unit that is not 1..0x7F.
  const __m128i one = _mm_set1_epi16(1);
  const __m128i reach = _mm_set1_epi16(0x7F81);
  __m128i badA = _mm_adds_epu16(_mm_sub_epi16(a, one), reach);
  __m128i badB = _mm_adds_epu16(_mm_sub_epi16(b, one), reach);
  if constexpr (kStopAtCr) {
    const __m128i cr = _mm_set1_epi16(u'\r');
    badA = _mm_or_si128(badA, _mm_cmpeq_epi16(a, cr));
    badB = _mm_or_si128(badB, _mm_cmpeq_epi16(b, cr));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(a, b));
  // Signed saturation keeps each unit's top bit as its byte's top bit.
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(badA, badB)));
#else
  unsigned bad = 0;
  for (unsigned k = 0; k < kBlock; ++k) {
    out[k] = static_cast<char>(in[k]);
    if (!IsPlainAscii(in[k]) || (kStopAtCr && in[k] == u'\r')) bad |= 1u << k;
  }
  return bad;
#endif
}

// How many units at the start of a block are plain.
unsigned PlainPrefix(unsigned badBits) {
  return static_cast<unsigned>(std::countr_zero(badBits | (1u << kBlock)));
}

}  // namespace

AnsiBuilder::AnsiBuilder(std::size_t expectedBytes) {
  text_.bytes.resize(expectedBytes);
  next_ = text_.bytes.data();
  end_ = next_ + text_.bytes.size();
}

void AnsiBuilder::Grow(std::size_t bytes) {
  const std::size_t used = static_cast<std::size_t>(next_ - text_.bytes.data());
  text_.bytes.resize(std::max(used + bytes, 2 * text_.bytes.size()));
  next_ = text_.bytes.data() + used;
  end_ = text_.bytes.data() + text_.bytes.size();
}

void AnsiBuilder::Replaced(char32_t c) {
  if (seen_.empty()) seen_.resize(kCodePoints / 64);
  std::uint64_t& word = seen_[c / 64];
  const std::uint64_t bit = std::uint64_t{1} << (c % 64);
  if (word & bit) return;
  word |= bit;
  text_.replaced.push_back(c);
}

template <bool kReplaceLineBreaks>
void AnsiBuilder::Convert(std::u16string_view text, std::string_view lineBreak) {
  const char16_t* const in = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  // Units just before `i` that a block copied one to one; a short tail can overlap them.
  std::size_t copied = 0;
  // Apart from line breaks, never more bytes than code units: room is made a chunk at a time.
  constexpr std::size_t kChunk = 64 * kBlock;
  while (i < n) {
    const std::size_t chunkEnd = std::min(n, i + kChunk);
    Room(chunkEnd - i);
    char* out = next_;
    while (i < chunkEnd) {
      // The common case, a tight loop of whole plain blocks.
      unsigned badBits = 0;
      for (; i + kBlock <= chunkEnd; i += kBlock, out += kBlock, copied += kBlock) {
        badBits = CopyBlock<kReplaceLineBreaks>(in + i, out);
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
            PlainPrefix(CopyBlock<kReplaceLineBreaks>(in + i - overlap, out - overlap)) - overlap;
        i += plain;
        out += plain;
        if (i == chunkEnd) break;
      }

      const char16_t c = in[i++];
      copied = 0;
      if (IsPlainAscii(c)) {
        if constexpr (kReplaceLineBreaks) {
          if (c == u'\r' && i < n && in[i] == u'\n') {
            ++i;
            next_ = out;
            Room(lineBreak.size() + (chunkEnd - i));
            if (!lineBreak.empty()) std::memcpy(next_, lineBreak.data(), lineBreak.size());
            out = next_ + lineBreak.size();
            continue;
          }
        }
        *out++ = static_cast<char>(c);
      } else if (c >= 0xA0 && c <= 0xFF) {
        *out++ = static_cast<char>(c);
      } else if (const char byte = ExtraByte(c); byte != 0) {
        *out++ = byte;
      } else if (IsHighSurrogate(c) && i < n && IsLowSurrogate(in[i])) {
        *out++ = kReplacement;
        Replaced(0x10000 + ((char32_t{c} - 0xD800) << 10) + (in[i++] - 0xDC00));
      } else {
        *out++ = kReplacement;
        Replaced(c);
      }
    }
    next_ = out;
  }
}

void AnsiBuilder::Append(std::u16string_view text) { Convert<false>(text, {}); }

void AnsiBuilder::AppendReplacingLineBreaks(std::u16string_view text, std::string_view lineBreak) {
  Convert<true>(text, lineBreak);
}

AnsiText AnsiBuilder::Finish() {
  text_.bytes.resize(static_cast<std::size_t>(next_ - text_.bytes.data()));
  next_ = end_ = nullptr;
  return std::move(text_);
}

AnsiText ToAnsiCodePage(std::u16string_view text) {
  AnsiBuilder builder(text.size());
  builder.Append(text);
  return builder.Finish();
}

}  // namespace quillory
