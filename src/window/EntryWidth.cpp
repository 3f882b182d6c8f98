#include "EntryWidth.h"

#include <QFont>
#include <QFontMetricsF>
#include <cmath>

#include "TwipsLayout.h"

namespace quillory {

int WholePixelsFromAdvance(double advancePixels) {
  // std::nearbyint rounds halves to even under the default rounding mode, which nothing here
  // changes.
  const double twips = std::nearbyint(advancePixels * TwipsPerPixel);
  return static_cast<int>(std::nearbyint(twips / TwipsPerPixel));
}

int EntryWidth(const QString& entry, const QFont& font) {
  return WholePixelsFromAdvance(
      QFontMetricsF(font).horizontalAdvance(entry + QStringLiteral("  ")));
}

}  // namespace quillory
