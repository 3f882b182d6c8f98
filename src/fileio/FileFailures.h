#pragma once

// What the reader and the writer of map text files share: the message that names a path and why
// it could not be read or written, the reason for a system error, and an open file descriptor that
// closes itself.

#include <QString>

namespace quillory {

enum class FileAction { Read, Write };

// "Could not read "PATH": REASON" (or write), the path as the platform writes it.
QString FailureMessage(FileAction action, const QString& path, const QString& reason);

#ifndef _WIN32

// The system's text for an errno value.
QString SystemReason(int error);

// An open file descriptor, closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor();
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now and says whether the close reported an error (it can carry a late write error).
  int Close();

 private:
  int fd_;
};

#endif

}  // namespace quillory
