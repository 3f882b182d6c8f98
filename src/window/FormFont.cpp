/*
 * Builds fonts from a family and a fractional point size, with sans-serif as the fallback style.
 */
#include "FormFont.h"

namespace quillory {

QFont FormFont(const QString& family, double points) {
  QFont font(family);
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(points);
  return font;
}

QFont WindowFont() { return FormFont(QStringLiteral("Verdana"), 8.25); }

}  // namespace quillory
