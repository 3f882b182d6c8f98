/*
 * Checks that WriteMapTextFile either replaces a file whole or leaves everything as it was. The
 * failure suite takes rows that each stage one obstacle, such as a missing folder, a full disk or
 * a file-size limit. For each row a forked child stages the folder, takes a snapshot, applies the
 * restriction, writes and takes a second snapshot. The resulting Outcome travels through a pipe to
 * the parent, which makes the assertions or skips the case. The two plain tests at the end cover
 * successful writes and compare the file with text compiled directly in memory.
 */
#include "MapTextFile.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <string>

#include "AnsiCodePage.h"
#include "Generators.h"
#include "MapText.h"
#include "QuilloryConfig.h"

namespace quillory {
namespace {

// A fixed date goes to both the write and ExpectedBytes, so the comparison does not depend on the
// day the test runs.
constexpr std::u16string_view kDate = u"06/15/1999";
const QByteArray kOldBytes = "The old map text, which must survive.\r\n";

MapInfo FormWithDescription(std::size_t size) {
  MapInfo info = testsupport::WithDescription(size);
  info.Title = u"Castle";
  return info;
}

// Runs the compile and the code page conversion without touching a file, so a mismatch points at
// what reached the disk.
std::string ExpectedBytes(const MapInfo& info) {
  return ToAnsiCodePage(CompileMapText(info, kDate, ProgramVersion, HomePageAddress)).bytes;
}

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The flush belongs to the result: QFile buffers, so write() can report the full size while the
// bytes are still in memory.
bool WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// Every file below `folder` with its bytes, every folder marked as such: what must not change.
using Snapshot = QMap<QString, QByteArray>;

Snapshot TakeSnapshot(const QString& folder) {
  Snapshot snapshot;
  // Hidden entries are included so that a leftover temporary file with a leading dot counts as a
  // change.
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString name = QDir(folder).relativeFilePath(path);
    // The marker makes folders count too: if a failed write created "missing", the second snapshot
    // would gain the entry "missing" with "<folder>".
    snapshot[name] = it.fileInfo().isDir() ? QByteArray("<folder>") : ReadAll(path);
  }
  return snapshot;
}

// The same as text, so that a failure shows the file names and their bytes readably.
std::map<std::string, std::string> Printable(const Snapshot& snapshot) {
  std::map<std::string, std::string> printable;
  for (auto it = snapshot.begin(); it != snapshot.end(); ++it)
    printable[it.key().toStdString()] = it.value().toStdString();
  return printable;
}

// Returns whether the flag was changed; `error` may be null and means something only when the
// result is false.
bool SetImmutable(const QString& path, bool on, int* error) {
  // Read access is enough for the ioctl, and an immutable file could not be opened for writing
  // when the flag has to be cleared. O_NONBLOCK keeps the open from waiting.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
  int flags = 0;
  bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    // FS_IOC_SETFLAGS replaces the whole set, so the flags read above are kept and only this bit
    // changes.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  // errno is saved before close(), which could overwrite it.
  if (error) *error = errno;
  if (fd >= 0) ::close(fd);
  return ok;
}

// Reads errno itself, so call it straight after the failing call, before something else changes
// the value.
QString Reason(const char* what) {
  return QStringLiteral("%1: %2").arg(QString::fromUtf8(what),
                                      QString::fromLocal8Bit(strerror(errno)));
}

// Root passes every permission check, so permission bits only bite once the process runs as
// nobody: all user and group ids switched, which also drops every capability.
QString BecomeNobody(const QString& folder) {
  // An ordinary user is already subject to permission bits, so there is nothing to switch and the
  // case can run.
  if (::geteuid() != 0) return {};
  constexpr uid_t kNobody = 65534;
  // The user id goes last: once it is lowered, the process may no longer change its groups.
  if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
      ::setresuid(kNobody, kNobody, kNobody) != 0)
    return Reason("the kernel refused to switch to uid 65534");
  // access() tests the real user id, which setresuid has changed as well. Reading and entering the
  // folder are needed for the second snapshot.
  if (::access(QFile::encodeName(folder).constData(), R_OK | X_OK) != 0)
    return Reason("uid 65534 cannot reach the temporary folder");
  return {};
}

// A tmpfs of 64 KiB in a mount namespace of this process only, so nothing outside sees it.
QString MountTinyDisk(const QString& mountPoint) {
  if (::unshare(CLONE_NEWNS) != 0) return Reason("the kernel refused a mount namespace");
  // A new namespace inherits the propagation of its parent, so on a shared root the tmpfs would
  // also appear outside without this step. It has to come before the mount.
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return Reason("the kernel refused private mount propagation");
  if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=64k") != 0)
    return Reason("the kernel refused to mount a tmpfs");
  return {};
}

