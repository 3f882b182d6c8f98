#include "MapTextReader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <utility>

#include "AnsiCodePage.h"
#include "LargeBuffer.h"
#include "MapTextLayout.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillory {

namespace {

constexpr std::u16string_view kBreak = u"\r\n";
using layout::kFooterStart;
using layout::kSeparatorLine;
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// ---------------------------------------------------------------------------------------------
// Decoding

struct ByteFacts {
  bool nul = false;
  // One of the five bytes Windows-1252 leaves undefined, which a compile never writes.
  bool undefinedInCodePage = false;
  bool nonAscii = false;
};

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
#if defined(__SSE2__)
  // Sixty-four bytes at a time: none at or above 0x80 (no high bit in their union) and none zero
  // (their least is not zero) leaves nothing to note.
  const auto load = [p](std::size_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
  };
  for (; i + 64 <= n; i += 64) {
    const __m128i a = load(i), b = load(i + 16), c = load(i + 32), d = load(i + 48);
    const __m128i any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
    const __m128i least = _mm_min_epu8(_mm_min_epu8(a, b), _mm_min_epu8(c, d));
    const __m128i zero = _mm_cmpeq_epi8(least, _mm_setzero_si128());
    if (_mm_movemask_epi8(_mm_or_si128(any, zero)) == 0) continue;
    for (std::size_t k = 0; k < 64; ++k) note(p[i + k]);
  }
#endif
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

// A byte that starts no well-formed sequence reads as its Windows-1252 character, so a stray
// byte in an otherwise UTF-8 file keeps its most likely meaning.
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

class Decoder {
 public:
  Decoder(TextEncoding encoding, bool ascii)
      : utf8_(encoding == TextEncoding::Utf8), ascii_(ascii) {}
  // Every byte is below 0x80, so decoding is widening each byte as it is, in either encoding.
  bool Ascii() const { return ascii_; }
  void Append(Text& out, std::string_view bytes) const {
    if (utf8_)
      AppendFromUtf8(out, bytes);
    else
      AppendFromAnsiCodePage(out, bytes);
  }
  // Sets the empty `value` to `count` pieces joined by CR LF, and a final CR LF when asked;
  // piece(k) gives the bytes of piece k. In the code page every byte is one code unit, so the
  // value is sized once and written in place.
  template <class Piece>
  void Join(Text& value, std::size_t count, const Piece& piece, bool finalBreak = false) const {
    if (utf8_) {
      for (std::size_t k = 0; k < count; ++k) {
        if (k > 0) value += kBreak;
        AppendFromUtf8(value, piece(k));
      }
      if (finalBreak) value += kBreak;
      return;
    }
    if (count == 1 && !finalBreak) {
      AppendFromAnsiCodePage(value, piece(0));
      return;
    }
    std::size_t size = 2 * (count - 1) + (finalBreak ? 2 : 0);
    for (std::size_t k = 0; k < count; ++k) size += piece(k).size();
    value.reserve(size);
    AdviseHugePages(value.data(), size * sizeof(char16_t));
    value.resize(size);
    char16_t* out = value.data();
    for (std::size_t k = 0; k < count; ++k) {
      if (k > 0) {
        *out++ = u'\r';
        *out++ = u'\n';
      }
      const std::string_view bytes = piece(k);
      FromAnsiCodePage(bytes, out);
      out += bytes.size();
    }
    if (finalBreak) {
      *out++ = u'\r';
      *out = u'\n';
    }
  }
  Text operator()(std::string_view bytes) const {
    Text text;
    Append(text, bytes);
    return text;
  }

