#pragma once

#include <QString>

class QFont;

namespace quillory {

// Logical pixels are measured at 96 dpi: 1440 twips per inch make 15 twips per pixel.
inline constexpr int TwipsPerPixel = 15;

// How wide a list entry is for its list's sideways scrolling: the entry followed by two spaces in
// `font`, taken to whole twips, then to whole pixels, both roundings to nearest with halves to
// even.
int EntryWidth(const QString& entry, const QFont& font);

// The two roundings of EntryWidth applied to a width measured in (fractional) pixels.
int WholePixelsFromAdvance(double advancePixels);

}  // namespace quillory
