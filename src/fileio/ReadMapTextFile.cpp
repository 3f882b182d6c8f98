#include "ReadMapTextFile.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "FileFailures.h"
#include "LargeBuffer.h"
#include "NativePath.h"
#include "SymbolicLinks.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace quillory {

namespace {

QString FailureMessage(const QString& path, const QString& reason) {
  return FailureMessage(FileAction::Read, path, reason);
}

// How much of a file that gives no size is read.
constexpr std::size_t kMostBytesUnsized = std::size_t{1} << 30;

const QString kFolderReason = QStringLiteral("It is a folder, not a file");
const QString kNotRegularReason =
    QStringLiteral("It is not a regular file (a device, a pipe or a socket)");

// Either the file's bytes or the reason they could not be had.
struct Bytes {
  std::string data;
  std::optional<QString> failure;
};

#ifndef _WIN32

// Opens without blocking, so a pipe with no writer or a device cannot hang the caller, and checks
// the type of what was opened (not of what the path named a moment earlier).
Bytes ReadBytes(const QString& path) {
  Bytes result;
  ResolvedPath resolved;
  if (auto refused = ResolveLinks(NativeFromPath(path).toStdString(), &resolved)) {
    result.failure = *refused;
    return result;
  }
  const Descriptor file(
      ::open(resolved.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
  if (!file.valid()) {
    result.failure = SystemReason(errno);
    return result;
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) {
    result.failure = SystemReason(errno);
    return result;
  }
  if (S_ISDIR(status.st_mode)) {
    result.failure = kFolderReason;
    return result;
  }
  if (!S_ISREG(status.st_mode)) {
    result.failure = kNotRegularReason;
    return result;
  }
  // The file is read up to the size it had when it was opened: one that a writer keeps growing
  // would otherwise be read for as long as the writer goes on, and the memory with it. A file that
  // says it is empty but is not (as the system's own files do) is read up to kMostBytesUnsized.
  const auto stated = static_cast<std::size_t>(status.st_size);
  const std::size_t most = stated > 0 ? stated : kMostBytesUnsized;
  std::size_t size = 0;
  // A big file's bytes go on memory advised for huge pages before it is first written, as the
  // reader's own big buffers do: touching each small page the first time costs more than the read.
  result.data.reserve(std::min(most, stated + 1));
  AdviseHugePages(result.data.data(), result.data.capacity());
  result.data.resize(std::min(most, stated + 1));
  while (size < most) {
    if (size == result.data.size()) result.data.resize(std::min(most, result.data.size() * 2 + 1));
    const ssize_t n = ::read(file.get(), result.data.data() + size, result.data.size() - size);
    if (n < 0) {
      if (errno == EINTR) continue;
      result.failure = SystemReason(errno);
      return result;
    }
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  result.data.resize(size);
  return result;
}

#else

Bytes ReadBytes(const QString& path) {
  Bytes result;
  const QFileInfo info(path);
  if (info.isDir()) {
    result.failure = kFolderReason;
    return result;
  }
  if (info.exists() && !info.isFile()) {
    result.failure = kNotRegularReason;
    return result;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    result.failure = file.errorString();
    return result;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    result.failure = file.errorString();
    return result;
  }
  result.data.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  return result;
}

#endif

}  // namespace

FileReadResult ReadMapTextFile(const QString& path) {
  FileReadResult result;
  try {
    Bytes bytes = ReadBytes(path);
    if (bytes.failure) {
      result.message = FailureMessage(path, *bytes.failure);
      return result;
    }
    if (bytes.data.find('\0') != std::string::npos) {
      result.message =
          FailureMessage(path, QStringLiteral("It is not a text file: it holds NUL bytes"));
      return result;
    }
    ReadResult read = ReadOwnedMapText(std::move(bytes.data),
                                       path.endsWith(QLatin1String(".md"), Qt::CaseInsensitive));
    result.info = std::move(read.info);
    result.report = std::move(read.report);
    result.ok = true;
  } catch (const std::bad_alloc&) {
    result.message = FailureMessage(path, QStringLiteral("Not enough memory"));
  } catch (const std::exception& e) {
    result.message = FailureMessage(path, QString::fromLocal8Bit(e.what()));
  } catch (...) {
    result.message = FailureMessage(path, QStringLiteral("Unexpected error"));
  }
  return result;
}

}  // namespace quillory