// Unbuffered, so each block goes to the disk at once and the loop ends at the first write refused.
// With 4 KiB pages a 64 KiB disk holds 16 blocks, one of them taken by the old file.
void FillDisk(const QString& path) {
  QFile filler(path);
  if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return;
  const QByteArray block(4096, '\0');
  while (filler.write(block) > 0) {
  }
}

// Where a failure case writes; `skip` says why this machine cannot stage the case.
struct Stage {
  QString target;
  QString skip;
};

// Staging and restriction are separate steps because the restriction would hinder the staging and
// the first snapshot, which need the full rights of the process.
struct FailureCase {
  // Becomes part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  std::size_t descriptionSize;
  // Runs as root in a child process, before the folder is looked at.
  std::function<Stage(const QString& folder)> prepare;
  // Runs after the snapshot, just before the write: the restriction the write runs under.
  std::function<QString(const QString& folder)> restriction = [](const QString&) {
    // An empty string means the restriction is in force; other text becomes the reason to skip.
    return QString();
  };
};

// GoogleTest finds this by its name and prints the row's name instead of the raw bytes of the
// struct.
void PrintTo(const FailureCase& row, std::ostream* os) { *os << row.name; }

// The defaults describe a failed run: if the child sends nothing, `skip` and `before` stay empty
// and the test fails instead of passing or skipping.
struct Outcome {
  QString skip;
  bool ok = false;
  QString message;
  QString target;
  Snapshot before;
  Snapshot after;
};

// The stream carries no field names, so both operators must list the same fields in the same
// order.
QDataStream& operator<<(QDataStream& s, const Outcome& o) {
  return s << o.skip << o.ok << o.message << o.target << o.before << o.after;
}
QDataStream& operator>>(QDataStream& s, Outcome& o) {
  return s >> o.skip >> o.ok >> o.message >> o.target >> o.before >> o.after;
}

Outcome StageAndWrite(const FailureCase& row, const QString& folder) {
  Outcome outcome;
  const Stage stage = row.prepare(folder);
  outcome.skip = stage.skip;
  outcome.target = stage.target;
  // On a skip the remaining fields keep their defaults, and nothing is written.
  if (!outcome.skip.isEmpty()) return outcome;
  outcome.before = TakeSnapshot(folder);
  outcome.skip = row.restriction(folder);
  if (!outcome.skip.isEmpty()) return outcome;
  const WriteResult result =
      WriteMapTextFile(stage.target, FormWithDescription(row.descriptionSize), kDate);
  outcome.ok = result.ok;
  outcome.message = result.message;
  // Taken here and not in the parent, because the tiny disk is visible only inside this process's
  // mount namespace.
  outcome.after = TakeSnapshot(folder);
  return outcome;
}

// Each case runs in a child process of its own, so that the mount namespace, the lowered ids and
// the file-size limit end with it. The child sends what it saw back through a pipe.
Outcome RunInChild(const FailureCase& row, const QString& folder) {
  int fds[2];
  if (::pipe(fds) != 0) {
    ADD_FAILURE() << "pipe: " << strerror(errno);
    return {};
  }
  const pid_t pid = ::fork();
  // The child must end in _exit and never return or throw out of this block. Otherwise it would
  // carry on as a second test runner and remove the parent's temporary folder.
  if (pid == 0) {
    ::close(fds[0]);
    int status = 0;
    try {
      QByteArray bytes;
      QDataStream stream(&bytes, QIODevice::WriteOnly);
      stream << StageAndWrite(row, folder);
      // A pipe may accept only part of the data, so the loop goes on from `done` until all bytes
      // are sent.
      for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fds[1], bytes.constData() + done,
                                  static_cast<std::size_t>(bytes.size() - done));
        if (n <= 0) {
          status = 2;
          break;
        }
        done += n;
      }
    } catch (...) {
      status = 3;
    }
    ::_exit(status);
  }
  ::close(fds[1]);
  QByteArray bytes;
  char buffer[65536];
  // The pipe is drained before waitpid: a child with more to send than the pipe holds blocks in
  // write(), and waiting first would hang both. read() returns 0 only once every write end is
  // closed, including the parent's own.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    bytes.append(buffer, n);
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  Outcome outcome;
  QDataStream stream(bytes);
  stream >> outcome;
  return outcome;
}

