#include "MapTextReader.h"

// The one entry of the reader. Its parts stand in files of their own: MapTextDecoding (what the
// bytes hold and their text), ProgramLayoutReader (the program's own files, read back exactly) and
// TemplateReader (hand-filled templates and any other text).

#include "MapTextDecoding.h"
#include "ProgramLayoutReader.h"
#include "Simd.h"
#include "TemplateReader.h"

#include <bit>
#include <string>
#include <utility>

namespace quillory {

using reading::ByteFacts;
using reading::Decoder;
using reading::kUtf8Mark;

namespace {

// `owned`, when given, holds `bytes` and is let go once they are decoded.
ReadResult Read(std::string_view bytes, bool markdown, std::string* owned) {
  ReadResult result;
  ReadReport& report = result.report;
  result.info.Legal.clear();

  const bool marked = bytes.starts_with(kUtf8Mark);
  const std::string_view body = marked ? bytes.substr(kUtf8Mark.size()) : bytes;
  const ByteFacts facts = reading::Survey(body);
  report.hasNul = facts.nul;

  reading::ProgramLayoutReading programLayout;
  report.programLayout = programLayout.Match(body);

  // A file in the program's layout that holds only bytes a compile writes is the program's own,
  // written in Windows-1252: reading it so gives back its exact bytes, even when they would also
  // pass for UTF-8.
  if (marked)
    report.encoding = TextEncoding::Utf8;
  else if (report.programLayout && !facts.nul && !facts.undefinedInCodePage)
    report.encoding = TextEncoding::Windows1252;
  else
    report.encoding = facts.nonAscii && reading::IsValidUtf8(body) ? TextEncoding::Utf8
                                                                   : TextEncoding::Windows1252;
  const Decoder decode(report.encoding, !facts.nonAscii);

  if (report.programLayout) {
    programLayout.Fill(decode, result.info);
    if (owned != nullptr) std::string().swap(*owned);
    return result;
  }
  programLayout = {};
  // The template reader works in bytes it may write over: given none, it gets a copy.
  std::string copy;
  std::string& writable = owned != nullptr ? *owned : copy;
  if (owned == nullptr) copy.assign(body);
  const std::string_view writableBody = owned != nullptr ? body : std::string_view(copy);
  reading::ReadTemplate(writableBody, writable, decode, result, markdown);
  return result;
}

}  // namespace

void MovedLineNumbers::Add(std::size_t line) {
  ++count_;
  if (runLength_ > 0 && line == runStart_ + runLength_) {
    ++runLength_;
    return;
  }
  if (runLength_ > 0) {
    Put(runStart_ - lastEnd_);
    Put(runLength_ - 1);
    lastEnd_ = runStart_ + runLength_ - 1;
  }
  runStart_ = line;
  runLength_ = 1;
}

void MovedLineNumbers::Put(std::size_t value) {
  for (; value >= 0x80; value >>= 7) runs_ += static_cast<char>(0x80 | (value & 0x7F));
  runs_ += static_cast<char>(value);
}

std::size_t MovedLineNumbers::Take(std::size_t& at) const {
  std::size_t value = 0;
  for (unsigned shift = 0; at < runs_.size(); shift += 7) {
    const auto byte = static_cast<unsigned char>(runs_[at++]);
    value |= std::size_t{byte & 0x7Fu} << shift;
    if ((byte & 0x80u) == 0) break;
  }
  return value;
}

std::size_t FindLineBreak(std::u16string_view text, std::size_t from) {
  const char16_t* const p = text.data();
  const std::size_t n = text.size();
  for (; from + 16 < n; from += 16)
    for (unsigned hits = simd::AnyOfBits16<u'\r'>(p + from); hits != 0; hits &= hits - 1) {
      const std::size_t at = from + static_cast<std::size_t>(std::countr_zero(hits));
      if (p[at + 1] == u'\n') return at;
    }
  for (; from + 1 < n; ++from)
    if (p[from] == u'\r' && p[from + 1] == u'\n') return from;
  return n;
}

ReadResult ReadMapText(std::string_view bytes, bool markdown) {
  return Read(bytes, markdown, nullptr);
}

ReadResult ReadOwnedMapText(std::string&& bytes, bool markdown) {
  return Read(bytes, markdown, &bytes);
}

}  // namespace quillory
