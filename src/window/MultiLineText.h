#pragma once

#include <QString>
#include <string_view>

#include "MapInfo.h"

class QPlainTextEdit;

namespace quillory {

// Sets up a multi-line box as the form's boxes work: lines never wrap, both scroll bars always
// show, and Tab moves on to the next control.
void SetUpMultiLineBox(QPlainTextEdit& box);

// The text of a multi-line box exactly as typed, every line break as CR LF.
Text MultiLineText(const QPlainTextEdit& box);

// The text of a multi-line box as the box holds it, every line break a paragraph separator
// (U+2029) or a line separator (U+2028): what a compile takes as it is (BoxLines), with no copy.
QString BoxText(const QPlainTextEdit& box);

// Whether `text` is what MultiLineText gives for a box holding `boxText` (as BoxText gives it).
bool SameMultiLineText(std::u16string_view text, QStringView boxText);

// Replaces the box's text with `text`, each CR LF (or lone CR or LF) a line break, in one step; a
// box that holds that text already is left as it is.
void SetMultiLineText(QPlainTextEdit& box, const Text& text);

}  // namespace quillory
