#include "ReadMapTextFile.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "MapInfoPrinter.h"
#include "MapText.h"
#include "NativePath.h"
#include "QuilloryConfig.h"

namespace quillory {
namespace {

constexpr std::u16string_view kDate = u"06/15/1999";

std::string Compiled(const MapInfo& info) {
  return CompileAnsiMapText(info, kDate, ProgramVersion, HomePageAddress).bytes;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

struct Refusal {
  const char* name;
  // Puts something at `path` (or nothing) and returns the path to read.
  std::function<QString(const QString& folder)> stage;
  const char* reason;
};

// The system's own words for a missing file. Windows and wine word it each their own way, so there
// only some reason must follow the path.
#if defined(_WIN32)
constexpr char kMissingReason[] = "\": ";
constexpr char kMissingFolderReason[] = "\": ";
#else
constexpr char kMissingReason[] = "No such file or directory";
constexpr char kMissingFolderReason[] = "No such file or directory";
#endif

std::ostream& operator<<(std::ostream& out, const Refusal& refusal) { return out << refusal.name; }

class RefusedFile : public testing::TestWithParam<Refusal> {};

TEST_P(RefusedFile, NamesThePathAndTheReason) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = GetParam().stage(dir.path());
  const FileReadResult result = ReadMapTextFile(path);
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(
      result.message.contains(QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"')))
      << result.message.toStdString();
  EXPECT_TRUE(result.message.contains(QLatin1String(GetParam().reason)))
      << result.message.toStdString();
}

std::vector<Refusal> Refusals() {
  std::vector<Refusal> rows{
      Refusal{"Missing", [](const QString& folder) { return folder + "/missing.txt"; },
              kMissingReason},
      Refusal{"InMissingFolder", [](const QString& folder) { return folder + "/no/map.txt"; },
              kMissingFolderReason},
      Refusal{"Folder",
              [](const QString& folder) {
                QDir(folder).mkdir("maps.txt");
                return folder + "/maps.txt";
              },
              "It is a folder"},
      Refusal{"HoldsNul",
              [](const QString& folder) {
                const QString path = folder + "/binary.txt";
                WriteFile(path, QByteArray("Title : Keep\r\n\0rest\r\n", 20));
                return path;
              },
              "not a text file: it holds NUL bytes"}};
#if !defined(_WIN32)
  // Windows has no named pipes or devices among its files.
  rows.push_back(
      // A pipe with no writer: opening it must not wait for one.
      Refusal{"Pipe",
              [](const QString& folder) {
                const QString path = folder + "/pipe.txt";
                EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
                return path;
              },
              "not a regular file"});
  rows.push_back(Refusal{"Device", [](const QString&) { return QStringLiteral("/dev/zero"); },
                         "not a regular file"});
#endif
  return rows;
}

INSTANTIATE_TEST_SUITE_P(ReadMapTextFile, RefusedFile, testing::ValuesIn(Refusals()),
                         [](const testing::TestParamInfo<Refusal>& row) { return row.param.name; });

#if !defined(_WIN32)
// Windows keeps no permission bits that forbid reading; a file there is unreadable through its
// access control list, which the program reads through the same call as any other failure.
// Root reads every file whatever its permission bits say, so as root the read runs in a child
// process switched to nobody (all ids, so no capability is left), which sends back what it got.
FileReadResult ReadAsNonRoot(const QString& path) {
  if (::geteuid() != 0) return ReadMapTextFile(path);
  int fds[2];
  if (::pipe(fds) != 0) return {false, QStringLiteral("no pipe"), {}, {}};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    constexpr uid_t kNobody = 65534;
    QByteArray answer = "0the child could not switch to nobody";
    if (::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
        ::setresuid(kNobody, kNobody, kNobody) == 0) {
      const FileReadResult result = ReadMapTextFile(path);
      answer = (result.ok ? "1" : "0") + result.message.toUtf8();
    }
    const ssize_t written = ::write(fds[1], answer.constData(), static_cast<size_t>(answer.size()));
    ::_exit(written == answer.size() ? 0 : 1);
  }
  ::close(fds[1]);
  QByteArray answer;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
    answer.append(buffer, static_cast<qsizetype>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return {answer.startsWith('1'), QString::fromUtf8(answer.mid(1)), {}, {}};
}

TEST(ReadMapTextFile, RefusesAFileItMayNotRead) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("secret.txt"));
  WriteFile(path, "Title : Secret\r\n");
  ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
  // The folder itself stays open to every user.
  ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                    QFileDevice::ExeOther));

  const FileReadResult result = ReadAsNonRoot(path);

  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.message.contains(QLatin1Char('"') + QDir::toNativeSeparators(path) +
                                      QStringLiteral("\": Permission denied")))
      << result.message.toStdString();
}