class WriteMapTextFileFailure : public testing::TestWithParam<FailureCase> {
 protected:
  void TearDown() override {
    // Undo what the cases leave behind, so the temporary folder can be removed.
    QDirIterator it(folder_.path(), QDir::AllEntries | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      // The flag goes first, since an immutable file refuses a change of mode as well as removal.
      SetImmutable(path, false, nullptr);
      ::chmod(QFile::encodeName(path).constData(), 0755);
    }
    ::chmod(QFile::encodeName(folder_.path()).constData(), 0700);
  }

  QTemporaryDir folder_;
};

// Whatever stops the write, the old file keeps its bytes, nothing is left beside it, and the
// message names the file.
TEST_P(WriteMapTextFileFailure, KeepsTheOldFileAndSaysWhy) {
  ASSERT_TRUE(folder_.isValid());
  const Outcome outcome = RunInChild(GetParam(), folder_.path());
  if (!outcome.skip.isEmpty()) GTEST_SKIP() << outcome.skip.toStdString();

  EXPECT_FALSE(outcome.ok);
  const QString named = QStringLiteral("\"%1\": ").arg(QDir::toNativeSeparators(outcome.target));
  EXPECT_TRUE(outcome.message.contains(named)) << outcome.message.toStdString();
  // "Unknown error" is Qt's text for a device that recorded no error, so it would tell the user
  // nothing.
  EXPECT_FALSE(outcome.message.contains("Unknown error")) << outcome.message.toStdString();
  // Comparing whole maps catches changed bytes, vanished files and leftovers alike.
  EXPECT_EQ(Printable(outcome.after), Printable(outcome.before));
  // Two empty snapshots would compare equal, so a case that staged nothing must not pass.
  EXPECT_FALSE(outcome.before.isEmpty()) << "the case staged nothing to keep";
}

// An old file at `target` and the write still open to everyone.
Stage OldFile(const QString& target) {
  return {target, WriteAll(target, kOldBytes) ? QString() : Reason("cannot stage the old file")};
}

constexpr std::size_t kBuffered = 0;  // The fresh form: about 1.6 KiB, under Qt's 16 KiB buffer.
// 1,048,576, far above Qt's buffer, the 64 KiB disk and the file-size limit.
constexpr std::size_t kDirect = 1 << 20;
// Below the 1.6 KiB of the fresh form, so even the small write exceeds it.
constexpr rlim_t kFileSizeLimit = 1024;

QString LimitFileSize(const QString&) {
  // By default SIGXFSZ ends the process; ignored, it lets the write fail with EFBIG, which can be
  // reported.
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{kFileSizeLimit, kFileSizeLimit};
  return ::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? QString() : Reason("setrlimit refused");
}

// A small form fails only if the filler has used up the space; the 1 MiB one cannot fit in 64 KiB
// anyway, so it needs no filler. The old file is written before the filler, while there is room.
Stage FullDisk(const QString& folder, bool fill) {
  const QString disk = folder + "/disk";
  if (!QDir(folder).mkdir("disk")) return {disk, Reason("cannot make the mount point")};
  if (QString refused = MountTinyDisk(disk); !refused.isEmpty()) return {disk, refused};
  Stage stage = OldFile(disk + "/map.txt");
  if (fill) FillDisk(disk + "/filler");
  return stage;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WriteMapTextFileFailure,
    testing::Values(FailureCase{"MissingFolder", kBuffered,
                                [](const QString& folder) {
                                  // The target's folder is never made; this neighbour gives the
                                  // snapshots something to keep.
                                  WriteAll(folder + "/beside.txt", kOldBytes);
                                  return Stage{folder + "/missing/map.txt", {}};
                                }},
                    FailureCase{"PathIsAFolder", kBuffered,
                                [](const QString& folder) {
                                  QDir(folder).mkdir("map.txt");
                                  return Stage{folder + "/map.txt",
                                               WriteAll(folder + "/map.txt/inside.txt", kOldBytes)
                                                   ? QString()
                                                   : Reason("cannot stage the folder")};
                                }},
                    FailureCase{"ImmutableFile", kBuffered,
                                [](const QString& folder) {
                                  // The content has to be written before the flag is set, as the
                                  // flag would refuse it.
                                  Stage stage = OldFile(folder + "/map.txt");
                                  int error = 0;
                                  if (stage.skip.isEmpty() &&
                                      !SetImmutable(stage.target, true, &error))
                                    stage.skip = QStringLiteral(
                                                     "this file system or user cannot set the "
                                                     "immutable flag: %1")
                                                     .arg(QString::fromLocal8Bit(strerror(error)));
                                  return stage;
                                }},
                    FailureCase{"ReadOnlyFileInAWritableFolder", kBuffered,
                                [](const QString& folder) {
                                  ::chmod(QFile::encodeName(folder).constData(), 0777);
                                  // A rename needs rights only on the folder, which is open here,
                                  // so this row checks that the file's own read-only mode still
                                  // stops the write.
                                  Stage stage = OldFile(folder + "/map.txt");
                                  ::chmod(QFile::encodeName(stage.target).constData(), 0444);
                                  return stage;
                                },
                                BecomeNobody},
                    // With no room for a temporary file, the target must not be written in place.
                    FailureCase{"WritableFileInAReadOnlyFolder", kBuffered,
                                [](const QString& folder) {
                                  // The file is made while the folder is still writable; mode 0555
                                  // would stop an ordinary user from creating it.
                                  Stage stage = OldFile(folder + "/map.txt");
                                  ::chmod(QFile::encodeName(stage.target).constData(), 0666);
                                  ::chmod(QFile::encodeName(folder).constData(), 0555);
                                  return stage;
                                },
                                BecomeNobody},
                    FailureCase{"FileSizeLimitBuffered", kBuffered,
                                [](const QString& folder) { return OldFile(folder + "/map.txt"); },
                                LimitFileSize},
                    FailureCase{"FileSizeLimitDirect", kDirect,
                                [](const QString& folder) { return OldFile(folder + "/map.txt"); },
                                LimitFileSize},
                    FailureCase{"FullDiskBuffered", kBuffered,
                                [](const QString& folder) { return FullDisk(folder, true); }},
                    FailureCase{"FullDiskDirect", kDirect,
                                [](const QString& folder) { return FullDisk(folder, false); }}),
    [](const testing::TestParamInfo<FailureCase>& row) { return row.param.name; });

