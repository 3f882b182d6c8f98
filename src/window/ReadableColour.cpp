/*
 * Lightens a label's colour until it can be read on dark backgrounds. ReadableOn lets IsDark judge
 * the first background, then tries ever lighter candidates, each measured by ContrastRatio from
 * the RelativeLuminance of the two colours.
 */
#include "ReadableColour.h"

#include <algorithm>
#include <cmath>

namespace quillory {

namespace {

double Linear(double channel) {
  // Undoes the sRGB gamma of a channel from 0 to 1: a straight line near black, a power curve
  // above, so 0.5 gives about 0.214.
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

bool ReadableOnAll(const QColor& colour, std::initializer_list<QColor> backgrounds) {
  return std::all_of(backgrounds.begin(), backgrounds.end(), [&](const QColor& background) {
    return ContrastRatio(colour, background) >= kMinimumContrast;
  });
}

}  // namespace

double RelativeLuminance(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = RelativeLuminance(a);
  const double lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool IsDark(const QColor& background) {
  return ContrastRatio(Qt::white, background) > ContrastRatio(Qt::black, background);
}

QColor ReadableOn(const QColor& designed, std::initializer_list<QColor> backgrounds) {
  // The size is tested first, since an empty list has no first background to read.
  if (backgrounds.size() == 0 || !IsDark(*backgrounds.begin())) return designed;
  const QColor hsl = designed.toHsl();
  // Lightness in steps of 1/255, so each step can change the 8-bit colour; white, the last step,
  // stands out on any dark background by more than the minimum.
  for (int lightness = hsl.lightness(); lightness < 255; ++lightness) {
    const QColor rgb = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(),
                                        static_cast<float>(lightness) / 255.0F)
                           .toRgb();
    // Rebuilt from whole 8-bit channels, so that the contrast is measured after rounding, on the
    // very colour returned.
    const QColor candidate(rgb.red(), rgb.green(), rgb.blue());
    if (ReadableOnAll(candidate, backgrounds)) return candidate;
  }
  return QColor(Qt::white);
}

}  // namespace quillory
