#pragma once

// Markdown readmes read as the text they show: the template reader reads the result line by line
// as it reads any other readme.

#include <string_view>

#include "MapInfo.h"

namespace quillory::reading {

// The text holds at least two kinds of Markdown markup: a "# " heading, "**" emphasis, a
// "[text](address)" link, a "<br>" or a "```" fence.
bool LooksLikeMarkdown(std::u16string_view text);
// The same for the bytes of a text, in UTF-8 or a code page: every character the markup is made of
// is ASCII, and stands in the bytes as it stands in the text.
bool LooksLikeMarkdown(std::string_view bytes);

// The text without its markup, line for line (each line break kept where it was): no "<br>",
// no emphasis markers, no code ticks, no "> " quote marks; a link or image gives its text and its
// address, "text (address)", and "<address>" the address alone. Headings and list bullets stay,
// for the reader takes them as headings and entries.
Text MarkdownText(std::u16string_view text);

}  // namespace quillory::reading