TEST(WriteMapTextFile, ReplacesAnExistingFileWhole) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString target = folder.filePath("map.txt");
  // 64 KiB is longer than the new text, so a tail of old bytes would show if the file were merely
  // overwritten from the start.
  ASSERT_TRUE(WriteAll(target, QByteArray(64 * 1024, 'x')));

  MapInfo info;
  info.Title = u"Burg \u5730";
  const WriteResult result = WriteMapTextFile(target, info, kDate);

  EXPECT_TRUE(result.ok) << result.message.toStdString();
  // A successful write can still lose characters: U+5730 is expected to be reported as replaced
  // while `ok` is true.
  EXPECT_EQ(result.replaced, std::vector<char32_t>{0x5730});
  EXPECT_EQ(ReadAll(target).toStdString(), ExpectedBytes(info));
  // Hidden files are listed too, so a leftover temporary file fails the test.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{"map.txt"});
}

// No 16-bit limit anywhere: a 16 MiB description and 100,000 entries per list arrive whole.
TEST(WriteMapTextFile, WritesHugeFormsWhole) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString target = folder.filePath("map.txt");

  MapInfo info = FormWithDescription(16 << 20);
  // Marks the end of the description, so that a cut just before the credits can be seen.
  info.Description += u"\r\nThe last line.";
  // 100,000 is above 65,535, the most a 16-bit count can hold; the entries run from 0 to 99999.
  info.Credits = testsupport::NumberedEntries(u"Credit", 100000);
  info.KnownBugs = testsupport::NumberedEntries(u"Bug", 100000);
  info.OtherMaps = testsupport::NumberedEntries(u"Map", 100000);
  const WriteResult result = WriteMapTextFile(target, info, kDate);
  ASSERT_TRUE(result.ok) << result.message.toStdString();

  const QByteArray bytes = ReadAll(target);
  const std::string expected = ExpectedBytes(info);
  EXPECT_GT(bytes.size(), 16 << 20);
  ASSERT_EQ(static_cast<std::size_t>(bytes.size()), expected.size());
  // Compared as a bool because EXPECT_EQ would print more than 16 MiB on a failure.
  EXPECT_TRUE(bytes.toStdString() == expected);
  EXPECT_TRUE(
      bytes.contains("                             : The last line.\r\n"
                     "Credits                      : Credit number 0\r\n"));
  EXPECT_TRUE(bytes.contains("                             : Credit number 99999\r\n===="));
  EXPECT_TRUE(bytes.contains("                        : Bug number 99999\r\n\r\n===="));
  EXPECT_TRUE(bytes.contains("    -- Map number 99999\r\n\r\n===="));
}

}  // namespace
}  // namespace quillory
