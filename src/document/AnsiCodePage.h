#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "LargeBuffer.h"

namespace quillory {

// The bytes of converted text. Unlike a std::string, the buffer is not zero-filled before it is
// written: the conversion writes every byte exactly once. Reads as a std::string_view, and
// converts to a std::string (a copy) where one is needed.
class AnsiBytes {
 public:
  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const char* begin() const { return data(); }
  const char* end() const { return data() + size_; }
  char operator[](std::size_t i) const { return data_[i]; }
  operator std::string_view() const { return {data(), size_}; }
  operator std::string() const { return std::string(data(), size_); }

  friend bool operator==(const AnsiBytes& a, const AnsiBytes& b) {
    return std::string_view(a) == std::string_view(b);
  }
  friend bool operator==(const AnsiBytes& a, std::string_view b) {
    return std::string_view(a) == b;
  }

 private:
  friend class GrowingBuffer;
  BufferPtr data_;
  std::size_t size_ = 0;
};

// A '?' written for a character the code page cannot hold: where it stands in the bytes, and the
// character it stands for.
struct ReplacedPlace {
  std::size_t offset;
  char32_t character;
  bool operator==(const ReplacedPlace&) const = default;
};

// Whether a conversion lists where each replaced character went, as a preview marks them; a file
// being written needs only which characters they were.
enum class ReplacedPlaces : bool { NotKept, Kept };

struct AnsiText {
  // One byte per character: Windows-1252, '?' for every character it cannot hold.
  AnsiBytes bytes;
  // The characters that became '?', each once, in order of first appearance. A lone surrogate is
  // reported as its own code unit.
  std::vector<char32_t> replaced;
  // Every '?' that stands for a replaced character, in order; empty unless ReplacedPlaces::Kept.
  std::vector<ReplacedPlace> places;
};

// Converts UTF-16 text to Windows-1252. A surrogate pair is one character and gives one byte;
// a lone surrogate and NUL give one '?' each.
AnsiText ToAnsiCodePage(std::u16string_view text);

// The character a Windows-1252 byte stands for. The five bytes the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the control characters of the same value.
char16_t FromAnsiByte(unsigned char byte);

// Writes Windows-1252 bytes as UTF-16 at `out`, one code unit per byte.
void FromAnsiCodePage(std::string_view bytes, char16_t* out);

// Appends Windows-1252 bytes to `out` as UTF-16, one code unit per byte.
void AppendFromAnsiCodePage(std::u16string& out, std::string_view bytes);

// Where a builder that streams its bytes hands them, a piece at a time, in order: a file being
// written, say. Write may throw to stop the build (a disk that is full); the builder leaves the
// exception to its caller.
class ByteSink {
 public:
  virtual void Write(std::string_view bytes) = 0;

 protected:
  ~ByteSink() = default;
};

// The buffer a builder writes a file's bytes into: the text being built, where its next byte goes
// and where the room ends. It grows to twice its size, or more, when a write needs more room; a
// buffer that streams into a sink instead hands what it holds to the sink and starts again from
// its beginning, so a file of any size is built in a buffer of a fixed size.
class GrowingBuffer {
 public:
  // Bytes written as they are: fixed text that is ASCII already, or a byte order mark. Inline, so
  // that the layout's fixed lines are stored as constants.
  void AppendAscii(std::string_view bytes) {
    if (bytes.empty()) return;  // Its data may be null, which memcpy must not see.
    Room(bytes.size());
    char* const out = next_;
    std::memcpy(out, bytes.data(), bytes.size());
    next_ = out + bytes.size();
  }
  // The bytes written, handed over; the buffer is empty afterwards. A streaming buffer hands the
  // last of its bytes to the sink and gives none.
  AnsiText Finish();

  // The size of a streaming buffer: small enough to stay in a processor's cache, so that the sink
  // reads what was just written from there, and large enough that its calls are few.
  static constexpr std::size_t kStreamPiece = std::size_t{256} << 10;

