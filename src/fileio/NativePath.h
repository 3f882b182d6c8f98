#pragma once

#include <QByteArray>
#include <QString>

namespace quillory {

// File names are bytes on Linux and the other Unix systems, and need not be valid UTF-8. A path
// comes into the program as a QString that keeps every byte: UTF-8 is decoded, and each byte that
// is not part of valid UTF-8 is kept as the lone surrogate U+DC80 to U+DCFF (the same escape as
// Python's for file names), which no real text holds. NativeFromPath gives the very bytes back.
// On Windows, whose file names are UTF-16, both are plain conversions.
QString PathFromNative(const QByteArray& bytes);
QByteArray NativeFromPath(const QString& path);

// The path for a message: the platform's separators, and each byte kept by the escape as \xNN.
QString ReadablePath(const QString& path);

}  // namespace quillory