 private:
  bool utf8_;
  bool ascii_;
};

// ---------------------------------------------------------------------------------------------
// The program's own layout, read back exactly.
//
// The file is a fixed sequence of elements, each taking one or more whole lines. A value that
// holds line breaks spans several lines, and those lines may look like any other line of the
// layout, so the lines are matched against the sequence as an automaton that follows every
// possible reading at once (a bit per reading), and one reading that reaches the end is then
// traced back. Each value is checked to be one a compile writes unchanged (a trimmed value does
// not start or end with a space, a notes block holds more than spaces), so any complete reading
// compiles back to the same bytes.

using layout::Kind;

// An element of the layout as the lines are matched against it.
struct Element {
  Kind kind = Kind::Fixed;
  // The fixed line; or the label padded to its column with ": ", or the entry prefix.
  std::string text = {};
  // What starts a further entry or piece: the continuation line up to the value.
  std::string continuation = {};
  bool trimmed = false;
  // An optional block starts here; skipping it goes on at `skipTo`.
  bool optional = false;
  std::size_t skipTo = 0;
  Text MapInfo::*field = nullptr;
  EntryList MapInfo::*list = nullptr;
};

constexpr int kNoPhase = -1;
// Phase 1 of an element: its value as read so far could not be compiled back, so the element
// cannot end here (it may still go on).
constexpr int kCannotEnd = 1;

std::uint64_t Load8(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// Lines of the layout mostly differ in their first byte, which is tested before the rest; the rest
// is compared eight bytes at a time in place, as most lines are continuation lines whose prefix is
// tested once for each.
bool StartsWith(std::string_view line, std::string_view prefix) {
  const std::size_t n = prefix.size();
  if (line.size() < n || (n > 0 && line[0] != prefix[0])) return false;
  const char* a = line.data();
  const char* b = prefix.data();
  if (n < 8) {
    if (n < 4) return std::memcmp(a, b, n) == 0;
    // Two loads of four, overlapping.
    std::uint32_t x[2], y[2];
    std::memcpy(&x[0], a, 4);
    std::memcpy(&x[1], a + n - 4, 4);
    std::memcpy(&y[0], b, 4);
    std::memcpy(&y[1], b + n - 4, 4);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
  }
  std::uint64_t differ = 0;
  for (std::size_t i = 0; i + 8 < n; i += 8) differ |= Load8(a + i) ^ Load8(b + i);
  // The last eight bytes, overlapping those before.
  return (differ | (Load8(a + n - 8) ^ Load8(b + n - 8))) == 0;
}

bool EndsWithSpace(std::string_view line) { return !line.empty() && line.back() == ' '; }

bool HasNonSpace(std::string_view line) {
  return line.find_first_not_of(' ') != std::string_view::npos;
}

// The phase of element `e` after `line` as its first line, or kNoPhase.
int Enter(const Element& e, std::string_view line) {
  switch (e.kind) {
    case Kind::Fixed:
      return line == e.text ? 0 : kNoPhase;
    case Kind::Field: {
      if (!StartsWith(line, e.text)) return kNoPhase;
      if (!e.trimmed) return 0;
      const std::string_view rest = line.substr(e.text.size());
      if (!rest.empty() && rest.front() == ' ') return kNoPhase;
      return EndsWithSpace(rest) ? kCannotEnd : 0;
    }
    case Kind::Date:
    case Kind::Description:
    case Kind::List:
    case Kind::OtherMaps:
      return StartsWith(line, e.text) ? 0 : kNoPhase;
    case Kind::Notes:
      return HasNonSpace(line) ? 0 : kCannotEnd;
    case Kind::Legal:
      if (!line.empty() && line.front() == ' ') return kNoPhase;
      return line.empty() || EndsWithSpace(line) ? kCannotEnd : 0;
  }
  return kNoPhase;
}

// The phase of element `e` after `line` as a further line, or kNoPhase.
int Stay(const Element& e, std::string_view line) {
  switch (e.kind) {
    case Kind::Fixed:
    case Kind::Date:
      return kNoPhase;
    case Kind::Field:
      return e.trimmed && EndsWithSpace(line) ? kCannotEnd : 0;
    case Kind::Description:
      return StartsWith(line, e.continuation) ? 0 : kNoPhase;
    case Kind::List:
    case Kind::OtherMaps:
    case Kind::Notes:
      return 0;
    case Kind::Legal:
      return EndsWithSpace(line) ? kCannotEnd : 0;
  }
  return kNoPhase;
}

// The elements whose value, as read so far, may be one a compile cannot write back, and so have a
// phase 1 (a state of their own) besides phase 0.
constexpr bool HasCannotEndPhase(const layout::Element& e) {
  return (e.kind == Kind::Field && e.trimmed) || e.kind == Kind::Notes || e.kind == Kind::Legal;
}

// A set of states, one bit each: the dead ends MatchLayout remembers for a line.
using States = std::uint64_t;

constexpr std::size_t kStateCount =
    std::size(layout::kElements) +
    static_cast<std::size_t>(std::count_if(std::begin(layout::kElements),
                                           std::end(layout::kElements), HasCannotEndPhase));
static_assert(kStateCount <= std::numeric_limits<States>::digits,
              "every state of the layout needs a bit of its own in States");

class Layout {
 public:
  Layout() {
    for (const layout::Element& from : layout::kElements) {
      Element e{from.kind, std::string(from.text)};
      switch (from.kind) {
        case Kind::Field:
        case Kind::Date:
          e.text = Labelled(from.text, from.column);
          break;
        case Kind::Description:
        case Kind::List:
          e.text = Labelled(from.text, from.column);
          e.continuation = Labelled("", from.column);
          break;
        case Kind::OtherMaps:
          e.continuation = e.text;
          break;
        case Kind::Fixed:
        case Kind::Notes:
        case Kind::Legal:
          break;
      }
      e.trimmed = from.trimmed;
      e.optional = from.blockLength > 0;
      e.skipTo = elements_.size() + from.blockLength;
      e.field = from.field;
      e.list = from.list;
      elements_.push_back(std::move(e));
    }

    // Which elements may follow each one: the next, and past every optional block that starts
    // there. The end of the sequence counts as an element of its own.
    end_ = elements_.size();
    next_.resize(end_);
    for (std::size_t e = 0; e < end_; ++e) {
      std::size_t j = e + 1;
      next_[e].push_back(j);
      while (j < end_ && elements_[j].optional) {
        j = elements_[j].skipTo;
        next_[e].push_back(j);
      }
    }
    // States: element e in phase 0 is state e; the elements that have a phase 1 get a state each
    // after those.
    for (std::size_t e = 0; e < end_; ++e) {
      const bool twoPhases = HasCannotEndPhase(layout::kElements[e]);
      cannotEndState_.push_back(twoPhases ? end_ + stateElement_.size() : end_);
      if (twoPhases) stateElement_.push_back(e);
    }
  }

  std::size_t Size() const { return end_; }
  const Element& operator[](std::size_t e) const { return elements_[e]; }

  std::size_t ElementOf(unsigned state) const {
    return state < end_ ? state : stateElement_[state - end_];
  }
  bool CanEnd(unsigned state) const { return state < end_; }
  unsigned State(std::size_t element, int phase) const {
    return static_cast<unsigned>(phase == 0 ? element : cannotEndState_[element]);
  }

  // Successors of `state` when `line` comes next, in the order a reading prefers them: entering
  // the element furthest along the layout first, staying in the same element last. Try `k` is one
  // of them, or kNoMatch when the line does not fit that one, or kTried once all were tried.
  static constexpr int kNoMatch = -1;
  static constexpr int kTried = -2;
  int Successor(unsigned state, std::string_view line, std::size_t k) const {
    const std::size_t e = ElementOf(state);
    const std::vector<std::size_t>& next = next_[e];
    if (k < next.size()) {
      const std::size_t j = next[next.size() - 1 - k];
      if (!CanEnd(state) || j == end_) return kNoMatch;
      const int phase = Enter(elements_[j], line);
      return phase == kNoPhase ? kNoMatch : static_cast<int>(State(j, phase));
    }
    if (k > next.size()) return kTried;
    const int phase = Stay(elements_[e], line);
    return phase == kNoPhase ? kNoMatch : static_cast<int>(State(e, phase));
  }

  // What starts every further line of the element in `state` that no following element can take
  // (the description's and the lists' continuation lines), or nothing.
  std::string_view RunPrefix(unsigned state) const {
    const Element& e = elements_[ElementOf(state)];
    const bool runs =
        e.kind == Kind::Description || e.kind == Kind::List || e.kind == Kind::OtherMaps;
    return runs && CanEnd(state) ? std::string_view(e.continuation) : std::string_view();
  }

  bool Accepts(unsigned state) const {
    const std::vector<std::size_t>& next = next_[ElementOf(state)];
    return CanEnd(state) && std::find(next.begin(), next.end(), end_) != next.end();
  }

 private:
  static std::string Labelled(std::string_view label, std::size_t column) {
    std::string text(label);
    text.resize(column - 1, ' ');
    text += ": ";
    return text;
  }

  std::vector<Element> elements_;
  std::vector<std::vector<std::size_t>> next_;
  std::vector<std::size_t> cannotEndState_;
  std::vector<std::size_t> stateElement_;
  std::size_t end_ = 0;
};

const Layout& TheLayout() {
  static const Layout layout;
  return layout;
}

enum class LineEnd { CrLf, Lf, Cr };

LineEnd FirstLineEnd(std::string_view bytes) {
  // A plain search: the set form of the search looks each byte up in the set with a call.
  const auto found =
      std::find_if(bytes.begin(), bytes.end(), [](char c) { return c == '\r' || c == '\n'; });
  if (found == bytes.end() || *found == '\n') return LineEnd::Lf;
  const auto at = static_cast<std::size_t>(found - bytes.begin());
  return at + 1 < bytes.size() && bytes[at + 1] == '\n' ? LineEnd::CrLf : LineEnd::Cr;
}

// The lines of a file whose every line ends in one kind of line end; the other line-end characters
// are text inside the lines.
class Lines {
 public:
  // False when the bytes do not end with a line end.
  bool Split(std::string_view bytes, LineEnd end) {
    bytes_ = bytes;
    endLength_ = end == LineEnd::CrLf ? 2 : 1;
    const char find = end == LineEnd::Cr ? '\r' : '\n';
    starts_.clear();
    // A guess from the layout's usual line length, so a small file needs one allocation.
    starts_.reserve(bytes.size() / 32 + 64);
    starts_.push_back(0);
    const char* const data = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t from = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: a bit for each line end found, taken lowest first. A CR LF is a LF
    // whose byte before is a CR, that byte perhaps the last of the block before.
    const __m128i findBlock = _mm_set1_epi8(find);
    const __m128i crBlock = _mm_set1_epi8('\r');
    unsigned crBefore = 0;
    // Written in place past the starts found: room for a block's sixteen is made before each.
    std::size_t found = starts_.size();
    starts_.resize(starts_.capacity());
    for (; from + 16 <= n; from += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
      auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, findBlock)));
      if (end == LineEnd::CrLf) {
        const auto crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, crBlock)));
        hits &= (crs << 1) | crBefore;
        crBefore = crs >> 15;
      }
      if (hits == 0) continue;
      if (starts_.size() - found < 16) starts_.resize(2 * starts_.size());
      std::size_t* out = starts_.data() + found;
      for (; hits != 0; hits &= hits - 1)
        *out++ = from + static_cast<std::size_t>(std::countr_zero(hits)) + 1;
      found = static_cast<std::size_t>(out - starts_.data());
    }
    starts_.resize(found);
