#include "MarkdownText.h"

#include <bit>
#include <cstddef>
#include <string_view>
#include <type_traits>

#include "Simd.h"

namespace quillory::reading {

namespace {

bool IsPunctuation(char16_t c) {
  return c == u'.' || c == u',' || c == u':' || c == u';' || c == u'!' || c == u'?' || c == u'(' ||
         c == u')' || c == u'"' || c == u'\'';
}

// `at` starts "<br>", "<br/>" or "<br />" in either case; `length` is set to its length.
template <class Char>
bool IsBreakTag(std::basic_string_view<Char> text, std::size_t at, std::size_t& length) {
  for (const std::u16string_view tag : {u"<br>", u"<br/>", u"<br />"}) {
    if (text.size() - at < tag.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < tag.size() && same; ++i) {
      const char16_t c = static_cast<std::make_unsigned_t<Char>>(text[at + i]);
      same = (c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c) == tag[i];
    }
    if (same) {
      length = tag.size();
      return true;
    }
  }
  return false;
}

bool IsBlankAt(std::u16string_view text, std::size_t at) {
  return at >= text.size() || text[at] == u' ' || text[at] == u'\t' || text[at] == u'\r' ||
         text[at] == u'\n';
}

// An emphasis marker ("*", "_", "**", "__") that opens a run of text (a blank or punctuation
// before it, text after it) or closes one (text before it, a blank or punctuation after it). A
// bullet ("* item"), a product ("2 * 3") or a name ("dm_castle") holds none.
bool IsEmphasis(std::u16string_view text, std::size_t at, std::size_t length) {
  const bool blankBefore = at == 0 || IsBlankAt(text, at - 1);
  const bool punctuationBefore = at > 0 && IsPunctuation(text[at - 1]);
  const std::size_t next = at + length;
  const bool blankAfter = IsBlankAt(text, next);
  const bool punctuationAfter = next < text.size() && IsPunctuation(text[next]);
  const bool opens = (blankBefore || punctuationBefore) && !blankAfter;
  const bool closes = !blankBefore && (blankAfter || punctuationAfter);
  return opens || closes;
}

}  // namespace

namespace {

// `text` holds `part` at `at`; `part` is ASCII.
template <class Char>
bool HoldsAt(std::basic_string_view<Char> text, std::size_t at, std::string_view part) {
  if (text.size() - at < part.size()) return false;
  for (std::size_t i = 0; i < part.size(); ++i)
    if (text[at + i] != static_cast<Char>(part[i])) return false;
  return true;
}

// A bit for each of the sixteen units at `p` that can open markup.
unsigned MarkupBits16(const char16_t* p) {
  return simd::AnyOfBits16<u'`', u'#', u'*', u']', u'<'>(p);
}

unsigned MarkupBits16(const char* p) {
  return simd::EqualBits16(p, '`') | simd::EqualBits16(p, '#') | simd::EqualBits16(p, '*') |
         simd::EqualBits16(p, ']') | simd::EqualBits16(p, '<');
}

template <class Char>
bool LooksLikeMarkdownIn(std::basic_string_view<Char> text) {
  bool heading = false, strong = false, link = false, breakTag = false, fence = false;
  const auto look = [&](std::size_t at) {
    const bool lineStart = at == 0 || text[at - 1] == Char{'\n'} || text[at - 1] == Char{'\r'};
    std::size_t length = 0;
    switch (text[at]) {
      case Char{'`'}:
        fence = fence || (lineStart && HoldsAt(text, at, "```"));
        break;
      case Char{'#'}:
        if (lineStart) {
          std::size_t hashes = at;
          while (hashes < text.size() && text[hashes] == Char{'#'}) ++hashes;
          heading =
              heading || (hashes - at <= 6 && hashes < text.size() && text[hashes] == Char{' '});
        }
        break;
      case Char{'*'}:
        strong = strong || HoldsAt(text, at, "**");
        break;
      case Char{']'}:
        link = link || HoldsAt(text, at, "](");
        break;
      case Char{'<'}:
        breakTag = breakTag || IsBreakTag(text, at, length);
        break;
      default:
        break;
    }
  };
  const auto plain = [&] { return heading + strong + link + breakTag + fence >= 2; };
  // Only these characters start any of the markup, and most text holds few of them: a block of
  // sixteen without one is passed over whole.
  const Char* const p = text.data();
  std::size_t at = 0;
  for (; at + 64 <= text.size(); at += 16) {
    // Four blocks asked about at once: a text holds markup in few of them.
    if ((MarkupBits16(p + at) | MarkupBits16(p + at + 16) | MarkupBits16(p + at + 32) |
         MarkupBits16(p + at + 48)) == 0) {
      at += 48;
      continue;
    }
    unsigned hits = MarkupBits16(p + at);
    if (hits == 0) continue;
    for (; hits != 0; hits &= hits - 1) look(at + static_cast<std::size_t>(std::countr_zero(hits)));
    // Only a look can change the answer.
    if (plain()) return true;
  }
  for (; at + 16 <= text.size(); at += 16) {
    for (unsigned hits = MarkupBits16(p + at); hits != 0; hits &= hits - 1)
      look(at + static_cast<std::size_t>(std::countr_zero(hits)));
    if (plain()) return true;
  }
  for (; at < text.size(); ++at) look(at);
  return plain();
}

}  // namespace

bool LooksLikeMarkdown(std::u16string_view text) { return LooksLikeMarkdownIn(text); }

bool LooksLikeMarkdown(std::string_view bytes) { return LooksLikeMarkdownIn(bytes); }

namespace {

// The first of `stops` at or after a position, remembered: a later position before the one found
// finds the same, so a line of a thousand "<" or "[" is searched once, not a thousand times.
class NextStop {
 public:
  NextStop(std::u16string_view text, std::u16string_view stops) : text_(text), stops_(stops) {}
  std::size_t From(std::size_t at) {
    if (!searched_ || at < from_ || (found_ != std::u16string_view::npos && at > found_)) {
      found_ = text_.find_first_of(stops_, at);
      searched_ = true;
    }
    from_ = at;
    return found_;
  }

