#pragma once

#include <QFont>
#include <QString>

namespace quillory {

// A font of the form: `family` at `points`, falling back to a sans-serif face.
QFont FormFont(const QString& family, double points);

// The font the window and most of its controls are drawn in.
QFont WindowFont();

}  // namespace quillory