#endif
    while (from < n) {
      const void* hit = std::memchr(data + from, find, n - from);
      if (hit == nullptr) return false;
      const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
      from = at + 1;
      if (end == LineEnd::CrLf && (at == 0 || data[at - 1] != '\r')) continue;
      starts_.push_back(from);
    }
    return starts_.back() == n;
  }
  std::size_t Count() const { return starts_.size() - 1; }
  std::string_view operator[](std::size_t i) const {
    return bytes_.substr(starts_[i], starts_[i + 1] - endLength_ - starts_[i]);
  }
  // The bytes from the start of line `first` to the end of line `last`, line ends included.
  std::size_t Span(std::size_t first, std::size_t last) const {
    return starts_[last + 1] - starts_[first];
  }

 private:
  std::string_view bytes_;
  std::size_t endLength_ = 2;
  std::vector<std::size_t> starts_;
};

using layout::kFooterLines;

using StateIndex = std::uint8_t;

// For each line of the body (the file without its footer), the state that read it; empty when
// the file is not in the layout. Several readings can give the same bytes when values hold line
// breaks; the one chosen gives each element as few lines as the rest of the file allows. It is
// found depth first, the preferred successor tried first; a state that led nowhere from a line is
// remembered, so that no line is tried in the same state twice and the search stays linear.
std::vector<StateIndex> MatchLayout(const Lines& lines) {
  const Layout& layout = TheLayout();
  const std::size_t count = lines.Count();
  if (count < kFooterLines + 1 || !lines[count - 3].empty() ||
      !lines[count - 2].starts_with(kFooterStart) || Enter(layout[0], lines[0]) != 0)
    return {};
  const std::size_t body = count - kFooterLines;
  std::vector<StateIndex> states(body);
  std::vector<StateIndex> tried(body);
  // Made at the first dead end: the program's own files seldom have one.
  std::vector<States> dead;
  std::size_t i = 0;
  states[0] = 0;
  // Marks a line whose state has no other successor to try.
  constexpr StateIndex kAllTried = 0xFF;
  for (;;) {
    const unsigned state = states[i];
    // Continuation lines only ever stay in their element: a long run is taken in one loop.
    if (const std::string_view run = layout.RunPrefix(state); !run.empty() && tried[i] == 0) {
      std::size_t last = i;
      while (last + 1 < body && StartsWith(lines[last + 1], run)) ++last;
      std::fill(states.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                states.begin() + static_cast<std::ptrdiff_t>(last) + 1,
                static_cast<StateIndex>(state));
      std::fill(tried.begin() + static_cast<std::ptrdiff_t>(i),
                tried.begin() + static_cast<std::ptrdiff_t>(last), kAllTried);
      tried[last] = 0;
      i = last;
    }
    int next = Layout::kTried;
    if (i + 1 < body) {
      do next = layout.Successor(state, lines[i + 1], tried[i]++);
      while (next == Layout::kNoMatch ||
             (next >= 0 && !dead.empty() && (dead[i + 1] >> next & 1) != 0));
    } else if (layout.Accepts(state)) {
      return states;
    }
    if (next >= 0) {
      ++i;
      states[i] = static_cast<StateIndex>(next);
      tried[i] = 0;
      continue;
    }
    if (dead.empty()) dead.resize(body);
    dead[i] |= States{1} << state;
    if (i == 0) return {};
    --i;
  }
}