 protected:
  // `expectedBytes` is a guess; the buffer grows past it when needed. With a sink, the buffer
  // holds at most kStreamPiece (or what one write needs) and streams into it.
  explicit GrowingBuffer(std::size_t expectedBytes, ByteSink* sink = nullptr);
  void Room(std::size_t bytes) {
    if (static_cast<std::size_t>(end_ - next_) < bytes) Grow(bytes);
  }
  void Grow(std::size_t bytes);
  // Labels are shorter than this, and widths at most this.
  static constexpr std::size_t kLabelRoom = 48;
  // Writes `label` (ASCII) left-aligned in `width` spaces and then ": " at `out`, which has room
  // for kLabelRoom + 2 bytes, and gives where it ended. Inline, so that the form's fixed labels
  // are stored as constants; the limits cost nothing there.
  static char* PutLabel(char* out, std::string_view label, std::size_t width) {
    static constexpr char kSpaces[kLabelRoom + 1] =
        "                                                ";
    const std::size_t labelSize = std::min(label.size(), kLabelRoom);
    std::memcpy(out, kSpaces, kLabelRoom);
    if (labelSize != 0) std::memcpy(out, label.data(), labelSize);
    out += std::min(std::max(width, labelSize), kLabelRoom);
    std::memcpy(out, ": ", 2);
    return out + 2;
  }
  // Room for a loop that keeps its write position and the buffer's end in locals `out` and
  // `end`, which it updates.
  void Room(char*& out, char*& end, std::size_t bytes) {
    if (static_cast<std::size_t>(end - out) >= bytes) return;
    next_ = out;
    Grow(bytes);
    out = next_;
    end = end_;
  }
  // Appends `text` with `lineBreak` (ASCII) in place of each CR LF pair in it. Plain ASCII goes a
  // window of 64 units at a time, the same for every encoding; from a character outside ASCII,
  // convertSlowly(in, i, to, n, lineBreak) writes in[i, to) of the n units at `in` one character
  // at a time, making its own room, and gives where it stopped: `to`, or one past it when a pair
  // of units ends there. Defined in PlainAscii.h, for the builders' own files.
  template <class ConvertSlowly>
  void ReplaceLineBreaks(std::u16string_view text, std::string_view lineBreak,
                         ConvertSlowly convertSlowly);
  // Appends the pieces with `separator` (ASCII) between each two. An entry of plain ASCII of 8
  // to 32 units, as most are, is written the same for every encoding; appendSlowly(piece) writes
  // any other, making its own room. Defined in PlainAscii.h, for the builders' own files.
  template <class AppendSlowly>
  void JoinPieces(const std::vector<std::u16string>& pieces, std::string_view separator,
                  AppendSlowly appendSlowly);
  // Where `at` stands in the bytes written; not for a streaming buffer.
  std::size_t OffsetOf(const char* at) const {
    return static_cast<std::size_t>(at - text_.bytes.data());
  }

  AnsiText text_;
  ByteSink* sink_;
  // The buffer being written: text_.bytes's, whose size is set at Finish.
  char* next_;
  char* end_;
};

// Builds Windows-1252 text from many pieces straight into one buffer, so a file can be compiled
// into its bytes in one pass. The result equals ToAnsiCodePage of the pieces joined, provided no
// surrogate pair is split between two pieces.
class AnsiBuilder : public GrowingBuffer {
 public:
  // `expectedBytes` is a guess; the buffer grows past it when needed.
  explicit AnsiBuilder(std::size_t expectedBytes, ReplacedPlaces places = ReplacedPlaces::NotKept);
  // Streams into `sink`; where replaced characters went is not kept.
  AnsiBuilder(std::size_t expectedBytes, ByteSink& sink);

  void Append(std::u16string_view text);
  // One line of a form: `label` (ASCII, shorter than 48) left-aligned in `width` spaces (at most
  // 48), then ": ", `value` and CR LF. Inline, so that the form's fixed labels are stored as
  // constants: most lines hold an empty or short value.
  void AppendLabelledLine(std::string_view label, std::size_t width, std::u16string_view value) {
    Room(kLabelRoom + 2 + value.size() + 2);
    // Through a local: every store through the buffer could otherwise change next_.
    char* out = PutLabel(next_, label, width);
    if (value.empty()) {
      std::memcpy(out, "\r\n", 2);
      next_ = out + 2;
    } else {
      next_ = out;
      AppendValueLine(value);
    }
  }
  // Appends the pieces with `separator`, which is ASCII, between each two.
  void AppendJoined(const std::vector<std::u16string>& pieces, std::string_view separator);
  // Appends `text` with `lineBreak` (ASCII) written in place of each CR LF pair in it.
  void AppendReplacingLineBreaks(std::u16string_view text, std::string_view lineBreak);

 private:
  // Converts `text` with no shortcut: every character that is not plain ASCII is looked at.
  void Convert(std::u16string_view text);
  // Writes the byte for the character at in[i] (a surrogate pair with in[i + 1]) at `out` and
  // returns how many units it took.
  std::size_t PutCharacter(const char16_t* in, std::size_t i, std::size_t n, char* out);
  // Converts in[i, to) one character at a time, with `lineBreak` in place of each CR LF pair, and
  // returns where it stopped: `to`, or one past it when the last pair ends there.
  std::size_t ConvertSlowly(const char16_t* in, std::size_t i, std::size_t to, std::size_t n,
                            std::string_view lineBreak);
  // Appends `value` and CR LF; room has been made for them if the value is plain ASCII.
  void AppendValueLine(std::u16string_view value);
  // `c` became the '?' at `out`.
  void Replaced(char32_t c, const char* out);

  // A bit per code point for the characters replaced so far; made once many are.
  std::vector<std::uint64_t> seen_;
  bool keepPlaces_;
};

}  // namespace quillory
