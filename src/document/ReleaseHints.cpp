/*
 * Checks a map's form fields and collects advice about what looks missing or incomplete.
 * ReleaseHints trims each field it looks at, tests it, and appends to one list, so the hints come
 * out in the order of the tests. The two path and address helpers judge only the shape of the
 * text; no file or address is opened. Nothing is kept between calls, and the form is left
 * unchanged.
 */
#include "ReleaseHints.h"

#include <string_view>

#include "MapText.h"

namespace quillory {

namespace {

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// A name with something after a dot that is not its first character: "castle.bsp", not
// "castle", "castle." or ".bsp". Only the name counts, not a folder typed before it.
bool HasExtension(std::u16string_view path) {
  // Cutting the folder first keeps its dots from counting: in "v1.2/castle" the slash is at 4, the
  // name is "castle", and the result is false.
  const std::size_t slash = path.find_last_of(u"/\\");
  const std::u16string_view name =
      slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind(u'.');
  return dot != std::u16string_view::npos && dot != 0 && dot + 1 < name.size();
}

// "https://...", "ftp://...": a scheme (a letter, then letters, digits, '+', '-' or '.') and "://".
bool HasScheme(std::u16string_view address) {
  const std::size_t colon = address.find(u"://");
  // The npos test comes first, so address[0] is read only when the text holds "://" and is
  // therefore not empty.
  if (colon == std::u16string_view::npos || colon == 0 || !IsAsciiLetter(address[0])) return false;
  for (const char16_t c : address.substr(0, colon))
    if (!IsAsciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
      return false;
  return true;
}

}  // namespace

std::vector<ReleaseHint> ReleaseHints(const MapInfo& info, std::size_t replacedCharacters) {
  std::vector<ReleaseHint> hints;
  const auto hint = [&hints](HintKind kind, Text MapInfo::*field, std::string text) {
    hints.push_back({kind, field, std::move(text)});
  };
  // As the compile writes them: without their surrounding spaces.
  const Text title = TrimSpaces(info.Title);
  const Text filename = TrimSpaces(info.Filename);
  const Text author = TrimSpaces(info.Author);
  const Text email = TrimSpaces(info.AuthorEmail);
  const Text address = TrimSpaces(info.AuthorUrl);
  if (title.empty()) hint(HintKind::TitleEmpty, &MapInfo::Title, "Map Title is empty.");
  // An empty filename gets this hint alone, as the extension is tested only when there is a name.
  if (filename.empty())
    hint(HintKind::FilenameEmpty, &MapInfo::Filename, "Map Filename is empty.");
  else if (!HasExtension(filename))
    hint(HintKind::FilenameWithoutExtension, &MapInfo::Filename,
         "Map Filename has no extension (as in castle.bsp).");
  if (author.empty()) hint(HintKind::AuthorEmpty, &MapInfo::Author, "Author name is empty.");
  // Email and URL may be left empty without a hint; only a filled one is checked.
  if (!email.empty() && email.find(u'@') == Text::npos)
    hint(HintKind::EmailWithoutAt, &MapInfo::AuthorEmail, "Author email has no @.");
  if (!address.empty() && !HasScheme(address))
    hint(HintKind::AddressWithoutScheme, &MapInfo::AuthorUrl,
         "Author URL has no scheme (as in https://).");
  // Zero has to be stopped here, since ReplacedCharactersHint would word it as "0 different
  // characters".
  if (replacedCharacters != 0) hints.push_back(ReplacedCharactersHint(replacedCharacters));
  return hints;
}

ReleaseHint ReplacedCharactersHint(std::size_t replacedCharacters) {
  return {HintKind::CharactersReplaced, nullptr,
          replacedCharacters == 1
              ? "1 character the code page cannot hold will be written as '?'."
              : std::to_string(replacedCharacters) +
                    " different characters the code page cannot hold will be written as '?'."};
}

}  // namespace quillory
