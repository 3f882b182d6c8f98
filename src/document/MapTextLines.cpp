#include "MapTextLines.h"

#include <algorithm>
#include <cstring>

namespace quillory {

namespace {

using layout::Element;
using layout::Kind;

std::u16string_view Trimmed(std::u16string_view s) {
  const std::size_t first = s.find_first_not_of(u' ');
  if (first == std::u16string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(u' ') - first + 1);
}

// How many CR LF pairs `s` holds: a loop with no early exit, which the compiler turns into vector
// code, as a description of many megabytes is counted on every change.
std::size_t LineBreaks(std::u16string_view s) {
  std::size_t count = 0;
  const char16_t* p = s.data();
  for (std::size_t i = 1; i < s.size(); ++i) count += (p[i] == u'\n') & (p[i - 1] == u'\r');
  return count;
}

// The value an element writes, as the compile writes it.
std::u16string_view WrittenValue(const Element& element, const MapInfo& info) {
  const std::u16string_view value = info.*element.field;
  return element.trimmed ? Trimmed(value) : value;
}

// Whether the optional block starting at kElements[heading] is written: its one field or list
// has something to say, as the compile decides.
bool BlockWritten(std::size_t heading, const MapInfo& info) {
  const std::size_t end = heading + layout::kElements[heading].blockLength;
  for (std::size_t i = heading + 1; i < end; ++i) {
    const Element& e = layout::kElements[i];
    if (e.list != nullptr) return !(info.*e.list).empty();
    if (e.field != nullptr) return !Trimmed(info.*e.field).empty();
  }
  return true;
}

std::size_t ValueColumn(const Element& element) {
  if (element.kind == Kind::OtherMaps) return element.text.size();
  return element.column == 0 ? 0 : element.column + 1;
}

}  // namespace

std::vector<std::size_t> IndexLineStarts(std::string_view bytes) {
  std::vector<std::size_t> starts;
  starts.reserve(bytes.size() / 48 + 16);
  starts.push_back(0);
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  for (const char* p = begin; p != end;) {
    const auto* lf =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (lf == nullptr) break;
    if (lf != begin && lf[-1] == '\r') starts.push_back(static_cast<std::size_t>(lf + 1 - begin));
    p = lf + 1;
  }
  return starts;
}

std::vector<LineSource> MapLineSources(const MapInfo& info) {
  std::vector<LineSource> sources;
  std::size_t line = 0;
  const auto run = [&](std::size_t element, std::size_t lines, std::size_t entry = 0) {
    sources.push_back({line, element, entry});
    line += lines;
  };
  const auto entries = [&](std::size_t element, const EntryList& list) {
    for (std::size_t k = 0; k < list.size(); ++k) run(element, 1 + LineBreaks(list[k]), k);
  };
  constexpr std::size_t kCount = std::size(layout::kElements);
  for (std::size_t i = 0; i < kCount; ++i) {
    const Element& e = layout::kElements[i];
    if (e.blockLength > 1 && !BlockWritten(i, info)) {
      i += e.blockLength - 1;
      continue;
    }
    switch (e.kind) {
      case Kind::Fixed:
      case Kind::Date:
        run(i, 1);
        break;
      case Kind::Field:
      case Kind::Notes:
      case Kind::Legal:
        run(i, 1 + LineBreaks(WrittenValue(e, info)));
        break;
      case Kind::Description: {
        std::u16string_view description = info.Description;
        if (description.ends_with(u"\r\n")) description.remove_suffix(2);
        run(i, 1 + LineBreaks(description));
        break;
      }
      case Kind::List:
      case Kind::OtherMaps:
        entries(i, info.*e.list);
        break;
    }
  }
  run(LineSource::kFooter, layout::kFooterLines);
  return sources;
}

LinePlace PlaceOfLine(const std::vector<LineSource>& sources, std::size_t line) {
  const auto after = std::upper_bound(
      sources.begin(), sources.end(), line,
      [](std::size_t l, const LineSource& source) { return l < source.firstLine; });
  if (after == sources.begin()) return {};
  const LineSource& source = *(after - 1);
  if (source.element == LineSource::kFooter) return {};
  const Element& e = layout::kElements[source.element];
  if (e.field == nullptr && e.list == nullptr) return {};
  LinePlace place;
  place.text = e.field;
  place.list = e.list;
  place.entry = source.entry;
  place.lineInValue = line - source.firstLine;
  // Every line of the description starts in its column; the further lines of a value typed with
  // line breaks elsewhere start at the margin, as the compile writes them.
  if (place.lineInValue == 0 || e.kind == Kind::Description) place.valueColumn = ValueColumn(e);
  return place;
}

}  // namespace quillory
