#include "ProgramLayoutReader.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

#include "MapTextLayout.h"

namespace quillory::reading {

namespace {

using layout::kFooterLines;
using layout::kFooterStart;

// The file is the fixed sequence of elements of layout::kElements, each taking one or more whole
// lines. A value that holds line breaks spans several lines, and those lines may look like any
// other line of the layout, so a file can often be read in more than one way. Each line is given
// a state: the element that reads it, and for an element whose value must be written back
// unchanged, whether the value as read so far could be (a trimmed value does not start or end
// with a space, a notes block holds more than spaces). MatchLayout looks for a reading depth
// first, the preferred successor of each state tried first, and remembers each state that led
// nowhere from a line, so no line is tried twice in the same state and the search stays linear.
// Any reading that reaches the end compiles back to the same bytes.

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

LineEnd FirstLineEnd(std::string_view bytes) {
  // A plain search: the set form of the search looks each byte up in the set with a call.
  const auto found =
      std::find_if(bytes.begin(), bytes.end(), [](char c) { return c == '\r' || c == '\n'; });
  if (found == bytes.end() || *found == '\n') return LineEnd::Lf;
  const auto at = static_cast<std::size_t>(found - bytes.begin());
  return at + 1 < bytes.size() && bytes[at + 1] == '\n' ? LineEnd::CrLf : LineEnd::Cr;
}

using StateIndex = std::uint8_t;

// Room in `v` for `more` further items: by half again, not twice, so that growing a long vector
// holds less beside it while it moves.
template <class T>
void MakeRoom(std::vector<T>& v, std::size_t more) {
  if (v.capacity() - v.size() < more) v.reserve(std::max(v.size() + more, v.size() + v.size() / 2));
}

// Line `i` of the search and where it and the line after it start.
struct LineAt {
  std::size_t i = 0;
  std::size_t start = 0;
  std::size_t next = 0;
};

// For each line of the body (the file without its footer), the state that read it; empty when
// the file is not in the layout. Several readings can give the same bytes when values hold line
// breaks; the one chosen gives each element as few lines as the rest of the file allows. It is
// found depth first, the preferred successor tried first; a state that led nowhere from a line is
// remembered, so that no line is tried in the same state twice and the search stays linear. What
// it keeps for each line grows with the lines it reaches: a file that leaves the layout early
// costs little however long it is.
// The reading found is given as the runs of lines each element reads, and where the footer starts.
std::vector<ElementRun> MatchLayout(const Lines& lines, std::size_t& footer) {
  const Layout& layout = TheLayout();
  // The footer's three lines: an empty line, the program's name and version, the home page.
  const std::size_t end = lines.End();
  const std::size_t homePage = end == 0 ? 0 : lines.Previous(end);
  const std::size_t generated = homePage == 0 ? 0 : lines.Previous(homePage);
  const std::size_t bodyEnd = generated == 0 ? 0 : lines.Previous(generated);
  static_assert(kFooterLines == 3);
  if (bodyEnd == 0 || !lines.At(bodyEnd, generated).empty() ||
      !lines.At(generated, homePage).starts_with(kFooterStart))
    return {};
  LineAt line{0, 0, lines.Next(0)};
  if (Enter(layout[0], lines.At(0, line.next)) != 0) return {};
  std::vector<StateIndex> states{0};
  std::vector<StateIndex> tried{0};
  // Room for every line at once, so that growing never holds two copies: counted in one pass,
  // with the lone LFs of a CR LF file, so at least as many as there are.
  // Room for the lines of an ordinary file at once, guessed from its size; a longer one grows it.
  const std::size_t usualLines = std::min<std::size_t>(end / 32 + 16, 4096);
  states.reserve(usualLines);
  tried.reserve(usualLines);
  // The runs of the reading so far; a run past the line reached is left from a reading given up.
  std::vector<ElementRun> runs{{0, 0, 0}};
  runs.reserve(std::size(layout::kElements) + 1);
  // The dead ends: the first state found to lead nowhere from each line, in a byte (a notes block
  // of empty lines has one on every line, as each could be the block's end), and any further ones
  // by line. Made at the first dead end, and as long as the lines reached.
  constexpr StateIndex kNoState = 0xFF;
  std::vector<StateIndex> firstDead;
  std::unordered_map<std::size_t, States> moreDead;
  const auto isDead = [&](std::size_t i, int state) {
    if (i >= firstDead.size() || firstDead[i] == kNoState) return false;
    if (firstDead[i] == state) return true;
    const auto more = moreDead.find(i);
    return more != moreDead.end() && (more->second >> state & 1) != 0;
  };
  // Onto the line after `line`, in `state`; `after` is where the line after that starts.
  const auto advance = [&](unsigned state, std::size_t after) {
    const std::size_t element = layout.ElementOf(state);
    while (runs.back().firstLine > line.i) runs.pop_back();
    if (element != layout.ElementOf(states[line.i]))
      runs.push_back({line.i + 1, line.next, element});
    line = {line.i + 1, line.next, after};
    if (states.size() == line.i) {
      MakeRoom(states, 1);
      MakeRoom(tried, 1);
      states.push_back(static_cast<StateIndex>(state));
      tried.push_back(0);
    } else {
      states[line.i] = static_cast<StateIndex>(state);
      tried[line.i] = 0;
    }
  };
  // Marks a line whose state has no other successor to try.
  constexpr StateIndex kAllTried = 0xFF;
  for (;;) {
    const unsigned state = states[line.i];
    // Continuation lines only ever stay in their element: a long run is taken in one loop.
    if (const std::string_view run = layout.RunPrefix(state); !run.empty() && tried[line.i] == 0) {
      std::size_t count = 0;
      std::size_t last = line.start;
      std::size_t next = line.next;
      // The prefix holds no line end: the search for each line's end starts after it.
      while (next < bodyEnd && StartsWith(lines.From(next), run)) {
        last = next;
        next = lines.Next(next + run.size());
        ++count;
      }
      if (count > 0) {
        while (runs.back().firstLine > line.i) runs.pop_back();
        states.resize(line.i + 1);
        tried.resize(line.i + 1);
        tried[line.i] = kAllTried;
        MakeRoom(states, count);
        MakeRoom(tried, count);
        states.insert(states.end(), count, static_cast<StateIndex>(state));
        tried.insert(tried.end(), count - 1, kAllTried);
        tried.push_back(0);
        line = {line.i + count, last, next};
      }
    }
    int next = Layout::kTried;
    std::size_t after = 0;
    if (line.next < bodyEnd) {
      after = lines.Next(line.next);
      const std::string_view nextLine = lines.At(line.next, after);
      do next = layout.Successor(state, nextLine, tried[line.i]++);
      while (next == Layout::kNoMatch || (next >= 0 && isDead(line.i + 1, next)));
    } else if (layout.Accepts(state)) {
      while (runs.back().firstLine > line.i) runs.pop_back();
      footer = bodyEnd;
      return runs;
    }
    if (next >= 0) {
      advance(static_cast<unsigned>(next), after);
      continue;
    }
    if (firstDead.size() <= line.i) {
      MakeRoom(firstDead, line.i + 1 - firstDead.size());
      firstDead.resize(line.i + 1, kNoState);
    }
    if (firstDead[line.i] == kNoState)
      firstDead[line.i] = static_cast<StateIndex>(state);
    else
      moreDead[line.i] |= States{1} << state;
    if (line.i == 0) return {};
    line = {line.i - 1, lines.Previous(line.start), line.start};
  }
}

// The lines of a run, from its first, one after another as the decoder's Join asks for them: in
// order from the first, as many times over as it likes.
class LineRun {
 public:
  LineRun(const Lines& lines, std::size_t first) : lines_(lines), first_(first) {}
  std::string_view operator()(std::size_t k) const {
    at_ = k == 0 ? first_ : next_;
    next_ = lines_.Next(at_);
    return lines_.At(at_, next_);
  }