 private:
  std::u16string_view text_;
  std::u16string_view stops_;
  bool searched_ = false;
  std::size_t from_ = 0;
  std::size_t found_ = 0;
};

}  // namespace

Text MarkdownText(std::u16string_view text) {
  NextStop angle(text, u">\r\n"), bracket(text, u"]\r\n"), parenthesis(text, u")\r\n");
  Text out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const char16_t c = text[at];
    const bool lineStart = at == 0 || text[at - 1] == u'\n' || text[at - 1] == u'\r';
    std::size_t length = 0;
    if (lineStart && c == u'>') {
      // A quote mark, and the blank after it.
      at += at + 1 < text.size() && (text[at + 1] == u' ' || text[at + 1] == u'\t') ? 2u : 1u;
      continue;
    }
    if (c == u'<' && IsBreakTag(text, at, length)) {
      at += length;
      continue;
    }
    if (c == u'<') {
      // "<https://example.org>": the address alone.
      const std::size_t close = angle.From(at);
      const std::u16string_view inside =
          text.substr(at + 1, close == std::u16string_view::npos ? 0 : close - at - 1);
      if (close != std::u16string_view::npos && text[close] == u'>' &&
          (inside.starts_with(u"http://") || inside.starts_with(u"https://"))) {
        out += inside;
        at = close + 1;
        continue;
      }
    }
    if (c == u'[' || (c == u'!' && at + 1 < text.size() && text[at + 1] == u'[')) {
      // "[text](address)" and "![text](address)": "text (address)".
      const std::size_t open = c == u'!' ? at + 1 : at;
      const std::size_t close = bracket.From(open + 1);
      if (close != std::u16string_view::npos && text[close] == u']' && close + 1 < text.size() &&
          text[close + 1] == u'(') {
        const std::size_t end = parenthesis.From(close + 2);
        if (end != std::u16string_view::npos && text[end] == u')') {
          const std::u16string_view label = text.substr(open + 1, close - open - 1);
          const std::u16string_view address = text.substr(close + 2, end - close - 2);
          out += label;
          if (!address.empty() && address != label) {
            if (!label.empty()) out += u" (";
            out += address;
            if (!label.empty()) out += u')';
          }
          at = end + 1;
          continue;
        }
      }
    }
    if (c == u'`') {
      ++at;
      continue;
    }
    if (c == u'*' || c == u'_') {
      length = at + 1 < text.size() && text[at + 1] == c ? 2 : 1;
      if (IsEmphasis(text, at, length)) {
        at += length;
        continue;
      }
    }
    out += c;
    ++at;
  }
  return out;
}

}  // namespace quillory::reading
