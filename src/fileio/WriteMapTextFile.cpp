#include "MapTextFile.h"

#include <QFile>
#include <QFileInfo>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "AnsiCodePage.h"
#include "FileFailures.h"
#include "MapText.h"
#include "NativePath.h"
#include "QuilloryConfig.h"
#include "SymbolicLinks.h"

#ifdef _WIN32
#include <windows.h>

#include <QDateTime>
#include <QDir>
#include <QSaveFile>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#ifdef __linux__
#include <sys/xattr.h>
#endif
#endif

namespace quillory {

namespace {

QString FailureMessage(const QString& path, const QString& reason) {
  return FailureMessage(FileAction::Write, path, reason);
}

// A failed write into the file, which stops the compile that feeds it; `error` is the errno where
// the system gives one.
struct WriteStopped {
  int error;
};

// What a write puts in the file: bytes at hand, or a form compiled as it is written.
class FileContent {
 public:
  // The bytes whole, for a write that needs them so.
  virtual std::string_view Whole() = 0;
  // Hands the bytes to `sink` a piece at a time, in order; what the sink throws stops it.
  virtual void Stream(ByteSink& sink) = 0;

 protected:
  ~FileContent() = default;
};

class BytesContent final : public FileContent {
 public:
  explicit BytesContent(std::string_view bytes) : bytes_(bytes) {}
  std::string_view Whole() override { return bytes_; }
  void Stream(ByteSink& sink) override { sink.Write(bytes_); }

 private:
  std::string_view bytes_;
};

// A form compiled into the file as it is written, so that no copy of the file's bytes is held
// whole, or compiled whole where the write needs that. With `spent` (the form itself, no longer
// needed once compiled), its memory is given back on a thread of its own once the compile is
// done: a form of many megabytes takes a while to free.
class CompiledContent final : public FileContent {
 public:
  CompiledContent(const MapInfo& info, const HeldFields* held, std::u16string_view date,
                  TextEncoding encoding, MapInfo* spent)
      : info_(info),
        held_(held),
        date_(date),
        utf8_(encoding == TextEncoding::Utf8),
        spent_(spent) {}

  std::string_view Whole() override {
    AnsiText text =
        held_ ? (utf8_ ? CompileUtf8MapText(info_, *held_, date_, ProgramVersion, HomePageAddress)
                       : CompileAnsiMapText(info_, *held_, date_, ProgramVersion, HomePageAddress))
              : (utf8_ ? CompileUtf8MapText(info_, date_, ProgramVersion, HomePageAddress)
                       : CompileAnsiMapText(info_, date_, ProgramVersion, HomePageAddress));
    replaced_ = std::move(text.replaced);
    bytes_ = std::move(text.bytes);
    Compiled();
    return bytes_;
  }

  void Stream(ByteSink& sink) override {
    replaced_ = utf8_
                    ? StreamUtf8MapText(sink, info_, held_, date_, ProgramVersion, HomePageAddress)
                    : StreamAnsiMapText(sink, info_, held_, date_, ProgramVersion, HomePageAddress);
    Compiled();
  }

  // The characters written as '?' (in UTF-8: lone surrogates written as U+FFFD).
  std::vector<char32_t> TakeReplaced() { return std::move(replaced_); }

 private:
  void Compiled() {
    if (!spent_) return;
    try {
      std::thread([form = std::move(*spent_)] {}).detach();
    } catch (const std::system_error&) {
    }
    spent_ = nullptr;
  }

  const MapInfo& info_;
  const HeldFields* held_;
  std::u16string_view date_;
  bool utf8_;
  MapInfo* spent_;
  AnsiBytes bytes_;
  std::vector<char32_t> replaced_;
};

#ifdef _WIN32

FileStamp StampOf(const QFileInfo& info) {
  return {info.size(), info.lastModified().toMSecsSinceEpoch() * 1000000};
}

// Hands every byte to the file. A short write carries no reason of its own, so the rest is tried
// once more: that attempt fails outright and says why.
bool WriteAll(QSaveFile& file, std::string_view bytes) {
  const char* data = bytes.data();
  auto left = static_cast<qint64>(bytes.size());
  while (left > 0) {
    const qint64 written = file.write(data, left);
    if (written <= 0) return false;
    data += written;
    left -= written;
  }
  return true;
}

// Writes what it is given into the file being saved, one piece after another.
class SaveFileSink final : public ByteSink {
 public:
  explicit SaveFileSink(QSaveFile& file) : file_(file) {}
  void Write(std::string_view bytes) override {
    if (!WriteAll(file_, bytes)) throw WriteStopped{0};
  }

