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
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "AnsiCodePage.h"
#include "Generators.h"
#include "MapText.h"
#include "QuilloryConfig.h"
#include "Sanitizers.h"

namespace quillory {
namespace {

constexpr std::u16string_view kDate = u"06/15/1999";
const QByteArray kOldBytes = "The old map text, which must survive.\r\n";

MapInfo FormWithDescription(std::size_t size) {
  MapInfo info = testsupport::WithDescription(size);
  info.Title = u"Castle";
  return info;
}

std::string ExpectedBytes(const MapInfo& info) {
  return ToAnsiCodePage(CompileMapText(info, kDate, ProgramVersion, HomePageAddress)).bytes;
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// One entry of a folder as the write must leave it: its kind, mode, owner, group, link count and
// extended attributes in `meta`; the bytes of a file or the text of a link in `bytes`.
struct Entry {
  QByteArray meta;
  QByteArray bytes;
  friend bool operator==(const Entry&, const Entry&) = default;
};
using Snapshot = QMap<QString, Entry>;

QDataStream& operator<<(QDataStream& s, const Entry& e) { return s << e.meta << e.bytes; }
QDataStream& operator>>(QDataStream& s, Entry& e) { return s >> e.meta >> e.bytes; }

QByteArray Attributes(const QByteArray& path) {
  char names[4096];
  const ssize_t size = ::llistxattr(path.constData(), names, sizeof names);
  QByteArrayList list;
  for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    char value[4096];
    const ssize_t length = ::lgetxattr(path.constData(), names + at, value, sizeof value);
    list << QByteArray(names + at) + '=' + QByteArray(value, length > 0 ? length : 0);
  }
  std::sort(list.begin(), list.end());
  return list.join(' ');
}

// Every entry below `folder`, found without following links or opening anything but regular files.
Snapshot TakeSnapshot(const QString& folder) {
  Snapshot snapshot;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QByteArray encoded = QFile::encodeName(path);
    struct stat st {};
    ::lstat(encoded.constData(), &st);
    Entry entry;
    entry.meta = QStringLiteral("mode %1 owner %2:%3")
                     .arg(st.st_mode, 0, 8)
                     .arg(st.st_uid)
                     .arg(st.st_gid)
                     .toUtf8();
    if (S_ISREG(st.st_mode)) {
      entry.meta += " links " + QByteArray::number(st.st_nlink) + " xattrs " + Attributes(encoded);
      entry.bytes = ReadAll(path);
    } else if (S_ISLNK(st.st_mode)) {
      entry.bytes = QFile::encodeName(it.fileInfo().symLinkTarget());
    }
    snapshot[QDir(folder).relativeFilePath(path)] = entry;
  }
  return snapshot;
}

// The same as text, so that a failure shows the names, the metadata and the bytes readably.
std::map<std::string, std::string> Printable(const Snapshot& snapshot) {
  std::map<std::string, std::string> printable;
  for (auto it = snapshot.begin(); it != snapshot.end(); ++it) {
    std::string bytes = it.value().bytes.size() > 200
                            ? it.value().bytes.left(200).toStdString() + "... (" +
                                  std::to_string(it.value().bytes.size()) + " bytes)"
                            : it.value().bytes.toStdString();
    printable[it.key().toStdString()] = it.value().meta.toStdString() + " | " + bytes;
  }
  return printable;
}

bool SetImmutable(const QString& path, bool on, int* error) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
  int flags = 0;
  bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  if (error) *error = errno;
  if (fd >= 0) ::close(fd);
  return ok;
}

QString Reason(const char* what) {
  return QStringLiteral("%1: %2").arg(QString::fromUtf8(what),
                                      QString::fromLocal8Bit(strerror(errno)));
}

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

// Root passes every permission check, so permission bits only bite once the process runs as
// nobody: all user and group ids switched, which also drops every capability.
QString BecomeNobody(const QString& folder) {
  if (::geteuid() != 0) return {};
  constexpr uid_t kNobody = 65534;
  if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
      ::setresuid(kNobody, kNobody, kNobody) != 0)
    return Reason("the kernel refused to switch to uid 65534");
  if (::access(Native(folder).constData(), R_OK | X_OK) != 0)
    return Reason("uid 65534 cannot reach the temporary folder");
  return {};
}

QString NeedsRoot() {
  return ::geteuid() == 0 ? QString() : QStringLiteral("only root can give files to another owner");
}

