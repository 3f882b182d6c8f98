#include "MapTextDecoding.h"

#include <cstdint>
#include <cstring>

#include "Simd.h"

namespace quillory::reading {

namespace {

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at p (n bytes available) and its code point, or 0
// when the bytes there are not one. Overlong forms, surrogates and values past U+10FFFF are not.
std::size_t Utf8Sequence(const unsigned char* p, std::size_t n, char32_t& c) {
  const unsigned char b = p[0];
  if (b < 0x80) {
    c = b;
    return 1;
  }
  std::size_t length;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
    c = b & 0x1Fu;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    c = b & 0x0Fu;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    c = b & 0x07u;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (n < length || p[1] < low || p[1] > high) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if (!IsContinuation(p[k])) return 0;
    c = (c << 6) | (p[k] & 0x3Fu);
  }
  return length;
}

}  // namespace

ByteFacts Survey(std::string_view bytes) {
  ByteFacts facts;
  const auto note = [&facts](unsigned char b) {
    facts.nul |= b == 0;
    facts.nonAscii |= b >= 0x80;
    facts.undefinedInCodePage |= b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
  };
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  // Sixty-four bytes at a time, then eight: none at or above 0x80 and none zero leaves nothing to
  // note.
  for (; i + 64 <= n; i += 64)
    if (!simd::AllPlainAscii64(p + i))
      for (std::size_t k = 0; k < 64; ++k) note(p[i + k]);
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    // No byte at or above 0x80 and no zero byte: nothing to note in these eight.
    if (((word | ((word - kOnes) & ~word)) & kHighs) == 0) continue;
    for (std::size_t k = 0; k < 8; ++k) note(p[i + k]);
  }
  for (; i < n; ++i) note(p[i]);
  return facts;
}

bool IsValidUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      if ((word & 0x8080808080808080) == 0) {
        i += 8;
        continue;
      }
    }
    char32_t c;
    const std::size_t length = Utf8Sequence(p + i, n - i, c);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

void AppendFromUtf8(Text& out, std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  out.reserve(out.size() + n);
  for (std::size_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      std::size_t end = i + 1;
      while (end < n && p[end] < 0x80) ++end;
      const std::size_t at = out.size();
      out.resize(at + (end - i));
      for (std::size_t k = i; k < end; ++k) out[at + k - i] = p[k];
      i = end;
      continue;
    }
    char32_t c;
    const std::size_t length = Utf8Sequence(p + i, n - i, c);
    if (length == 0) {
      out += FromAnsiByte(p[i++]);
    } else if (c < 0x10000) {
      out += static_cast<char16_t>(c);
      i += length;
    } else {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      i += length;
    }
  }
}

std::size_t Utf16Size(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t units = 0;
  for (std::size_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      ++units;
      ++i;
      continue;
    }
    char32_t c;
    const std::size_t length = Utf8Sequence(p + i, n - i, c);
    // A stray byte is one unit, as a code page's; a sequence past U+FFFF two.
    units += length != 0 && c >= 0x10000 ? 2 : 1;
    i += length != 0 ? length : 1;
  }
  return units;
}

char16_t* FromUtf8(std::string_view bytes, char16_t* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      *out++ = p[i++];
      continue;
    }
    char32_t c;
    const std::size_t length = Utf8Sequence(p + i, n - i, c);
    if (length == 0) {
      *out++ = FromAnsiByte(p[i++]);
    } else if (c < 0x10000) {
      *out++ = static_cast<char16_t>(c);
      i += length;
    } else {
      *out++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      *out++ = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      i += length;
    }
  }
  return out;
}

namespace {

// FromAnsiByte, with no call for an ASCII byte.
char16_t Unit(unsigned char byte) { return byte < 0x80 ? char16_t{byte} : FromAnsiByte(byte); }

// Widens the 16 bytes at `in` to `out`.
void Widen16(const unsigned char* in, char16_t* out) {
  if (!simd::WidenAscii<16>(in, out))
    for (std::size_t k = 0; k < 16; ++k) out[k] = Unit(in[k]);
}

}  // namespace

char16_t* FromCodePageMarked(std::string_view bytes, const std::uint64_t* lineStarts,
                             char16_t* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  // Sixty-four bytes a word of marks, with a byte after them: where no line starts, they are
  // widened sixteen at a time. Otherwise each byte has a CR LF written before it, kept before a
  // marked one, and its unit after that, with no branch, for in short lines the marks come too
  // often to guess; a CR LF not kept is written over by the unit and the one after it.
  for (; i + 64 < n; i += 64) {
    const std::uint64_t starts = lineStarts[i / 64];
    if (starts == 0) {
      for (std::size_t k = 0; k < 64; k += 16) Widen16(p + i + k, out + k);
      out += 64;
      continue;
    }
    for (std::size_t k = 0; k < 64; ++k) {
      out[0] = u'\r';
      out[1] = u'\n';
      out += 2 * static_cast<std::size_t>((starts >> k) & 1u);
      *out++ = Unit(p[i + k]);
    }
  }
  for (; i < n; ++i) {
    if (((lineStarts[i / 64] >> (i % 64)) & 1u) != 0) {
      *out++ = u'\r';
      *out++ = u'\n';
    }
    *out++ = Unit(p[i]);
  }
  return out;
}

}  // namespace quillory::reading
