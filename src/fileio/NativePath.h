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

// A file dialog shows and returns names as Qt decodes them, each byte that is not UTF-8 turned into
// U+FFFD, so a name such as bad\xff.txt comes back as a path that names no file. This finds, for
// each part of `shown` that holds U+FFFD, the one entry of its folder that the dialog showed so,
// and gives the path with those bytes kept; a part that matches no entry, or more than one, is left
// as it is (a new name typed into a save dialog matches none). Other paths come back unchanged.
QString PathFromDialog(const QString& shown);

// The folder a file dialog can start in for `folder`: the folder itself when its name is valid
// UTF-8, else the nearest folder above it whose name is (the dialog cannot show the others).
QString FolderForDialog(const QString& folder);

// The path for a message: the platform's separators, and each byte kept by the escape as \xNN.
QString ReadablePath(const QString& path);

}  // namespace quillory