// A link that another user planted in a shared sticky folder is not followed, at the end of the
// path or inside it; the folder's owner's own links are.
TEST(ReadMapTextFile, FollowsNoLinkPlantedInASharedFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting another user's link takes root";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString shared = dir.filePath(QStringLiteral("shared"));
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("shared")));
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("private")));
  ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
  WriteFile(dir.filePath(QStringLiteral("private/secret.txt")), "Title : Secret\r\n");
  struct Row {
    const char* link;
    const char* aim;
    const char* read;
    uid_t owner;
    bool followed;
  };
  constexpr uid_t kUser = 1000;
  const Row rows[] = {
      {"file", "../private/secret.txt", "file", kUser, false},
      {"folder", "../private", "folder/secret.txt", kUser, false},
      {"own-file", "../private/secret.txt", "own-file", 0, true},
      {"own-folder", "../private", "own-folder/secret.txt", 0, true},
  };
  for (const Row& row : rows) {
    const QByteArray link = QFile::encodeName(shared + '/' + row.link);
    ASSERT_EQ(::symlink(row.aim, link.constData()), 0);
    ASSERT_EQ(::lchown(link.constData(), row.owner, row.owner), 0);
    const FileReadResult result = ReadMapTextFile(shared + '/' + row.read);
    EXPECT_EQ(result.ok, row.followed) << row.read;
    if (!row.followed)
      EXPECT_TRUE(result.message.contains(QLatin1String("shared folder, owned by another user")))
          << result.message.toStdString();
    else
      EXPECT_EQ(result.info.Title, u"Secret") << row.read;
  }
}

// A file that gives no size, as the system's own files do, is read all the same.
TEST(ReadMapTextFile, ReadsAFileThatGivesNoSize) {
  struct stat st {};
  if (::stat("/proc/self/status", &st) != 0 || st.st_size != 0)
    GTEST_SKIP() << "no file here gives no size";
  const FileReadResult result = ReadMapTextFile(QStringLiteral("/proc/self/status"));
  ASSERT_TRUE(result.ok) << result.message.toStdString();
  EXPECT_FALSE(result.report.linesMovedToNotes.empty());
}
#endif

TEST(ReadMapTextFile, GivesWhatTheReaderGivesForTheFilesBytes) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  MapInfo info;
  info.Title = u"Castle Keep";
  info.Credits = {u"Alex", u"Sam"};
  info.Notes = u"Bring a rope.";
  const std::string bytes = Compiled(info);
  // Larger than any first guess at the size would read in one go, and behind a link.
  std::string large = bytes;
  while (large.size() < 300'000) large += "Difficulty Settings : hard\r\n";
  const QString path = dir.filePath("large.txt");
  WriteFile(path, QByteArray::fromStdString(large));
  QStringList names{path};
#if !defined(_WIN32)
  // On Windows QFile::link makes a shortcut, which is a file of its own, not a link.
  const QString link = dir.filePath("link.txt");
  ASSERT_TRUE(QFile::link(path, link));
  names << link;
#endif

  for (const QString& name : names) {
    const FileReadResult result = ReadMapTextFile(name);
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_TRUE(result.message.isEmpty());
    const ReadResult expected = ReadMapText(large);
    EXPECT_EQ(result.info, expected.info);
    EXPECT_EQ(result.report.linesMovedToNotes, expected.report.linesMovedToNotes);
  }

  const QString empty = dir.filePath("empty.txt");
  WriteFile(empty, {});
  const FileReadResult result = ReadMapTextFile(empty);
  ASSERT_TRUE(result.ok) << result.message.toStdString();
  EXPECT_EQ(result.info, ReadMapText({}).info);
}

// A readme named .md is Markdown, however little markup it holds.
TEST(ReadMapTextFile, ReadsAnMdFileAsMarkdown) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const auto& [name, title] :
       {std::pair{"readme.md", u"Castle"}, std::pair{"README.MD", u"Castle"},
        std::pair{"readme.txt", u"_Castle_"}}) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    WriteFile(path, "Title : _Castle_\r\n");
    const FileReadResult result = ReadMapTextFile(path);
    ASSERT_TRUE(result.ok) << name;
    EXPECT_EQ(result.info.Title, title) << name;
  }
}

#if !defined(_WIN32)
// A file dialog gives back each byte of a name that is not UTF-8 as U+FFFD: the name is found
// again by its bytes, in any part of the path, and only when one entry fits.
TEST(DialogPath, FindsANameThatIsNotUtf8ByItsBytes) {
  QTemporaryDir dir;
  const QByteArray root = QFile::encodeName(dir.path());
  for (const char* name : {"/a\xff.txt", "/b\xfe.txt", "/b\xfd.txt"}) {
    const QByteArray bytes = root + name;
    const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  ASSERT_EQ(::mkdir((root + "/d\xff").constData(), 0755), 0);
  const QString shown = dir.path() + u'/';
  const QString fffd(QChar(QChar::ReplacementCharacter));
  struct Case {
    QString shown;
    QString found;
  };
  const std::vector<Case> cases = {
      {shown + "a" + fffd + ".txt", PathFromNative(root + "/a\xff.txt")},
      {shown + "d" + fffd + "/new.txt", PathFromNative(root + "/d\xff/new.txt")},
      // Two entries are shown alike, and none is shown so: the path stays as it came.
      {shown + "b" + fffd + ".txt", shown + "b" + fffd + ".txt"},
      {shown + "c" + fffd + ".txt", shown + "c" + fffd + ".txt"},
      {shown + "plain.txt", shown + "plain.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(PathFromDialog(c.shown), c.found) << c.shown.toStdString();

  EXPECT_EQ(FolderForDialog(PathFromNative(root + "/d\xff")), dir.path());
  EXPECT_EQ(FolderForDialog(PathFromNative(root + "/d\xff/e")), dir.path());
  EXPECT_EQ(FolderForDialog(dir.path()), dir.path());
  for (const char* name : {"/a\xff.txt", "/b\xfe.txt", "/b\xfd.txt"})
    ::unlink((root + name).constData());
  ::rmdir((root + "/d\xff").constData());
}
#endif

}  // namespace
}  // namespace quillory