// Fills the form from lines read by MatchLayout, each element from its lines.
void FillFromLayout(const Lines& lines, const std::vector<StateIndex>& states,
                    const Decoder& decode, MapInfo& info) {
  const Layout& layout = TheLayout();
  for (std::size_t first = 0; first < states.size();) {
    const std::size_t e = layout.ElementOf(states[first]);
    std::size_t last = first;
    while (last + 1 < states.size() && layout.ElementOf(states[last + 1]) == e) ++last;
    const Element& element = layout[e];
    const std::string_view head = lines[first];
    switch (element.kind) {
      case Kind::Fixed:
      case Kind::Date:
        break;
      case Kind::Field:
      case Kind::Notes:
      case Kind::Legal: {
        const std::size_t skip = element.kind == Kind::Field ? element.text.size() : 0;
        decode.Join(info.*element.field, last - first + 1,
                    [&](std::size_t k) { return k == 0 ? head.substr(skip) : lines[first + k]; });
        break;
      }
      case Kind::Description: {
        const auto piece = [&](std::size_t k) {
          return lines[first + k].substr(element.text.size());
        };
        // A compile drops one final line break, so an empty last piece needs one more.
        decode.Join(info.Description, last - first + 1, piece,
                    last > first && piece(last - first).empty());
        break;
      }
      case Kind::List:
      case Kind::OtherMaps: {
        EntryList& entries = info.*element.list;
        entries.reserve(last - first + 1);
        // An entry is its first line and the lines up to the next entry's.
        for (std::size_t i = first; i <= last;) {
          std::size_t end = i + 1;
          while (end <= last && !StartsWith(lines[end], element.continuation)) ++end;
          if (end == i + 1 && decode.Ascii()) {
            // Most entries are one line of plain ASCII: made in one step, from the bytes.
            const std::string_view entry = lines[i].substr(element.continuation.size());
            entries.emplace_back(entry.begin(), entry.end());
            i = end;
            continue;
          }
          decode.Join(entries.emplace_back(), end - i, [&](std::size_t k) {
            return k == 0 ? lines[i].substr(element.continuation.size()) : lines[i + k];
          });
          i = end;
        }
        break;
      }
    }
    first = last + 1;
  }
}