// A mount namespace of this process only, so nothing outside sees what is mounted in it.
QString PrivateMounts() {
  if (::unshare(CLONE_NEWNS) != 0) return Reason("the kernel refused a mount namespace");
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return Reason("the kernel refused private mount propagation");
  return {};
}

QString MountTmpfs(const QString& mountPoint, const char* size) {
  if (QString refused = PrivateMounts(); !refused.isEmpty()) return refused;
  if (::mount("tmpfs", Native(mountPoint).constData(), "tmpfs", 0, size) != 0)
    return Reason("the kernel refused to mount a tmpfs");
  return {};
}

// Runs a program with `args` and waits; its output goes to /dev/null. Empty when it succeeded.
QString Run(const QStringList& args) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<QByteArray> storage;
    std::vector<char*> argv;
    for (const QString& a : args) storage.push_back(a.toLocal8Bit());
    for (QByteArray& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  return QStringLiteral("%1 failed (status %2)").arg(args.join(' ')).arg(status);
}

void FillDisk(const QString& path) {
  QFile filler(path);
  if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return;
  const QByteArray block(4096, '\0');
  while (filler.write(block) > 0) {
  }
}

// Where a case writes, what it expects to change, and why this machine cannot stage it, if so.
struct Stage {
  QString target;
  QString skip;
  // Names (relative to the folder) whose bytes a successful write turns into the new text; the
  // target's own name when empty.
  QStringList changed;
};

enum class Expect { OldKept, NewWritten };

struct WriteCase {
  const char* name;
  Expect expect;
  // For OldKept: a piece of the message that gives the real reason.
  const char* reason;
  std::size_t descriptionSize;
  // Runs as root in a child process, before the folder is looked at.
  std::function<Stage(const QString& folder)> prepare;
  // Runs after the snapshot, just before the write: the restriction the write runs under.
  std::function<QString(const QString& folder)> restriction = [](const QString&) {
    return QString();
  };
  // When not 0, a value of this many characters in the play information, which the compile
  // reaches only after the description's lines have gone into the file.
  std::size_t valueAfterDescription = 0;
};

MapInfo FormOf(const WriteCase& row) {
  MapInfo info = FormWithDescription(row.descriptionSize);
  if (row.valueAfterDescription != 0) info.SinglePlayer = Text(row.valueAfterDescription, u'y');
  return info;
}

void PrintTo(const WriteCase& row, std::ostream* os) { *os << row.name; }

struct Outcome {
  QString skip;
  bool ok = false;
  QString message;
  QString target;
  QStringList changed;
  Snapshot before;
  Snapshot after;
};

QDataStream& operator<<(QDataStream& s, const Outcome& o) {
  return s << o.skip << o.ok << o.message << o.target << o.changed << o.before << o.after;
}
QDataStream& operator>>(QDataStream& s, Outcome& o) {
  return s >> o.skip >> o.ok >> o.message >> o.target >> o.changed >> o.before >> o.after;
}

Outcome StageAndWrite(const WriteCase& row, const QString& folder) {
  Outcome outcome;
  const Stage stage = row.prepare(folder);
  outcome.skip = stage.skip;
  outcome.target = stage.target;
  outcome.changed = stage.changed.isEmpty()
                        ? QStringList{QDir(folder).relativeFilePath(stage.target)}
                        : stage.changed;
  if (!outcome.skip.isEmpty()) return outcome;
  outcome.before = TakeSnapshot(folder);
  const MapInfo form = FormOf(row);
  outcome.skip = row.restriction(folder);
  if (!outcome.skip.isEmpty()) return outcome;
  const WriteResult result = WriteMapTextFile(stage.target, form, kDate);
  // Whatever the restriction took away is needed again to look at the folder.
  const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
  ::setrlimit(RLIMIT_AS, &unlimited);
  outcome.ok = result.ok;
  outcome.message = result.message;
  outcome.after = TakeSnapshot(folder);
  return outcome;
}

