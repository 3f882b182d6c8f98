#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "MapInfo.h"

namespace quillory {

// What a map text file is likely to be missing before it is released. None of it stops a compile:
// the preview lists the hints under the file, and `quillory --compile` prints them.
enum class HintKind {
  TitleEmpty,
  AuthorEmpty,
  FilenameEmpty,
  FilenameWithoutExtension,
  EmailWithoutAt,
  AddressWithoutScheme,
  CharactersReplaced,
};

struct ReleaseHint {
  HintKind kind;
  // The field the hint is about; null for the replaced characters, which may stand anywhere.
  Text MapInfo::*field;
  // One sentence, in ASCII.
  std::string text;
};

// The hints for `info`, in the order of the form; `replacedCharacters` is how many different
// characters the code page cannot hold (AnsiText::replaced).
std::vector<ReleaseHint> ReleaseHints(const MapInfo& info, std::size_t replacedCharacters);

// The last of them, alone: how many different characters will be written as '?' (not zero).
ReleaseHint ReplacedCharactersHint(std::size_t replacedCharacters);

}  // namespace quillory