// ---------------------------------------------------------------------------------------------
// Hand-filled "Label : value" templates.

enum class Target {
  None,
  Moved,  // lines of an unknown label: they go to the notes
  Date,
  Title,
  Filename,
  Author,
  AuthorEmail,
  AuthorUrl,
  Description,
  Credits,
  SinglePlayer,
  Cooperative,
  Deathmatch,
  Botmatch,
  NewSounds,
  NewGraphics,
  MaxPlayers,
  BaseMap,
  EditorsUsed,
  BuildTime,
  CompileTime,
  CompileMachine,
  IntendedGame,
  IntendedMod,
  KnownBugs,
  OtherMaps,
  Notes,
  Legal,
};

Text* TextField(MapInfo& info, Target target) {
  switch (target) {
    case Target::Title:
      return &info.Title;
    case Target::Filename:
      return &info.Filename;
    case Target::Author:
      return &info.Author;
    case Target::AuthorEmail:
      return &info.AuthorEmail;
    case Target::AuthorUrl:
      return &info.AuthorUrl;
    case Target::SinglePlayer:
      return &info.SinglePlayer;
    case Target::Cooperative:
      return &info.Cooperative;
    case Target::Deathmatch:
      return &info.Deathmatch;
    case Target::Botmatch:
      return &info.Botmatch;
    case Target::NewSounds:
      return &info.NewSounds;
    case Target::NewGraphics:
      return &info.NewGraphics;
    case Target::MaxPlayers:
      return &info.MaxPlayers;
    case Target::BaseMap:
      return &info.BaseMap;
    case Target::EditorsUsed:
      return &info.EditorsUsed;
    case Target::BuildTime:
      return &info.BuildTime;
    case Target::CompileTime:
      return &info.CompileTime;
    case Target::CompileMachine:
      return &info.CompileMachine;
    case Target::IntendedGame:
      return &info.IntendedGame;
    case Target::IntendedMod:
      return &info.IntendedMod;
    default:
      return nullptr;
  }
}