// Each case runs in a child process of its own, so that the mount namespace, the lowered ids and
// the limits end with it. The child sends what it saw back through a pipe.
Outcome RunInChild(const WriteCase& row, const QString& folder) {
  int fds[2];
  if (::pipe(fds) != 0) {
    ADD_FAILURE() << "pipe: " << strerror(errno);
    return {};
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    int status = 0;
    try {
      QByteArray bytes;
      QDataStream stream(&bytes, QIODevice::WriteOnly);
      stream << StageAndWrite(row, folder);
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
  std::vector<char> buffer(1 << 20);
  for (ssize_t n; (n = ::read(fds[0], buffer.data(), buffer.size())) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    bytes.append(buffer.data(), n);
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

class WriteMapTextFileCase : public testing::TestWithParam<WriteCase> {
 protected:
  void TearDown() override {
    // Undo what the cases leave behind, so the temporary folder can be removed.
    QDirIterator it(folder_.path(),
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      if (it.fileInfo().isSymLink()) continue;
      SetImmutable(path, false, nullptr);
      ::chmod(Native(path).constData(), 0755);
    }
    ::chmod(Native(folder_.path()).constData(), 0700);
  }

  QTemporaryDir folder_;
};

// Either the write fails, the old bytes and every name and attribute stay as they were, and the
// message names the path and the real reason; or it succeeds, the new bytes are complete where
// they belong, everything else stays, and nothing is left beside them.
TEST_P(WriteMapTextFileCase, KeepsTheOldFileOrWritesTheNewOneWhole) {
  ASSERT_TRUE(folder_.isValid());
  const WriteCase& row = GetParam();
  const Outcome outcome = RunInChild(row, folder_.path());
  if (!outcome.skip.isEmpty()) GTEST_SKIP() << outcome.skip.toStdString();
  const std::string message = outcome.message.toStdString();

  if (row.expect == Expect::OldKept) {
    EXPECT_FALSE(outcome.ok);
    if (QString::fromUtf8(row.reason) != NotEnoughMemoryMessage()) {
      EXPECT_TRUE(outcome.message.startsWith(
          QStringLiteral("Could not write \"%1\": ").arg(QDir::toNativeSeparators(outcome.target))))
          << message;
    }
    EXPECT_TRUE(outcome.message.contains(QString::fromUtf8(row.reason))) << message;
    EXPECT_FALSE(outcome.message.contains("Unknown error")) << message;
    EXPECT_EQ(Printable(outcome.after), Printable(outcome.before));
    EXPECT_FALSE(outcome.before.isEmpty()) << "the case staged nothing to keep";
    return;
  }

  EXPECT_TRUE(outcome.ok) << message;
  EXPECT_TRUE(outcome.message.isEmpty()) << message;
  Snapshot expected = outcome.before;
  const QByteArray newBytes = QByteArray::fromStdString(ExpectedBytes(FormOf(row)));
  for (const QString& name : outcome.changed) {
    // A new file has the metadata the folder gives it; an old one keeps its own.
    if (!expected.contains(name)) expected[name].meta = outcome.after.value(name).meta;
    expected[name].bytes = newBytes;
  }
  EXPECT_EQ(Printable(outcome.after), Printable(expected));
}

constexpr std::size_t kBuffered = 0;  // The fresh form: about 1.6 KiB.
constexpr std::size_t kDirect = 1 << 20;
constexpr rlim_t kFileSizeLimit = 1024;
constexpr uid_t kUser = 1000;
constexpr gid_t kGroup = 1000;

// An old file at `target` and the write still open to everyone.
Stage OldFile(const QString& target) {
  return {
      target, WriteAll(target, kOldBytes) ? QString() : Reason("cannot stage the old file"), {}};
}

// An old file handed to another user as root; skipped where that is refused.
Stage OwnedFile(const QString& target, uid_t uid, gid_t gid, mode_t mode) {
  if (QString skip = NeedsRoot(); !skip.isEmpty()) return {target, skip, {}};
  Stage stage = OldFile(target);
  if (::chown(Native(target).constData(), uid, gid) != 0 ||
      ::chmod(Native(target).constData(), mode) != 0)
    stage.skip = Reason("cannot give the old file its owner and mode");
  return stage;
}

QString LimitFileSize(const QString&) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{kFileSizeLimit, kFileSizeLimit};
  return ::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? QString() : Reason("setrlimit refused");
}

// The address space capped a little above what the process holds now: too little for compiling a
// large form.
QString LimitMemory(const QString&) {
#ifdef QUILLORY_TEST_ASAN
  return QStringLiteral("AddressSanitizer cannot run under a cap on the address space");
#endif
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return Reason("cannot read /proc/self/statm");
  const rlim_t pages = statm.readAll().split(' ').front().toULongLong();
  const rlim_t cap = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (16 << 20);
  const rlimit limit{cap, RLIM_INFINITY};
  return ::setrlimit(RLIMIT_AS, &limit) == 0 ? QString() : Reason("setrlimit refused");
}

Stage FullDisk(const QString& folder, bool fill) {
  const QString disk = folder + "/disk";
  if (!QDir(folder).mkdir("disk")) return {disk, Reason("cannot make the mount point"), {}};
  if (QString refused = MountTmpfs(disk, "size=64k"); !refused.isEmpty())
    return {disk, refused, {}};
  Stage stage = OldFile(disk + "/map.txt");
  if (fill) FillDisk(disk + "/filler");
  return stage;
}

// An ext4 disk of 256 MiB whose backing file lives on a tmpfs of 12 MiB: writes are taken into
// memory at once, and the disk fills only when the file is flushed to it.
Stage DiskThatFillsAtSync(const QString& folder) {
  const QString backing = folder + "/backing";
  const QString disk = folder + "/disk";
  if (!QDir(folder).mkdir("backing") || !QDir(folder).mkdir("disk"))
    return {disk, Reason("cannot make the mount points"), {}};
  if (QString refused = MountTmpfs(backing, "size=12m"); !refused.isEmpty())
    return {disk, refused, {}};
  const QString image = backing + "/ext4.img";
  if (QString failed = Run({"mkfs.ext4", "-q", "-F", "-O", "^has_journal", "-E",
                            "lazy_itable_init=1", image, "256M"});
      !failed.isEmpty())
    return {disk, QStringLiteral("cannot make the ext4 image: ") + failed, {}};
  if (QString failed = Run({"mount", "-o", "loop,noinit_itable,errors=continue", image, disk});
      !failed.isEmpty())
    return {disk, QStringLiteral("cannot mount the ext4 image: ") + failed, {}};
  Stage stage = OldFile(disk + "/map.txt");
  ::sync();
  return stage;
}

// A link owned by `linkOwner` in a shared sticky folder owned by `folderOwner`, aimed at root's
// private file, or with `toFolder` at root's private folder, the file then named through it.
Stage PlantedLink(const QString& folder, uid_t linkOwner, uid_t folderOwner = 0,
                  bool toFolder = false) {
  const QString shared = folder + "/shared";
  if (QString skip = NeedsRoot(); !skip.isEmpty()) return {shared, skip, {}};
  QDir(folder).mkdir("private");
  QDir(folder).mkdir("shared");
  ::chmod(Native(folder + "/private").constData(), 0700);
  if (::chown(Native(shared).constData(), folderOwner, folderOwner) != 0)
    return {shared, Reason("cannot give the shared folder its owner"), {}};
  ::chmod(Native(shared).constData(), 01777);
  Stage stage = OldFile(folder + "/private/secret.txt");
  ::chmod(Native(stage.target).constData(), 0600);
  const QString link = shared + (toFolder ? "/dirlink" : "/map.txt");
  if (::symlink(toFolder ? "../private" : "../private/secret.txt", Native(link).constData()) != 0 ||
      ::lchown(Native(link).constData(), linkOwner, linkOwner) != 0)
    return {link, Reason("cannot plant the link"), {}};
  return {toFolder ? link + "/secret.txt" : link, stage.skip, {"private/secret.txt"}};
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WriteMapTextFileCase,
    testing::Values(
        WriteCase{"NewFile", Expect::NewWritten, nullptr, kBuffered,
                  [](const QString& folder) {
                    WriteAll(folder + "/beside.txt", kOldBytes);
                    return Stage{folder + "/map.txt", {}, {}};
                  }},
        WriteCase{"ExistingFile", Expect::NewWritten, nullptr, kDirect,
                  [](const QString& folder) { return OldFile(folder + "/map.txt"); }},
        WriteCase{"SymlinkWrittenThrough", Expect::NewWritten, nullptr, kBuffered,
                  [](const QString& folder) {
                    Stage stage = OldFile(folder + "/real.txt");
                    ::symlink("real.txt", Native(folder + "/map.txt").constData());
                    return Stage{folder + "/map.txt", stage.skip, {"real.txt"}};
                  }},
        WriteCase{"MissingFolder", Expect::OldKept, "No such file or directory", kBuffered,
                  [](const QString& folder) {
                    WriteAll(folder + "/beside.txt", kOldBytes);
                    return Stage{folder + "/missing/map.txt", {}, {}};
                  }},
        WriteCase{"PathIsAFolder", Expect::OldKept, "Is a directory", kBuffered,
                  [](const QString& folder) {
                    QDir(folder).mkdir("map.txt");
                    return Stage{folder + "/map.txt",
                                 WriteAll(folder + "/map.txt/inside.txt", kOldBytes)
                                     ? QString()
                                     : Reason("cannot stage the folder"),
                                 {}};
                  }},
        WriteCase{"PathIsAFifo", Expect::OldKept, "a named pipe (FIFO), not a regular file",
                  kBuffered,
                  [](const QString& folder) {
                    WriteAll(folder + "/beside.txt", kOldBytes);
                    const QString fifo = folder + "/map.txt";
                    return Stage{fifo,
                                 ::mkfifo(Native(fifo).constData(), 0666) == 0
                                     ? QString()
                                     : Reason("cannot make a FIFO"),
                                 {}};
                  }},
        WriteCase{
            "PathIsADevice", Expect::OldKept, "a character device, not a regular file", kBuffered,
            [](const QString& folder) {
              WriteAll(folder + "/beside.txt", kOldBytes);
              const QString device = folder + "/map.txt";
              // The same device as /dev/null, which takes any write and keeps nothing.
              return Stage{device,
                           ::mknod(Native(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0
                               ? QString()
                               : Reason("cannot make a device node"),
                           {}};
            }},
        WriteCase{"PathIsASocket", Expect::OldKept, "a socket, not a regular file", kBuffered,
                  [](const QString& folder) {
                    WriteAll(folder + "/beside.txt", kOldBytes);
                    const QString socket = folder + "/map.txt";
                    return Stage{socket,
                                 ::mknod(Native(socket).constData(), S_IFSOCK | 0666, 0) == 0
                                     ? QString()
                                     : Reason("cannot make a socket"),
                                 {}};
                  }},
        WriteCase{"SymlinkLoop", Expect::OldKept, "Too many levels of symbolic links", kBuffered,
                  [](const QString& folder) {
                    ::symlink("loop-b", Native(folder + "/map.txt").constData());
                    ::symlink("map.txt", Native(folder + "/loop-b").constData());
                    return Stage{folder + "/map.txt", {}, {}};
                  }},
        WriteCase{"ProtectedSymlinkRefused", Expect::OldKept,
                  "symbolic link in a shared folder, owned by another user", kBuffered,
                  [](const QString& folder) { return PlantedLink(folder, kUser); }},
        // The rule holds for a link to a folder inside the path as for one at its end.
        WriteCase{"ProtectedSymlinkToAFolderRefused", Expect::OldKept,
                  "symbolic link in a shared folder, owned by another user", kBuffered,
                  [](const QString& folder) { return PlantedLink(folder, kUser, 0, true); }},
        WriteCase{"SharedFolderLinkToAFolderOfItsOwnerFollowed", Expect::NewWritten, nullptr,
                  kBuffered, [](const QString& folder) { return PlantedLink(folder, 0, 0, true); }},
        WriteCase{"SharedFolderLinkOfItsOwnerFollowed", Expect::NewWritten, nullptr, kBuffered,
                  [](const QString& folder) { return PlantedLink(folder, 0); }},
        // Followed by anyone when the folder's owner owns the link too.
        WriteCase{"SharedFolderLinkOfTheFolderOwnerFollowed", Expect::NewWritten, nullptr,
                  kBuffered,
                  [](const QString& folder) { return PlantedLink(folder, kUser, kUser); }},
        WriteCase{"SharedFolderLinkOfAThirdUserRefused", Expect::OldKept,
                  "symbolic link in a shared folder, owned by another user", kBuffered,
                  [](const QString& folder) { return PlantedLink(folder, kUser, kUser + 1); }},
        WriteCase{"ImmutableFile", Expect::OldKept, "Operation not permitted", kBuffered,
                  [](const QString& folder) {
                    Stage stage = OldFile(folder + "/map.txt");
                    int error = 0;
                    if (stage.skip.isEmpty() && !SetImmutable(stage.target, true, &error))
                      stage.skip = QStringLiteral(
                                       "this file system or user cannot set the immutable flag: %1")
                                       .arg(QString::fromLocal8Bit(strerror(error)));
                    return stage;
                  }},
        WriteCase{"ReadOnlyFileInAWritableFolder", Expect::OldKept, "Permission denied", kBuffered,
                  [](const QString& folder) {
                    ::chmod(Native(folder).constData(), 0777);
                    Stage stage = OldFile(folder + "/map.txt");
                    ::chmod(Native(stage.target).constData(), 0444);
                    return stage;
                  },
                  BecomeNobody},
        // Its own file, which it could replace, but which says it is not to be written.
        WriteCase{"OwnReadOnlyFileRefused", Expect::OldKept, "Permission denied", kBuffered,
                  [](const QString& folder) {
                    ::chmod(Native(folder).constData(), 0777);
                    return OwnedFile(folder + "/map.txt", 65534, 65534, 0444);
                  },
                  BecomeNobody},
        // No new file can be made beside it, so it is written in place.
        WriteCase{"WritableFileInAReadOnlyFolder", Expect::NewWritten, nullptr, kBuffered,
                  [](const QString& folder) {
                    Stage stage = OldFile(folder + "/map.txt");
                    ::chmod(Native(stage.target).constData(), 0666);
                    ::chmod(Native(folder).constData(), 0555);
                    return stage;
                  },
                  BecomeNobody},
        // Nobody cannot give a new file root's ownership, so the file is written in place.
        WriteCase{"OwnerCannotBeSetWrittenInPlace", Expect::NewWritten, nullptr, kDirect,
                  [](const QString& folder) {
                    ::chmod(Native(folder).constData(), 0777);
                    Stage stage = OldFile(folder + "/map.txt");
                    ::chmod(Native(stage.target).constData(), 0666);
                    return stage;
                  },
                  BecomeNobody},
        WriteCase{"OwnerAndGroupKept", Expect::NewWritten, nullptr, kBuffered,
                  [](const QString& folder) {
                    return OwnedFile(folder + "/map.txt", kUser, kGroup, 0640);
                  }},
        WriteCase{"ReadOnlyModeKept", Expect::NewWritten, nullptr, kBuffered,
                  [](const QString& folder) { return OwnedFile(folder + "/map.txt", 0, 0, 0444); }},
        WriteCase{"SetuidSetgidStickyKept", Expect::NewWritten, nullptr, kBuffered,
                  [](const QString& folder) {
                    return OwnedFile(folder + "/map.txt", kUser, kGroup, 07754);
                  }},
        WriteCase{"ExtendedAttributesKept", Expect::NewWritten, nullptr, kBuffered,
                  [](const QString& folder) {
                    Stage stage = OldFile(folder + "/map.txt");
                    if (::setxattr(Native(stage.target).constData(), "user.origin", "castle", 6,
                                   0) != 0 ||
                        ::setxattr(Native(stage.target).constData(), "user.checked", "", 0, 0) != 0)
                      stage.skip = Reason("this file system takes no user attributes");
                    return stage;
                  }},
        WriteCase{"HardLinkedFileWrittenInPlace", Expect::NewWritten, nullptr, kBuffered,
                  [](const QString& folder) {
                    Stage stage = OldFile(folder + "/map.txt");
                    ::link(Native(stage.target).constData(),
                           Native(folder + "/other-name.txt").constData());
                    stage.changed = QStringList{"map.txt", "other-name.txt"};
                    return stage;
                  }},
        WriteCase{"InPlaceFailureRestoresOldText", Expect::OldKept,
                  "File too large. The old text was restored.", kDirect,
                  [](const QString& folder) {
                    Stage stage = OldFile(folder + "/map.txt");
                    ::link(Native(stage.target).constData(),
                           Native(folder + "/other-name.txt").constData());
                    return stage;
                  },
                  LimitFileSize},
        WriteCase{"LongestNameRewritten", Expect::NewWritten, nullptr, kBuffered,
                  [](const QString& folder) {
                    return OldFile(folder + '/' + QString(251, 'n') + ".txt");
                  }},
        WriteCase{"FileSizeLimitBuffered", Expect::OldKept, "File too large", kBuffered,
                  [](const QString& folder) { return OldFile(folder + "/map.txt"); },
                  LimitFileSize},
        WriteCase{"FileSizeLimitDirect", Expect::OldKept, "File too large", kDirect,
                  [](const QString& folder) { return OldFile(folder + "/map.txt"); },
                  LimitFileSize},
        // An old file large enough to be held open and given back across the replace.
        WriteCase{"FileSizeLimitOverALargeOldFile", Expect::OldKept, "File too large", kDirect,
                  [](const QString& folder) {
                    const QString target = folder + "/map.txt";
                    return Stage{target,
                                 WriteAll(target, QByteArray(qsizetype{3} << 20, 'o'))
                                     ? QString()
                                     : Reason("cannot stage the old file"),
                                 {}};
                  },
                  LimitFileSize},
        // The compile writes the file as it goes: memory runs out part way, once the
        // description's lines are in the new file, for a line longer than what is left.
        WriteCase{"LowMemory", Expect::OldKept,
                  "There is not enough memory to compile the map text file.", 1 << 20,
                  [](const QString& folder) { return OldFile(folder + "/map.txt"); }, LimitMemory,
                  32 << 20},
        WriteCase{"FullDiskBuffered", Expect::OldKept, "No space left on device", kBuffered,
                  [](const QString& folder) { return FullDisk(folder, true); }},
        WriteCase{"FullDiskDirect", Expect::OldKept, "No space left on device", kDirect,
                  [](const QString& folder) { return FullDisk(folder, false); }},
        WriteCase{"DiskFillsAtSync", Expect::OldKept, "No space left on device", 32 << 20,
                  DiskThatFillsAtSync}),
    [](const testing::TestParamInfo<WriteCase>& row) { return row.param.name; });

// A small old file, and one large enough to be closed on another thread after the replace.
TEST(WriteMapTextFile, ReplacesAnExistingFileWhole) {
  for (const qsizetype oldSize : {qsizetype{64} << 10, qsizetype{3} << 20}) {
    SCOPED_TRACE(oldSize);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString target = folder.filePath("map.txt");
    ASSERT_TRUE(WriteAll(target, QByteArray(oldSize, 'x')));

    MapInfo info;
    info.Title = u"Burg \u5730";
    const WriteResult result = WriteMapTextFile(target, info, kDate);

    EXPECT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_EQ(result.replaced, std::vector<char32_t>{0x5730});
    EXPECT_EQ(ReadAll(target).toStdString(), ExpectedBytes(info));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"map.txt"});
  }
}

// The old file is replaced by a new one (a new inode), which takes the old one's mode; were the
// mode not given, the write would fall back to rewriting the old file where it stands.
TEST(WriteMapTextFile, ReplacesTheFileWithANewOneOfTheSameMode) {
  for (const mode_t mode : {0600u, 0604u, 0620u, 0640u, 0660u, 0664u, 0666u, 0700u, 0755u, 0777u}) {
    SCOPED_TRACE(mode);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString target = folder.filePath("map.txt");
    ASSERT_TRUE(WriteAll(target, kOldBytes));
    ASSERT_EQ(::chmod(Native(target).constData(), mode), 0);
    struct stat before {};
    ASSERT_EQ(::stat(Native(target).constData(), &before), 0);

    const MapInfo info = FormWithDescription(0);
    const WriteResult result = WriteMapTextFile(target, info, kDate);

    ASSERT_TRUE(result.ok) << result.message.toStdString();
    struct stat after {};
    ASSERT_EQ(::stat(Native(target).constData(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, mode);
    EXPECT_EQ(ReadAll(target).toStdString(), ExpectedBytes(info));
  }
}

// No 16-bit limit anywhere: a 16 MiB description and 100,000 entries per list arrive whole.
TEST(WriteMapTextFile, WritesHugeFormsWhole) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString target = folder.filePath("map.txt");

  MapInfo info = FormWithDescription(16 << 20);
  info.Description += u"\r\nThe last line.";
  info.Credits = testsupport::NumberedEntries(u"Credit", 100000);
  info.KnownBugs = testsupport::NumberedEntries(u"Bug", 100000);
  info.OtherMaps = testsupport::NumberedEntries(u"Map", 100000);
  const WriteResult result = WriteMapTextFile(target, info, kDate);
  ASSERT_TRUE(result.ok) << result.message.toStdString();

  const QByteArray bytes = ReadAll(target);
  const std::string expected = ExpectedBytes(info);
  EXPECT_GT(bytes.size(), 16 << 20);
  ASSERT_EQ(static_cast<std::size_t>(bytes.size()), expected.size());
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
