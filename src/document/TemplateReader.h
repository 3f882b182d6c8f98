#pragma once

// Reading hand-filled "Label : value" templates, and any other text that is not the program's own
// layout: every line goes into a field or, when none takes it, into the notes.

#include <string>
#include <string_view>

#include "MapTextDecoding.h"
#include "MapTextReader.h"

namespace quillory::reading {

// Fills the empty form in `result` from `bytes`, the body of `owned` after any byte-order mark,
// decoded by `decode`, and reports the lines that went to the notes. A Markdown text (`markdown`,
// or text that plainly is) is read without its markup. `owned` is let go by the time this
// returns, as soon as it is no longer needed; its memory holds the moved lines meanwhile.
void ReadTemplate(std::string_view bytes, std::string& owned, const Decoder& decode,
                  ReadResult& result, bool markdown = false);

}  // namespace quillory::reading
