#include "Utf8Builder.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Simd.h"

namespace quillory {

Utf8Builder::Utf8Builder(std::size_t expectedBytes) : GrowingBuffer(expectedBytes) {}

void Utf8Builder::Replaced(char32_t c) {
  if (std::find(text_.replaced.begin(), text_.replaced.end(), c) == text_.replaced.end())
    text_.replaced.push_back(c);
}

void Utf8Builder::AppendAscii(std::string_view bytes) {
  if (bytes.empty()) return;  // Its data may be null, which memcpy must not see.
  Room(bytes.size());
  std::memcpy(next_, bytes.data(), bytes.size());
  next_ += bytes.size();
}

void Utf8Builder::Append(std::u16string_view text) {
  Room(text.size() + kSlack);
  next_ = reinterpret_cast<char*>(Encode<false>(text, {}, reinterpret_cast<unsigned char*>(next_)));
}

// Writes `text` at `out`, which has room for a byte a unit and kSlack more (what plain ASCII
// takes), and returns where it ended; a character of more bytes, or a line break, makes more room
// when it needs it, so that the same room is left after it. Plain ASCII goes sixteen, eight or
// four units at a time; any other unit, a NUL or (when asked) a CR is taken on its own. With
// kLineBreaks each CR LF pair is written as `lineBreak`.
template <bool kLineBreaks>
unsigned char* Utf8Builder::Encode(std::u16string_view text, std::string_view lineBreak,
                                   unsigned char* out) {
  const char16_t* in = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const auto run = [&](auto units) {
      constexpr unsigned kUnits = decltype(units)::value;
      const unsigned stops =
          simd::NarrowUnits<kUnits, kLineBreaks>(in + i, reinterpret_cast<char*>(out));
      const auto plain =
          stops == 0 ? std::size_t{kUnits} : static_cast<std::size_t>(std::countr_zero(stops));
      out += plain;
      i += plain;
      return stops == 0;
    };
    if (n - i >= 16) {
      if (run(std::integral_constant<unsigned, 16>())) continue;
    } else if (n - i >= 8) {
      if (run(std::integral_constant<unsigned, 8>())) continue;
    } else if (n - i >= 4) {
      if (run(std::integral_constant<unsigned, 4>())) continue;
    }
    if (i == n) break;
    // Room for this character's four bytes at the most, or the line break, and a byte for each
    // unit after it, as at the start.
    if (const std::size_t room = std::max<std::size_t>(4, lineBreak.size()) + (n - i) + kSlack;
        static_cast<std::size_t>(reinterpret_cast<unsigned char*>(end_) - out) < room) {
      next_ = reinterpret_cast<char*>(out);
      Grow(room);
      out = reinterpret_cast<unsigned char*>(next_);
    }
    char32_t c = in[i++];
    if (c < 0x80) {
      if (kLineBreaks && c == u'\r' && i < n && in[i] == u'\n') {
        std::memcpy(out, lineBreak.data(), lineBreak.size());
        out += lineBreak.size();
        ++i;
        continue;
      }
      *out++ = static_cast<unsigned char>(c);
      continue;
    }
    if (c < 0x800) {
      *out++ = static_cast<unsigned char>(0xC0 | (c >> 6));
      *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
      continue;
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
      if (c <= 0xDBFF && i < n && in[i] >= 0xDC00 && in[i] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (in[i++] - 0xDC00);
        *out++ = static_cast<unsigned char>(0xF0 | (c >> 18));
        *out++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        continue;
      }
      Replaced(c);
      c = 0xFFFD;
    }
    *out++ = static_cast<unsigned char>(0xE0 | (c >> 12));
    *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
  }
  return out;
}

void Utf8Builder::AppendLabelledLine(std::string_view label, std::size_t width,
                                     std::u16string_view value) {
  Room(kLabelRoom + 2 + value.size() + 2 + kSlack);
  char* out = PutLabel(next_, label, width);
  out = reinterpret_cast<char*>(Encode<false>(value, {}, reinterpret_cast<unsigned char*>(out)));
  // Encode leaves room for kSlack bytes after what it wrote.
  std::memcpy(out, "\r\n", 2);
  next_ = out + 2;
}

namespace {

// Writes the `n` units at `in` as bytes at `out` when they are all plain ASCII, and says whether
// they were; `out` has room for n + 16 bytes, and what lies past n is scratch.
bool NarrowPlain(const char16_t* in, std::size_t n, unsigned char* out) {
  auto* bytes = reinterpret_cast<char*>(out);
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16)
    if (simd::NarrowUnits<16, false>(in + i, bytes + i) != 0) return false;
  if (n - i >= 8) {
    if (simd::NarrowUnits<8, false>(in + i, bytes + i) != 0) return false;
    i += 8;
  }
  if (n - i >= 4) {
    if (simd::NarrowUnits<4, false>(in + i, bytes + i) != 0) return false;
    i += 4;
  }
  for (; i < n; ++i) {
    if (!simd::IsPlainAscii(in[i])) return false;
    bytes[i] = static_cast<char>(in[i]);
  }
  return true;
}

}  // namespace

void Utf8Builder::AppendJoined(const std::vector<std::u16string>& pieces,
                               std::string_view separator) {
  // A separator of up to 16 bytes is one store of this padded copy.
  char padded[16] = {};
  const bool shortSeparator = separator.size() <= sizeof padded;
  if (shortSeparator && !separator.empty()) std::memcpy(padded, separator.data(), separator.size());
  auto* out = reinterpret_cast<unsigned char*>(next_);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::u16string& piece = pieces[i];
    const std::size_t room = separator.size() + piece.size() + kSlack;
    if (static_cast<std::size_t>(reinterpret_cast<unsigned char*>(end_) - out) < room) {
      next_ = reinterpret_cast<char*>(out);
      Grow(room);
      out = reinterpret_cast<unsigned char*>(next_);
    }
    if (i != 0) {
      if (shortSeparator)
        std::memcpy(out, padded, sizeof padded);
      else
        std::memcpy(out, separator.data(), separator.size());
      out += separator.size();
    }
    // Most entries are plain ASCII, written in one go; any other is written again in full.
    if (NarrowPlain(piece.data(), piece.size(), out))
      out += piece.size();
    else
      out = Encode<false>(piece, {}, out);
  }
  next_ = reinterpret_cast<char*>(out);
}

void Utf8Builder::AppendReplacingLineBreaks(std::u16string_view text, std::string_view lineBreak) {
  Room(text.size() + kSlack);
  next_ = reinterpret_cast<char*>(
      Encode<true>(text, lineBreak, reinterpret_cast<unsigned char*>(next_)));
}

}  // namespace quillory