 private:
  const Lines& lines_;
  std::size_t first_;
  mutable std::size_t at_ = 0;
  mutable std::size_t next_ = 0;
};

// How many lines stand from `start` to `after`: `known` when it is not 0 (the last run's count is
// not kept, and counted here).
std::size_t LineCount(const Lines& lines, std::size_t start, std::size_t after, std::size_t known) {
  if (known != 0) return known;
  std::size_t count = 0;
  for (std::size_t at = start; at != after; at = lines.Next(at)) ++count;
  return count;
}

// Fills the form from the runs MatchLayout found, each element from its lines.
void FillFromLayout(const Lines& lines, const std::vector<ElementRun>& runs, std::size_t footer,
                    const Decoder& decode, MapInfo& info) {
  const Layout& layout = TheLayout();
  const std::size_t endLength = lines.EndLength();
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const std::size_t start = runs[r].start;
    const std::size_t after = r + 1 < runs.size() ? runs[r + 1].start : footer;
    const std::size_t count = r + 1 < runs.size() ? runs[r + 1].firstLine - runs[r].firstLine : 0;
    // The bytes of the run's lines without their line ends.
    const auto textBytes = [&](std::size_t lineCount, std::size_t span) {
      return span - lineCount * endLength;
    };
    const Element& element = layout[runs[r].element];
    const LineRun run(lines, start);
    switch (element.kind) {
      case Kind::Fixed:
      case Kind::Date:
        break;
      case Kind::Field:
      case Kind::Notes:
      case Kind::Legal: {
        const std::size_t skip = element.kind == Kind::Field ? element.text.size() : 0;
        const std::size_t lineCount = LineCount(lines, start, after, count);
        decode.Join(info.*element.field, lineCount, textBytes(lineCount, after - start) - skip,
                    [&](std::size_t k) {
                      const std::string_view piece = run(k);
                      return k == 0 ? piece.substr(skip) : piece;
                    });
        break;
      }
      case Kind::Description: {
        const std::size_t skip = element.text.size();
        const std::size_t lineCount = LineCount(lines, start, after, count);
        // A compile drops one final line break, so an empty last piece needs one more.
        const bool finalBreak =
            lineCount > 1 && lines.At(lines.Previous(after), after).size() == skip;
        decode.Join(
            info.Description, lineCount, textBytes(lineCount, after - start) - lineCount * skip,
            [&](std::size_t k) { return run(k).substr(skip); }, finalBreak);
        break;
      }
      case Kind::List:
      case Kind::OtherMaps: {
        EntryList& entries = info.*element.list;
        const std::size_t prefix = element.continuation.size();
        // An entry is its first line and the lines up to the next entry's.
        std::size_t at = start;
        std::size_t next = lines.Next(at);
        while (at != after) {
          std::size_t lineCount = 1;
          std::size_t end = next;
          std::size_t endNext = 0;
          while (end != after) {
            if (StartsWith(lines.From(end), element.continuation)) {
              endNext = lines.Next(end + prefix);
              break;
            }
            end = lines.Next(end);
            ++lineCount;
          }
          if (lineCount == 1 && decode.Ascii()) {
            // Most entries are one line of plain ASCII: made in one step, from the bytes.
            const std::string_view entry = lines.At(at, next).substr(prefix);
            entries.emplace_back(entry.begin(), entry.end());
          } else {
            const LineRun entryLines(lines, at);
            decode.Join(entries.emplace_back(), lineCount, textBytes(lineCount, end - at) - prefix,
                        [&](std::size_t k) {
                          const std::string_view piece = entryLines(k);
                          return k == 0 ? piece.substr(prefix) : piece;
                        });
          }
          at = end;
          next = endNext;
        }
        break;
      }
    }
  }
}

}  // namespace

