#include "AnsiCodePage.h"

#include <cstddef>
#include <cstdint>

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

// The byte for a character outside ASCII and Latin-1, or 0 when the code page has none.
char ExtraByte(char16_t c) {
  if (c < 0x100) return 0;
  for (std::size_t i = 0; i < std::size(kBytes80To9F); ++i)
    if (kBytes80To9F[i] == c) return static_cast<char>(0x80 + i);
  return 0;
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Collects each replaced character once, in order of first appearance. The set of seen characters
// is a bit per code point, made only when the first replacement happens.
class ReplacedCharacters {
 public:
  explicit ReplacedCharacters(std::vector<char32_t>& list) : list_(list) {}

  void Add(char32_t c) {
    if (seen_.empty()) seen_.resize(kCodePoints / 64);
    std::uint64_t& word = seen_[c / 64];
    const std::uint64_t bit = std::uint64_t{1} << (c % 64);
    if (word & bit) return;
    word |= bit;
    list_.push_back(c);
  }

 private:
  static constexpr std::size_t kCodePoints = 0x110000;
  std::vector<char32_t>& list_;
  std::vector<std::uint64_t> seen_;
};

}  // namespace

AnsiText ToAnsiCodePage(std::u16string_view text) {
  AnsiText result;
  // Never more bytes than code units: a surrogate pair gives one.
  result.bytes.resize(text.size());
  ReplacedCharacters replaced(result.replaced);

  const char16_t* in = text.data();
  const std::size_t n = text.size();
  char* const begin = result.bytes.data();
  char* out = begin;
  std::size_t i = 0;
  while (i < n) {
    // Runs of printable ASCII are copied a block at a time. The test has no early exit, so the
    // compiler turns both loops into vector code.
    constexpr std::size_t kBlock = 32;
    if (i + kBlock <= n) {
      char16_t bits = 0;
      bool nul = false;
      for (std::size_t k = 0; k < kBlock; ++k) {
        bits |= in[i + k];
        nul |= in[i + k] == 0;
      }
      if (bits < 0x80 && !nul) {
        for (std::size_t k = 0; k < kBlock; ++k) out[k] = static_cast<char>(in[i + k]);
        out += kBlock;
        i += kBlock;
        continue;
      }
    }

    const char16_t c = in[i++];
    // NUL is replaced too: a NUL byte in a text file reads as corruption to most tools.
    if ((c != 0 && c < 0x80) || (c >= 0xA0 && c <= 0xFF)) {
      *out++ = static_cast<char>(c);
    } else if (const char byte = ExtraByte(c); byte != 0) {
      *out++ = byte;
    } else if (IsHighSurrogate(c) && i < n && IsLowSurrogate(in[i])) {
      const char32_t codePoint = 0x10000 + ((char32_t{c} - 0xD800) << 10) + (in[i++] - 0xDC00);
      *out++ = kReplacement;
      replaced.Add(codePoint);
    } else {
      *out++ = kReplacement;
      replaced.Add(c);
    }
  }
  result.bytes.resize(static_cast<std::size_t>(out - begin));
  return result;
}

}  // namespace quillory
