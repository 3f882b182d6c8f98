/*
 * Words the messages for failed file access and, outside Windows, turns errno values into text and
 * closes descriptors through one owner.
 */
#include "FileFailures.h"

#include <QDir>

#include "NativePath.h"

#ifndef _WIN32
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace quillory {

QString FailureMessage(FileAction action, const QString& path, const QString& reason) {
  return QStringLiteral("Could not %1 \"%2\": %3")
      .arg(action == FileAction::Read ? QStringLiteral("read") : QStringLiteral("write"),
           ReadablePath(path), reason);
}

#ifndef _WIN32

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

int Descriptor::Close() {
  const int result = ::close(fd_);
  // Cleared even when the close fails, so the destructor never closes the number again.
  fd_ = -1;
  return result == 0 ? 0 : errno;
}

#endif

}  // namespace quillory