bool Lines::Split(std::string_view bytes, LineEnd end) {
  bytes_ = bytes;
  endLength_ = end == LineEnd::CrLf ? 2 : 1;
  find_ = end == LineEnd::Cr ? '\r' : '\n';
  return end == LineEnd::CrLf ? bytes.ends_with("\r\n") : bytes.ends_with(find_);
}

std::size_t Lines::Next(std::size_t at) const {
  const char* const data = bytes_.data();
  const std::size_t n = bytes_.size();
  for (std::size_t from = at;;) {
    // The bytes end with a line end, so one is always found.
    const auto* hit = static_cast<const char*>(std::memchr(data + from, find_, n - from));
    const auto found = static_cast<std::size_t>(hit - data);
    if (endLength_ == 1 || (found > 0 && data[found - 1] == '\r')) return found + 1;
    from = found + 1;
  }
}

std::size_t Lines::Previous(std::size_t start) const {
  const char* const data = bytes_.data();
  // Back from the end of the line before; only a search that leaves a reading goes back.
  for (std::size_t i = start - endLength_; i > 0; --i)
    if (data[i - 1] == find_ && (endLength_ == 1 || (i >= 2 && data[i - 2] == '\r'))) return i;
  return 0;
}

bool ProgramLayoutReading::Match(std::string_view bytes) {
  runs_.clear();
  if (bytes.starts_with(layout::kSeparatorLine) && lines_.Split(bytes, FirstLineEnd(bytes)))
    runs_ = MatchLayout(lines_, bodyEnd_);
  return !runs_.empty();
}

void ProgramLayoutReading::Fill(const Decoder& decode, MapInfo& info) const {
  FillFromLayout(lines_, runs_, bodyEnd_, decode, info);
}

}  // namespace quillory::reading
