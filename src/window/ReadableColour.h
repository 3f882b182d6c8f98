#pragma once

#include <QColor>
#include <initializer_list>

namespace quillory {

// The least contrast a label's text keeps with its background on a dark palette (the WCAG AA
// figure for normal text).
inline constexpr double kMinimumContrast = 4.5;

// The WCAG 2 relative luminance of an sRGB colour, from 0 (black) to 1 (white).
double RelativeLuminance(const QColor& colour);

// The WCAG 2 contrast ratio of two colours, from 1 to 21.
double ContrastRatio(const QColor& a, const QColor& b);

// A background is dark when white text stands out on it more than black text does.
bool IsDark(const QColor& background);

// The colour a label designed in `designed` shows on `backgrounds` (the colours a style may paint
// behind it; the first decides whether the palette is dark). On a light palette it is the design
// itself. On a dark one it is the design with the same hue and saturation, lightened just enough
// for kMinimumContrast with every background.
QColor ReadableOn(const QColor& designed, std::initializer_list<QColor> backgrounds);

}  // namespace quillory
