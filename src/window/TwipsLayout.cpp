/*
 * Looks up a control's designed place by name and turns it from twips into pixels.
 */
#include "TwipsLayout.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <string>

namespace quillory {

int PixelsFromTwips(int twips) {
  // Rounds to the nearest pixel: 22 twips give 1, 23 give 2.
  return static_cast<int>(std::lround(static_cast<double>(twips) / TwipsPerPixel));
}

const Placement& PlacementOf(std::string_view name) {
  const auto* found = std::find_if(std::begin(WindowLayout), std::end(WindowLayout),
                                   [name](const Placement& p) { return p.name == name; });
  // qFatal ends the program, so the end pointer is never dereferenced below.
  if (found == std::end(WindowLayout))
    qFatal("The window layout has no place for the control \"%s\"", std::string(name).c_str());
  return *found;
}

QRect PixelRect(const Placement& placement) {
  return {PixelsFromTwips(placement.left), PixelsFromTwips(placement.top),
          PixelsFromTwips(placement.width), PixelsFromTwips(placement.height)};
}

}  // namespace quillory