 private:
  QSaveFile& file_;
};

const wchar_t* Wide(const QString& text) { return reinterpret_cast<const wchar_t*>(text.utf16()); }

bool IsReadOnly(const QString& path) {
  const DWORD attributes = GetFileAttributesW(Wide(QDir::toNativeSeparators(path)));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
         !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Another program that holds the file open without letting it be deleted stops the replace; Qt
// reports that only as "Access denied".
bool IsHeldOpenElsewhere(const QString& path) {
  const HANDLE handle = CreateFileW(Wide(QDir::toNativeSeparators(path)), DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

QString WindowsReason(const QString& path, const QString& reason) {
  if (IsHeldOpenElsewhere(path))
    return QStringLiteral("another program has the file open and does not let it be replaced (%1)")
        .arg(reason);
  return reason;
}

// QSaveFile on Windows flushes the file to the disk before it moves it into place.
std::optional<QString> WriteBytes(const QString& path, FileContent& content, FileStamp* stamp) {
  if (IsReadOnly(path)) return QStringLiteral("the file is read-only");
  QSaveFile file(path);
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly)) return WindowsReason(path, file.errorString());
  // Anything else the content throws leaves with the file uncommitted, which discards it.
  bool written = true;
  try {
    SaveFileSink sink(file);
    content.Stream(sink);
  } catch (const WriteStopped&) {
    written = false;
  }
  if (!written || !(file.flush() || file.flush())) {
    const QString reason = file.errorString();
    file.cancelWriting();
    return reason;
  }
  if (!file.commit()) return WindowsReason(path, file.errorString());
  *stamp = StampOf(QFileInfo(path));
  return std::nullopt;
}

#else

FileStamp StampOf(const struct stat& st) {
#ifdef __APPLE__
  const timespec& modified = st.st_mtimespec;
#else
  const timespec& modified = st.st_mtim;
#endif
  return {static_cast<qint64>(st.st_size),
          static_cast<qint64>(modified.tv_sec) * 1000000000 + modified.tv_nsec};
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes all of `bytes` at `offset`; 0 or the errno of the call that failed. A short write is
// followed by another, which then fails and says why (the disk is full, the size limit is hit).
int WriteAt(int fd, const char* data, std::size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t written = ::pwrite(fd, data, size, offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    data += written;
    size -= static_cast<std::size_t>(written);
    offset += written;
  }
  return 0;
}

int Sync(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

QString NotARegularFile(mode_t mode) {
  if (S_ISDIR(mode)) return SystemReason(EISDIR);
  const char* what = S_ISFIFO(mode)   ? "a named pipe (FIFO)"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                     : S_ISSOCK(mode) ? "a socket"
                                      : "not a file";
  return QStringLiteral("it is %1, not a regular file").arg(QLatin1String(what));
}

// A new file beside the target: "." and the target's name, cut to fit the longest name a folder
// takes, and six random characters.
Descriptor CreateTemporary(int folder, const std::string& targetName, std::string* name,
                           int* error) {
  constexpr std::size_t kNameMax = 255;
  constexpr std::size_t kSuffix = 7;  // ".XXXXXX"
  std::string base = "." + targetName;
  if (base.size() > kNameMax - kSuffix) {
    base.resize(kNameMax - kSuffix);
    // Never cut a UTF-8 sequence: some file systems take only valid names.
    while (!base.empty() && (static_cast<unsigned char>(base.back()) & 0xC0) == 0x80)
      base.pop_back();
    if (!base.empty() && (static_cast<unsigned char>(base.back()) & 0x80)) base.pop_back();
  }
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = base + '.';
    for (std::size_t i = 0; i + 1 < kSuffix; ++i)
      candidate += kLetters[QRandomGenerator::global()->bounded(62)];
    const int fd = ::openat(folder, candidate.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) {
      *name = candidate;
      return Descriptor(fd);
    }
    if (errno != EEXIST) break;
  }
  *error = errno;
  return Descriptor();
}

// Gives the new file the old one's owner, group, extended attributes and mode bits (setuid,
// setgid and sticky included). False when any of them cannot be kept.
bool CopyMetadata(const ResolvedPath& old, int fd) {
  struct stat now;
  if (::fstat(fd, &now) != 0) return false;
  if ((now.st_uid != old.st.st_uid || now.st_gid != old.st.st_gid) &&
      ::fchown(fd, old.st.st_uid, old.st.st_gid) != 0)
    return false;
#ifdef __linux__
  const ssize_t listSize = ::llistxattr(old.path.c_str(), nullptr, 0);
  if (listSize < 0 && errno != ENOTSUP) return false;
  if (listSize > 0) {
    std::string names(static_cast<std::size_t>(listSize), '\0');
    const ssize_t got = ::llistxattr(old.path.c_str(), names.data(), names.size());
    if (got < 0) return false;
    names.resize(static_cast<std::size_t>(got));
    for (std::size_t at = 0; at < names.size();) {
      const char* attribute = names.c_str() + at;
      at += std::strlen(attribute) + 1;
      const ssize_t valueSize = ::lgetxattr(old.path.c_str(), attribute, nullptr, 0);
      if (valueSize < 0) return false;
      std::string value(static_cast<std::size_t>(valueSize), '\0');
      const ssize_t read = ::lgetxattr(old.path.c_str(), attribute, value.data(), value.size());
      if (read < 0 ||
          ::fsetxattr(fd, attribute, value.data(), static_cast<std::size_t>(read), 0) != 0)
        return false;
    }
  }
#endif
  // Last, as a change of owner clears setuid and setgid.
  if (::fchmod(fd, old.st.st_mode & 07777) != 0 || ::fstat(fd, &now) != 0) return false;
  // The kernel silently drops setgid for a group the process is not in: check what stuck.
  return (now.st_mode & 07777) == (old.st.st_mode & 07777) && now.st_uid == old.st.st_uid &&
         now.st_gid == old.st.st_gid;
}

// Writes `bytes` as the whole content of the open file and syncs it; 0 or the errno.
int WriteWholeFile(int fd, std::string_view bytes) {
  if (const int error = WriteAt(fd, bytes.data(), bytes.size(), 0)) return error;
  if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) return errno;
  return Sync(fd);
}

// The in-place rule: a file that cannot be replaced without losing what it is (its owner, its
// other hard links) or beside which no new file can be made is rewritten where it stands. Its old
// text is kept in memory first, and if any step of the rewrite fails it is written back and
// synced, and the message says whether that worked.
std::optional<QString> WriteInPlace(const ResolvedPath& target, std::string_view bytes,
                                    FileStamp* stamp) {
  Descriptor fd(::open(target.path.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return SystemReason(errno);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return SystemReason(errno);
  if (!S_ISREG(st.st_mode)) return NotARegularFile(st.st_mode);

  std::string old(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t have = 0;
  for (;;) {
    if (have == old.size()) old.resize(old.size() + 65536);
    const ssize_t n =
        ::pread(fd.get(), old.data() + have, old.size() - have, static_cast<off_t>(have));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SystemReason(errno);
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  old.resize(have);

  if (const int error = WriteWholeFile(fd.get(), bytes)) {
    const int restoreError = WriteWholeFile(fd.get(), old);
    const QString reason = SystemReason(error);
    if (restoreError == 0) return reason + QStringLiteral(". The old text was restored.");
    return reason + QStringLiteral(". The old text could not be restored either: %1.")
                        .arg(SystemReason(restoreError));
  }
  if (::fstat(fd.get(), &st) != 0) return SystemReason(errno);
  *stamp = StampOf(st);
  if (const int error = fd.Close()) return SystemReason(error);
  return std::nullopt;
}

// The old file's pages are freed when its last descriptor closes, which for a file of many
// megabytes takes a while. Held open across the rename, it is closed on a thread of its own, so
// the replace does not wait for that.
constexpr off_t kCloseLaterSize = off_t{1} << 20;

// Opens the old file to be held so, and gives back the pages of it that the system keeps in
// memory, before the new file's are taken, as writing over the old file would: the new version
// then takes memory just freed rather than more of it. The file on the disk is not touched.
int HoldOpen(int folder, const std::string& name) {
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || st.st_size < kCloseLaterSize)) {
    ::close(fd);
    return -1;
  }
#ifdef POSIX_FADV_DONTNEED
  if (fd >= 0) ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
#endif
  return fd;
}

void CloseInBackground(int fd) {
  if (fd < 0) return;
  try {
    std::thread([fd] { ::close(fd); }).detach();
  } catch (const std::system_error&) {
    ::close(fd);
  }
}

// Writes what it is given into a new file, one piece after another.
class FileSink final : public ByteSink {
 public:
  explicit FileSink(int fd) : fd_(fd) {}
  void Write(std::string_view bytes) override {
    if (const int error = WriteAt(fd_, bytes.data(), bytes.size(), offset_))
      throw WriteStopped{error};
    offset_ += static_cast<off_t>(bytes.size());
  }

 private:
  int fd_;
  off_t offset_ = 0;
};

// Writes the content into the new file `tempName` as it comes, syncs it, moves it over
// `targetName` and syncs the folder, so that both the bytes and the name survive a crash. The new
// file goes on any failure, and on anything the content throws, which reaches the caller.
std::optional<QString> MoveIntoPlace(int folder, Descriptor& temp, const std::string& tempName,
                                     const std::string& targetName, FileContent& content,
                                     FileStamp* stamp) {
  const int old = HoldOpen(folder, targetName);
  int error = 0;
  try {
    FileSink sink(temp.get());
    content.Stream(sink);
  } catch (const WriteStopped& stopped) {
    error = stopped.error;
  } catch (...) {
    temp.Close();
    ::unlinkat(folder, tempName.c_str(), 0);
    CloseInBackground(old);
    throw;
  }
  if (!error) error = Sync(temp.get());
  struct stat st {};
  if (!error && ::fstat(temp.get(), &st) != 0) error = errno;
  if (const int closeError = temp.Close(); !error) error = closeError;
  if (!error && ::renameat(folder, tempName.c_str(), folder, targetName.c_str()) != 0)
    error = errno;
  CloseInBackground(old);
  if (error) {
    ::unlinkat(folder, tempName.c_str(), 0);
    return SystemReason(error);
  }
  *stamp = StampOf(st);
  // Some file systems cannot sync a folder and say so; their names are as safe as they get.
  if (const int syncError = Sync(folder); syncError && syncError != EINVAL && syncError != ENOTSUP)
    return QStringLiteral(
               "the new text is in place, but its folder could not be synced (%1), so a crash "
               "now could lose it")
        .arg(SystemReason(syncError));
  return std::nullopt;
}

std::optional<QString> WriteBytes(const QString& path, FileContent& content, FileStamp* stamp) {
  ResolvedPath target;
  if (auto refused = ResolveLinks(NativeFromPath(path).toStdString(), &target)) return refused;
  if (target.exists) {
    if (!S_ISREG(target.st.st_mode)) return NotARegularFile(target.st.st_mode);
    // A file this process may not write stays as it is, even where its folder would let a new
    // file take its name.
    if (::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0)
      return SystemReason(errno);
  }
  const Descriptor folder(
      ::open(FolderOf(target.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return SystemReason(errno);
  const std::string name = NameOf(target.path);

  if (target.exists && target.st.st_nlink > 1) return WriteInPlace(target, content.Whole(), stamp);
  std::string tempName;
  int error = 0;
  Descriptor temp = CreateTemporary(folder.get(), name, &tempName, &error);
  if (!temp.valid()) {
    if (target.exists && (error == EACCES || error == EPERM || error == ENAMETOOLONG))
      return WriteInPlace(target, content.Whole(), stamp);
    return SystemReason(error);
  }
  if (target.exists && !CopyMetadata(target, temp.get())) {
    temp.Close();
    ::unlinkat(folder.get(), tempName.c_str(), 0);
    return WriteInPlace(target, content.Whole(), stamp);
  }
  return MoveIntoPlace(folder.get(), temp, tempName, name, content, stamp);
}

#endif

}  // namespace

QString NotEnoughMemoryMessage() {
  return QStringLiteral("There is not enough memory to compile the map text file.");
}

QString ReplacedCharacterLines(const std::vector<char32_t>& replaced, const QString& indent) {
  // Enough to see what went wrong; a file in another script could list hundreds.
  constexpr std::size_t kShown = 20;
  QString lines;
  for (std::size_t i = 0; i < replaced.size() && i < kShown; ++i) {
    const char32_t c = replaced[i];
    lines += QLatin1Char('\n') + indent +
             QStringLiteral("U+%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toUpper();
    if (QChar::isPrint(c)) lines += QLatin1Char(' ') + QString::fromUcs4(&c, 1);
  }
  if (replaced.size() > kShown)
    lines += QLatin1Char('\n') + indent +
             QStringLiteral("... and %1 more").arg(replaced.size() - kShown);
  return lines;
}

namespace {

// Compiles the form into the file as it is written. With `held`, the fields it holds are taken
// from it rather than from the form; `spent` is the form itself when it is no longer needed.
WriteResult CompileAndWrite(const QString& path, const MapInfo& info, std::u16string_view date,
                            TextEncoding encoding, MapInfo* spent,
                            const HeldFields* held = nullptr) {
  WriteResult result;
  try {
    CompiledContent content(info, held, date, encoding, spent);
    const std::optional<QString> reason = WriteBytes(path, content, &result.stamp);
    result.replaced = content.TakeReplaced();
    if (reason)
      result.message = FailureMessage(path, *reason);
    else
      result.ok = true;
  } catch (const std::bad_alloc&) {
    result = WriteResult();
    result.message = NotEnoughMemoryMessage();
  } catch (const std::exception& e) {
    result.message = FailureMessage(path, QString::fromLocal8Bit(e.what()));
  } catch (...) {
    result.message = FailureMessage(path, QStringLiteral("Unexpected error"));
  }
  return result;
}

}  // namespace

WriteResult WriteMapTextFile(const QString& path, const MapInfo& info, std::u16string_view date,
                             TextEncoding encoding) {
  return CompileAndWrite(path, info, date, encoding, nullptr);
}

WriteResult WriteMapTextFile(const QString& path, MapInfo&& info, std::u16string_view date,
                             TextEncoding encoding) {
  return CompileAndWrite(path, info, date, encoding, &info);
}

WriteResult WriteMapTextFile(const QString& path, const MapInfo& info, const HeldFields& held,
                             std::u16string_view date, TextEncoding encoding) {
  return CompileAndWrite(path, info, date, encoding, nullptr, &held);
}

WriteResult WriteUtf8MapTextFile(const QString& path, const MapInfo& info,
                                 std::u16string_view date) {
  return CompileAndWrite(path, info, date, TextEncoding::Utf8, nullptr);
}

WriteResult WriteFileBytes(const QString& path, std::string_view bytes) {
  WriteResult result;
  try {
    BytesContent content(bytes);
    if (const std::optional<QString> reason = WriteBytes(path, content, &result.stamp))
      result.message = FailureMessage(path, *reason);
    else
      result.ok = true;
  } catch (const std::bad_alloc&) {
    result.message = NotEnoughMemoryMessage();
  }
  return result;
}

std::optional<FileStamp> CurrentStamp(const QString& path) {
#ifdef _WIN32
  const QFileInfo info(path);
  if (!info.exists()) return std::nullopt;
  return StampOf(info);
#else
  struct stat st;
  if (::stat(NativeFromPath(path).constData(), &st) != 0) return std::nullopt;
  return StampOf(st);
#endif
}

}  // namespace quillory
