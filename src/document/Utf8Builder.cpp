#include "Utf8Builder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace quillory {

Utf8Builder::Utf8Builder(std::size_t expectedBytes) {
  text_.bytes.data_ = AllocateBuffer(expectedBytes);
  next_ = text_.bytes.data_.get();
  end_ = next_ + expectedBytes;
}

void Utf8Builder::Grow(std::size_t bytes) {
  char* const start = text_.bytes.data_.get();
  const auto used = static_cast<std::size_t>(next_ - start);
  const std::size_t capacity = std::max(used + bytes, 2 * static_cast<std::size_t>(end_ - start));
  BufferPtr grown = AllocateBuffer(capacity);
  if (used != 0) std::memcpy(grown.get(), start, used);
  text_.bytes.data_ = std::move(grown);
  next_ = text_.bytes.data_.get() + used;
  end_ = text_.bytes.data_.get() + capacity;
}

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
  const char16_t* in = text.data();
  const std::size_t n = text.size();
  // Three bytes a unit at the most (a pair's two units give four).
  Room(3 * n);
  // Through a local: a store through the buffer could otherwise change next_.
  auto* out = reinterpret_cast<unsigned char*>(next_);
  std::size_t i = 0;
  while (i < n) {
    // Plain ASCII four units at a time.
    while (i + 4 <= n) {
      std::uint64_t four;
      std::memcpy(&four, in + i, sizeof four);
      if ((four & 0xFF80FF80FF80FF80u) != 0) break;
      out[0] = static_cast<unsigned char>(in[i]);
      out[1] = static_cast<unsigned char>(in[i + 1]);
      out[2] = static_cast<unsigned char>(in[i + 2]);
      out[3] = static_cast<unsigned char>(in[i + 3]);
      out += 4;
      i += 4;
    }
    if (i == n) break;
    char32_t c = in[i++];
    if (c < 0x80) {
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
  next_ = reinterpret_cast<char*>(out);
}

void Utf8Builder::AppendLabelledLine(std::string_view label, std::size_t width,
                                     std::u16string_view value) {
  AppendAscii(label);
  if (width > label.size()) {
    Room(width - label.size());
    std::memset(next_, ' ', width - label.size());
    next_ += width - label.size();
  }
  AppendAscii(": ");
  Append(value);
  AppendAscii("\r\n");
}

void Utf8Builder::AppendJoined(const std::vector<std::u16string>& pieces,
                               std::string_view separator) {
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i != 0) AppendAscii(separator);
    Append(pieces[i]);
  }
}

void Utf8Builder::AppendReplacingLineBreaks(std::u16string_view text, std::string_view lineBreak) {
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(u"\r\n", start);
    if (end == std::u16string_view::npos) {
      Append(text.substr(start));
      return;
    }
    Append(text.substr(start, end - start));
    AppendAscii(lineBreak);
    start = end + 2;
  }
}

AnsiText Utf8Builder::Finish() {
  text_.bytes.size_ = static_cast<std::size_t>(next_ - text_.bytes.data());
  next_ = end_ = nullptr;
  return std::move(text_);
}

}  // namespace quillory