EntryList* ListField(MapInfo& info, Target target) {
  switch (target) {
    case Target::Credits:
      return &info.Credits;
    case Target::KnownBugs:
      return &info.KnownBugs;
    case Target::OtherMaps:
      return &info.OtherMaps;
    default:
      return nullptr;
  }
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view TrimBlanks(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

constexpr std::size_t kTabWidth = 8;

std::size_t NextColumn(std::size_t column, char16_t c) {
  return c == u'\t' ? (column / kTabWidth + 1) * kTabWidth : column + 1;
}

// The width of the blanks a line starts with, tabs to the next multiple of eight.
std::size_t Indent(std::u16string_view line) {
  std::size_t column = 0;
  for (const char16_t c : line) {
    if (!IsBlank(c)) break;
    column = NextColumn(column, c);
  }
  return column;
}

// ASCII lower case with runs of blanks as one space and no trailing "?" or ":"; other characters
// become a character no label holds.
std::string Normalised(std::u16string_view label) {
  std::string out;
  out.reserve(label.size());
  for (const char16_t c : label) {
    if (IsBlank(c)) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else if (c < 0x80) {
      out += static_cast<char>(c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c);
    } else {
      out += '\x01';
    }
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '?' || out.back() == ':'))
    out.pop_back();
  return out;
}

bool Contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

// What follows "Cooperative" or "Deathmatch" in labels such as "Deathmatch 2-16 players".
bool IsPlayerCount(std::string_view rest) {
  std::string left(rest);
  for (const std::string_view word : {"players", "player"})
    for (std::size_t at; (at = left.find(word)) != std::string::npos;) left.erase(at, word.size());
  return left.find_first_not_of(" 0123456789-+/(),.") == std::string::npos;
}

// `countFrom` is set where a player count starts in a label such as "Deathmatch 2-16 players", or
// to the label's size when it holds none.
Target LabelTarget(std::u16string_view label, std::size_t& countFrom) {
  countFrom = label.size();
  static constexpr std::pair<std::string_view, Target> kLabels[] = {
      {"title", Target::Title},
      {"filename", Target::Filename},
      {"file name", Target::Filename},
      {"date", Target::Date},
      {"game", Target::IntendedGame},
      {"<game> intended for", Target::IntendedGame},
      {"game intended for", Target::IntendedGame},
      {"mod", Target::IntendedMod},
      {"<mod> intended for", Target::IntendedMod},
      {"mod intended for", Target::IntendedMod},
      {"author", Target::Author},
      {"author(s)", Target::Author},
      {"authors", Target::Author},
      {"email", Target::AuthorEmail},
      {"e-mail", Target::AuthorEmail},
      {"email address", Target::AuthorEmail},
      {"e-mail address", Target::AuthorEmail},
      {"author e-mail", Target::AuthorEmail},
      {"author email", Target::AuthorEmail},
      {"web page", Target::AuthorUrl},
      {"webpage", Target::AuthorUrl},
      {"homepage", Target::AuthorUrl},
      {"home page", Target::AuthorUrl},
      {"website", Target::AuthorUrl},
      {"web site", Target::AuthorUrl},
      {"www", Target::AuthorUrl},
      {"author www page", Target::AuthorUrl},
      {"description", Target::Description},
      {"credits", Target::Credits},
      {"additional credits", Target::Credits},
      {"additional credits to", Target::Credits},
      {"credits to", Target::Credits},
      {"single player", Target::SinglePlayer},
      {"bot match", Target::Botmatch},
      {"botmatch", Target::Botmatch},
      {"bots", Target::Botmatch},
      {"new sound", Target::NewSounds},
      {"new sounds", Target::NewSounds},
      {"new sound(s)", Target::NewSounds},
      {"new graphics", Target::NewGraphics},
      {"new art", Target::NewGraphics},
      {"new textures", Target::NewGraphics},
      {"max players", Target::MaxPlayers},
      {"suggested max players", Target::MaxPlayers},
      {"maximum players", Target::MaxPlayers},
      {"base", Target::BaseMap},
      {"editor(s) used", Target::EditorsUsed},
      {"editors used", Target::EditorsUsed},
      {"editor used", Target::EditorsUsed},
      {"build time", Target::BuildTime},
      {"compile time", Target::CompileTime},
      {"compile machine", Target::CompileMachine},
      {"known bugs", Target::KnownBugs},
      {"known bug", Target::KnownBugs},
      {"notes", Target::Notes},
  };
  const std::string name = Normalised(label);
  for (const auto& [text, target] : kLabels)
    if (name == text) return target;
  // Longest first: "cooperative" before "coop".
  static constexpr std::pair<std::string_view, Target> kCountedLabels[] = {
      {"cooperative", Target::Cooperative},
      {"co-op", Target::Cooperative},
      {"coop", Target::Cooperative},
      {"deathmatch", Target::Deathmatch},
  };
  for (const auto& [word, target] : kCountedLabels)
    if (name.starts_with(word) && IsPlayerCount(std::string_view(name).substr(word.size()))) {
      // The word holds no blanks, so it takes as many characters in the label as in its name.
      countFrom = word.size();
      return target;
    }
  if (Contains(name, "other maps") || Contains(name, "other levels")) return Target::OtherMaps;
  if (Contains(name, "copyright") || Contains(name, "permission")) return Target::Legal;
  return Target::None;
}

enum class Section { Fields, OtherMaps, Notes, Legal };

Section HeadingSection(std::u16string_view heading, bool& known) {
  const std::string name = Normalised(heading);
  known = true;
  if (Contains(name, "other maps") || Contains(name, "other levels")) return Section::OtherMaps;
  if (Contains(name, "notes")) return Section::Notes;
  if (Contains(name, "copyright") || Contains(name, "permission") || Contains(name, "legal"))
    return Section::Legal;
  known = Contains(name, "play information") || Contains(name, "construction");
  return Section::Fields;
}

// "* Play Information *": the text between the stars, or nothing.
bool StarHeading(std::u16string_view trimmed, std::u16string_view& inner) {
  if (trimmed.size() < 3 || trimmed.front() != u'*' || trimmed.back() != u'*') return false;
  while (!trimmed.empty() && (trimmed.front() == u'*' || IsBlank(trimmed.front())))
    trimmed.remove_prefix(1);
  while (!trimmed.empty() && (trimmed.back() == u'*' || IsBlank(trimmed.back())))
    trimmed.remove_suffix(1);
  inner = trimmed;
  return !inner.empty();
}

// A line of one character repeated, such as the separator of equals signs.
bool IsRule(std::u16string_view trimmed) {
  if (trimmed.size() < 4) return false;
  const char16_t c = trimmed.front();
  if (c != u'=' && c != u'-' && c != u'_' && c != u'~' && c != u'#' && c != u'*') return false;
  return trimmed.find_first_not_of(c) == std::u16string_view::npos;
}

// The footer's first line, however its end was trimmed.
bool IsFooter(std::u16string_view trimmed) {
  constexpr std::string_view start = kFooterStart.substr(0, kFooterStart.find_last_not_of(' ') + 1);
  return trimmed.size() >= start.size() && std::equal(start.begin(), start.end(), trimmed.begin());
}

struct LabelledLine {
  bool isLabel = false;
  std::u16string_view label;  // trimmed; empty on a continuation line such as "      : more"
  std::u16string_view value;  // trimmed
  std::size_t colonColumn = 0;
};

constexpr std::size_t kLongestLabel = 48;

LabelledLine SplitLabel(std::u16string_view line) {
  LabelledLine result;
  std::size_t colon = 0;
  std::size_t column = 0;
  for (; colon < line.size() && line[colon] != u':'; ++colon) {
    if (colon > kLongestLabel + 16) return result;
    column = NextColumn(column, line[colon]);
  }
  if (colon == line.size()) return result;
  const std::u16string_view label = TrimBlanks(line.substr(0, colon));
  const std::u16string_view after = line.substr(colon + 1);
  // Not labels: "http://...", "C:\maps", "12:30".
  if (after.starts_with(u"//") || after.starts_with(u"\\")) return result;
  if (label.size() > kLongestLabel) return result;
  if (!label.empty() && std::none_of(label.begin(), label.end(), [](char16_t c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c >= 0x80;
      }))
    return result;
  result.isLabel = true;
  result.label = label;
  result.value = TrimBlanks(after);
  result.colonColumn = column;
  return result;
}

class TemplateReader {
 public:
  explicit TemplateReader(ReadResult& result) : info_(result.info), report_(result.report) {}

  void Read(std::u16string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find_first_of(u"\r\n", start);
      if (end == std::u16string_view::npos) {
        Line(text.substr(start));
        break;
      }
      Line(text.substr(start, end - start));
      start = end + (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1);
    }
    Finish();
  }

 private:
  struct Current {
    Target target = Target::None;
    std::size_t colonColumn = 0;
  };

  void Line(std::u16string_view line) {
    if (skipHomePage_) {
      skipHomePage_ = false;
      return;
    }
    const std::u16string_view trimmed = TrimBlanks(line);
    std::u16string_view heading;
    const bool isHeading = StarHeading(trimmed, heading);
    if (section_ == Section::Notes || section_ == Section::Legal) {
      if (!IsRule(trimmed) && !isHeading && !IsFooter(trimmed)) {
        FreeText(line, trimmed.empty());
        return;
      }
      section_ = Section::Fields;
    }
    if (trimmed.empty()) {
      ++blankLines_;
      return;
    }
    const std::size_t blanks = std::exchange(blankLines_, 0);
    if (IsFooter(trimmed)) {
      skipHomePage_ = true;
      current_ = {};
      return;
    }
    if (IsRule(trimmed)) {
      current_ = {};
      section_ = Section::Fields;
      return;
    }
    if (isHeading) {
      current_ = {};
      bool known = false;
      StartSection(HeadingSection(heading, known));
      if (!known) Move(line, {});
      return;
    }
    const LabelledLine labelled = SplitLabel(line);
    if (current_.target != Target::None && Indent(line) > current_.colonColumn) {
      Continue(line, trimmed, blanks);
      return;
    }
    if (labelled.isLabel && !labelled.label.empty()) {
      std::size_t countFrom = 0;
      const Target target = LabelTarget(labelled.label, countFrom);
      if (target != Target::None) {
        Labelled(line, labelled, target, TrimBlanks(labelled.label.substr(countFrom)));
        return;
      }
    }
    if (labelled.isLabel && labelled.label.empty() && current_.target != Target::None &&
        labelled.colonColumn == current_.colonColumn) {
      Continue(line, labelled.value, blanks);
      return;
    }
    if (section_ == Section::OtherMaps) {
      OtherMap(trimmed);
      return;
    }
    // Unknown labels take their continuation lines with them into the notes.
    if (labelled.isLabel && !labelled.label.empty())
      current_ = {Target::Moved, labelled.colonColumn};
    else
      current_ = {};
    Move(line, labelled.isLabel ? labelled.label : std::u16string_view());
  }

  void StartSection(Section section) {
    section_ = section;
    freeBlankLines_ = 0;
    if (section == Section::Notes || section == Section::Legal) {
      // A second block of the same kind is kept apart from the first by an empty line.
      freeText_ = section == Section::Notes ? &notes_ : &info_.Legal;
      if (!freeText_->empty()) freeBlankLines_ = 1;
    }
  }

  void FreeText(std::u16string_view line, bool blank) {
    if (blank) {
      if (!freeText_->empty()) ++freeBlankLines_;
      return;
    }
    if (!freeText_->empty())
      for (std::size_t i = 0; i <= freeBlankLines_; ++i) *freeText_ += kBreak;
    freeBlankLines_ = 0;
    *freeText_ += line;
  }

  // `count` is the player count the label carries ("2-4 Player"), or nothing.
  void Labelled(std::u16string_view line, const LabelledLine& labelled, Target target,
                std::u16string_view count) {
    current_ = {target, labelled.colonColumn};
    const std::u16string_view value = labelled.value;
    switch (target) {
      case Target::Date:
        current_ = {};
        return;
      case Target::Description:
        AddDescriptionLine(value, 0);
        return;
      case Target::Notes:
      case Target::Legal: {
        if (value.empty()) {
          current_ = {};
          StartSection(target == Target::Notes ? Section::Notes : Section::Legal);
          return;
        }
        AddTextLine(target == Target::Notes ? notes_ : info_.Legal, value);
        return;
      }
      case Target::OtherMaps:
        // "Other levels by me:" on a line of its own heads a list of maps, one a line.
        if (value.empty()) {
          current_ = {};
          StartSection(Section::OtherMaps);
          return;
        }
        break;
      default:
        break;
    }
    if (EntryList* list = ListField(info_, target)) {
      if (!value.empty()) list->emplace_back(value);
      return;
    }
    Text& field = *TextField(info_, target);
    if (!field.empty()) {
      // A second value for a field that holds one: kept in the notes rather than lost.
      current_ = {Target::Moved, labelled.colonColumn};
      Move(line, labelled.label);
      return;
    }
    field = value;
    // "Cooperative 2-4 Player : Yes" keeps its count: "Yes (2-4 Player)".
    if (!count.empty()) {
      const bool enclosed = count.front() == u'(' && count.back() == u')';
      if (field.empty())
        field = count;
      else if (enclosed)
        field.append(u" ").append(count);
      else
        field.append(u" (").append(count).append(u")");
    }
  }

  void Continue(std::u16string_view line, std::u16string_view value, std::size_t blanks) {
    value = TrimBlanks(value);
    const Target target = current_.target;
    switch (target) {
      case Target::Moved:
        Move(line, {});
        return;
      case Target::Description:
        AddDescriptionLine(value, blanks);
        return;
      case Target::Notes:
        AddTextLine(notes_, value);
        return;
      case Target::Legal:
        AddTextLine(info_.Legal, value);
        return;
      default:
        break;
    }
    if (EntryList* list = ListField(info_, target)) {
      if (!value.empty()) list->emplace_back(value);
      return;
    }
    if (Text* field = TextField(info_, target)) {
      if (value.empty()) return;
      if (!field->empty()) *field += u' ';
      *field += value;
    }
  }

  // The description's lines, with the empty lines between them kept as empty lines.
  void AddDescriptionLine(std::u16string_view value, std::size_t blanks) {
    if (descriptionLines_ == 0 && value.empty()) return;
    if (descriptionLines_ > 0)
      for (std::size_t i = 0; i <= blanks; ++i) info_.Description += kBreak;
    info_.Description += value;
    ++descriptionLines_;
  }

  static void AddTextLine(Text& text, std::u16string_view value) {
    if (!text.empty()) text += kBreak;
    text += value;
  }

  void OtherMap(std::u16string_view trimmed) {
    for (const std::u16string_view bullet : {u"--", u"-", u"*", u"\u2022"})
      if (trimmed.starts_with(bullet)) {
        trimmed = TrimBlanks(trimmed.substr(bullet.size()));
        break;
      }
    if (!trimmed.empty()) info_.OtherMaps.emplace_back(trimmed);
  }

  void Move(std::u16string_view line, std::u16string_view label) {
    report_.linesMovedToNotes.emplace_back(line);
    if (!label.empty() && report_.unknownLabels.size() < ReadReport::kMostUnknownLabels)
      report_.unknownLabels.emplace_back(label);
  }

  void Finish() {
    info_.Notes = std::move(notes_);
    const std::vector<Text>& moved = report_.linesMovedToNotes;
    if (moved.empty()) return;
    std::size_t size = info_.Notes.size();
    for (const Text& line : moved) size += line.size() + kBreak.size();
    info_.Notes.reserve(size);
    for (std::size_t i = 0; i < moved.size(); ++i) {
      if (i > 0 || !info_.Notes.empty()) info_.Notes += kBreak;
      info_.Notes += moved[i];
    }
  }

  MapInfo& info_;
  ReadReport& report_;
  Section section_ = Section::Fields;
  Current current_;
  Text notes_;
  Text* freeText_ = &notes_;
  std::size_t freeBlankLines_ = 0;
  std::size_t blankLines_ = 0;
  std::size_t descriptionLines_ = 0;
  bool skipHomePage_ = false;
};

}  // namespace

