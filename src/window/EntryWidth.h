#pragma once

#include <QString>

class QFont;

namespace quillory {

// How wide a list entry is for its list's sideways scrolling: the entry followed by two spaces in
// `font`, taken to whole twips, then to whole pixels, both roundings to nearest with halves to
// even.
int EntryWidth(const QString& entry, const QFont& font);

// The two roundings of EntryWidth applied to a width measured in (fractional) pixels.
int WholePixelsFromAdvance(double advancePixels);

}  // namespace quillory
