#pragma once

// Reading hand-filled "Label : value" templates, and any other text that is not the program's own
// layout: every line goes into a field or, when none takes it, into the notes.

#include <string_view>

#include "MapTextReader.h"

namespace quillory::reading {

// Fills the empty form in `result` from `text` and reports the lines that went to the notes. A
// Markdown text (`markdown`, or text that plainly is) is read without its markup. The text's
// memory becomes the notes'.
void ReadTemplate(Text&& text, ReadResult& result, bool markdown = false);

}  // namespace quillory::reading
