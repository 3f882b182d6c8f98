/*
 * Turns file names into QStrings and back without losing a byte, and makes such paths fit for
 * dialogs and messages. Outside Windows, PathFromNative decodes valid UTF-8 and escapes each other
 * byte as a lone surrogate, which NativeFromPath undoes. PathFromDialog uses both to find on disk
 * a name whose bytes the dialog lost, while FolderForDialog and ReadablePath look for the escape
 * itself.
 */
#include "NativePath.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#ifndef _WIN32
#include <dirent.h>
#endif

namespace quillory {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

// Bytes below 0x80 are valid UTF-8 by themselves and need no escape. 0xFF is kept as U+DCFF, and
// taking kEscapeBase off gives 0xFF again.
bool IsEscapedByte(char16_t c) { return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF; }

#ifndef _WIN32
// The length of the valid UTF-8 sequence at `p` (at most `n` bytes) and its code point; 0 when
// there is none there. Windows names are UTF-16 and need none of it.
int Utf8Sequence(const unsigned char* p, qsizetype n, char32_t* c) {
  const unsigned char b = p[0];
  int length = 0;
  char32_t least = 0;
  if (b < 0x80) {
    *c = b;
    return 1;
  }
  // 0xC0 and 0xC1 are left out, as they could only start overlong forms of ASCII.
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
    least = 0x80;
    *c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    least = 0x800;
    *c = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    least = 0x10000;
    *c = b & 0x07;
  } else {
    return 0;
  }
  if (n < length) return 0;
  for (int i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    *c = (*c << 6) | (p[i] & 0x3F);
  }
  // Overlong forms, UTF-16 surrogates and what lies past U+10FFFF are not UTF-8.
  if (*c < least || (*c >= 0xD800 && *c <= 0xDFFF) || *c > 0x10FFFF) return 0;
  return length;
}
#endif

}  // namespace

QString PathFromNative(const QByteArray& bytes) {
#ifdef _WIN32
  return QString::fromLocal8Bit(bytes);
#else
  QString path;
  path.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype n = bytes.size();
  for (qsizetype i = 0; i < n;) {
    char32_t c = 0;
    const int length = Utf8Sequence(p + i, n - i, &c);
    // One byte is passed over, so that the next can start a character: C3 41 gives U+DCC3, then A.
    // An encoded surrogate such as ED B3 BF becomes three escapes, so it cannot be mistaken for
    // the escaped byte 0xFF on the way back.
    if (length == 0) {
      path += QChar(static_cast<char16_t>(kEscapeBase + p[i]));
      ++i;
      continue;
    }
    path += QString::fromUcs4(&c, 1);
    i += length;
  }
  return path;
#endif
}

QByteArray NativeFromPath(const QString& path) {
#ifdef _WIN32
  return path.toLocal8Bit();
#else
  QByteArray bytes;
  bytes.reserve(path.size());
  const qsizetype n = path.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = path[i].unicode();
    if (IsEscapedByte(c)) {
      bytes += static_cast<char>(c - kEscapeBase);
      continue;
    }
    // A pair is one character; anything else, a lone half of a pair included, as UTF-8 takes it.
    const qsizetype length =
        QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(path[i + 1].unicode()) ? 2
                                                                                               : 1;
    bytes += path.mid(i, length).toUtf8();
    i += length - 1;
  }
  return bytes;
#endif
}

QString PathFromDialog(const QString& shown) {
#ifdef _WIN32
  return shown;
#else
  constexpr QChar kReplacement(0xFFFD);
  if (!shown.contains(kReplacement)) return shown;
  QStringList parts = shown.split(QLatin1Char('/'));
  QString folder;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    QString& part = parts[i];
    if (part.contains(kReplacement)) {
      // The first part of an absolute path is empty: its folder is the root.
      const QString in = !folder.isEmpty() ? folder
                         : i == 0          ? QStringLiteral(".")
                                           : QStringLiteral("/");
      const QByteArray folderBytes = NativeFromPath(in);
      if (DIR* dir = ::opendir(folderBytes.constData())) {
        QString found;
        int matches = 0;
        while (const dirent* entry = ::readdir(dir)) {
          const QByteArray name(entry->d_name);
          // U+FFFD does not tell which byte it replaced, so each entry is decoded with the loss
          // and compared in that form.
          if (QFile::decodeName(name) != part) continue;
          found = PathFromNative(name);
          ++matches;
        }
        ::closedir(dir);
        // Names that differ only in a bad byte look the same here, so a second match leaves the
        // part as shown.
        if (matches == 1) part = found;
      }
    }
    // The part is added with its bytes restored, so that the next one is looked up in the right
    // folder.
    folder += (i == 0 ? QString() : QStringLiteral("/")) + part;
  }
  return folder;
#endif
}

QString FolderForDialog(const QString& folder) {
  QString usable = folder;
  while (std::any_of(usable.cbegin(), usable.cend(),
                     [](QChar c) { return IsEscapedByte(c.unicode()); })) {
    const QString up = QFileInfo(usable).absolutePath();
    // The root is its own parent, so the climb ends there.
    if (up == usable) break;
    usable = up;
  }
  return usable;
}

QString ReadablePath(const QString& path) {
  QString readable = QDir::toNativeSeparators(path);
  // Runs from the end because each escape grows from one character to four, which would shift
  // positions still to be visited.
  for (qsizetype i = readable.size() - 1; i >= 0; --i) {
    const char16_t c = readable[i].unicode();
    if (IsEscapedByte(c))
      readable.replace(i, 1,
                       QStringLiteral("\\x") +
                           QString::number(static_cast<unsigned>(c - kEscapeBase), 16).toUpper());
  }
  return readable;
}

}  // namespace quillory