ReadResult ReadMapText(std::string_view bytes) {
  ReadResult result;
  ReadReport& report = result.report;
  result.info.Legal.clear();

  const bool marked = bytes.starts_with(kUtf8Mark);
  const std::string_view body = marked ? bytes.substr(kUtf8Mark.size()) : bytes;
  const ByteFacts facts = Survey(body);
  report.hasNul = facts.nul;

  Lines lines;
  std::vector<StateIndex> states;
  if (body.starts_with(kSeparatorLine) && lines.Split(body, FirstLineEnd(body)))
    states = MatchLayout(lines);
  report.programLayout = !states.empty();

  // A file in the program's layout that holds only bytes a compile writes is the program's own,
  // written in Windows-1252: reading it so gives back its exact bytes, even when they would also
  // pass for UTF-8.
  if (marked)
    report.encoding = TextEncoding::Utf8;
  else if (report.programLayout && !facts.nul && !facts.undefinedInCodePage)
    report.encoding = TextEncoding::Windows1252;
  else
    report.encoding =
        facts.nonAscii && IsValidUtf8(body) ? TextEncoding::Utf8 : TextEncoding::Windows1252;
  const Decoder decode(report.encoding, !facts.nonAscii);

  if (report.programLayout) {
    FillFromLayout(lines, states, decode, result.info);
    return result;
  }
  TemplateReader(result).Read(decode(body));
  return result;
}

}  // namespace quillory
