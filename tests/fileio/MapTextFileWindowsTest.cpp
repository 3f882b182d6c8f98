// The file writer on Windows: the failures Windows itself gives (a read-only file or folder, a file
// another program holds open), and names the POSIX calls never see (UTF-16, longer than MAX_PATH).
#include <windows.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>

#include "MapText.h"
#include "MapTextFile.h"
#include "QuilloryConfig.h"
#include "gtest/gtest.h"

namespace quillory {
namespace {

constexpr std::u16string_view kDate = u"06/15/1999";
const QByteArray kOldBytes = "The old map text, which must survive.\r\n";

const wchar_t* Wide(const QString& text) { return reinterpret_cast<const wchar_t*>(text.utf16()); }

// The path as Windows takes it, with the prefix that lifts the MAX_PATH limit.
QString LongNative(const QString& path) { return "\\\\?\\" + QDir::toNativeSeparators(path); }

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

std::string ExpectedBytes(const MapInfo& info) {
  return CompileAnsiMapText(info, kDate, ProgramVersion, HomePageAddress).bytes;
}

MapInfo Castle() {
  MapInfo info;
  info.Title = u"Castle";
  info.Description = u"A keep above the lake.";
  return info;
}

QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                QDir::NoDotAndDotDot);
}

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// What each case leaves in place while the write runs; released again before the file is checked.
using Hold = std::shared_ptr<void>;

struct Refusal {
  const char* name;
  // Makes the old file at `target` unwritable; what it returns is held until the write is done.
  std::function<Hold(const QString& folder, const QString& target)> stage;
  // Words the message must hold besides the path.
  const char* reason;
};

std::ostream& operator<<(std::ostream& out, const Refusal& row) { return out << row.name; }

class RefusedWrite : public testing::TestWithParam<Refusal> {};

TEST_P(RefusedWrite, KeepsTheOldFileWholeAndSaysWhy) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString target = folder.filePath("map.txt");
  ASSERT_TRUE(WriteAll(target, kOldBytes));
  {
    const Hold hold = GetParam().stage(folder.path(), target);
    ASSERT_TRUE(hold);
    const WriteResult result = WriteMapTextFile(target, Castle(), kDate);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.message.contains('"' + QDir::toNativeSeparators(target) + '"'))
        << result.message.toStdString();
    EXPECT_TRUE(result.message.contains(QLatin1String(GetParam().reason)))
        << result.message.toStdString();
  }
  EXPECT_EQ(ReadAll(target), kOldBytes);
  EXPECT_EQ(Entries(folder.path()), QStringList{"map.txt"});
  SetFileAttributesW(Wide(QDir::toNativeSeparators(folder.path())), FILE_ATTRIBUTE_NORMAL);
  SetFileAttributesW(Wide(QDir::toNativeSeparators(target)), FILE_ATTRIBUTE_NORMAL);
}

INSTANTIATE_TEST_SUITE_P(
    WriteMapTextFile, RefusedWrite,
    testing::Values(Refusal{"ReadOnlyFile",
                            [](const QString&, const QString& target) -> Hold {
                              if (!SetFileAttributesW(Wide(QDir::toNativeSeparators(target)),
                                                      FILE_ATTRIBUTE_READONLY))
                                return nullptr;
                              return std::make_shared<int>();
                            },
                            "read-only"},
                    // Open elsewhere with no sharing at all, as an editor holding the file would.
                    Refusal{"LockedFile",
                            [](const QString&, const QString& target) -> Hold {
                              HANDLE handle = CreateFileW(Wide(QDir::toNativeSeparators(target)),
                                                          GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                                          FILE_ATTRIBUTE_NORMAL, nullptr);
                              if (handle == INVALID_HANDLE_VALUE) return nullptr;
                              return Handle(handle);
                            },
                            "another program"}),
    [](const testing::TestParamInfo<Refusal>& row) { return row.param.name; });

// UTF-16 names all the way down: characters of no code page, in the folder and in the file name.
TEST(WriteMapTextFile, WritesUnderNamesOfAnyScript) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString name = QString::fromUtf16(u"\u0141\u00f3d\u017a \u5730\u56fe \U0001F3F0");
  ASSERT_TRUE(QDir(folder.path()).mkdir(name));
  const QString target = folder.filePath(name + "/" + name + ".txt");
  ASSERT_TRUE(WriteAll(target, kOldBytes));

  const WriteResult result = WriteMapTextFile(target, Castle(), kDate);

  ASSERT_TRUE(result.ok) << result.message.toStdString();
  EXPECT_EQ(Entries(folder.filePath(name)), QStringList{name + ".txt"});
  // Read back through the wide API, not through Qt's own conversion of the name.
  const Handle file(CreateFileW(Wide(QDir::toNativeSeparators(target)), GENERIC_READ,
                                FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_NE(file.get(), INVALID_HANDLE_VALUE);
  std::string bytes(64 << 10, '\0');
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr));
  bytes.resize(got);
  EXPECT_EQ(bytes, ExpectedBytes(Castle()));
}

// A path past MAX_PATH (260 characters): written new, then replaced, with nothing left beside it.
TEST(WriteMapTextFile, WritesPathsLongerThanMaxPath) {
  QTemporaryDir base;
  ASSERT_TRUE(base.isValid());
  QString folder = base.path();
  while (folder.size() < 300) {
    folder += "/" + QString(60, QLatin1Char('d'));
    ASSERT_TRUE(CreateDirectoryW(Wide(LongNative(folder)), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
  }
  const QString target = folder + "/" + QString(120, QLatin1Char('m')) + ".txt";

  for (const char16_t* title : {u"Castle", u"Keep"}) {
    MapInfo info = Castle();
    info.Title = title;
    const WriteResult result = WriteMapTextFile(target, info, kDate);
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_EQ(ReadAll(target).toStdString(), ExpectedBytes(info));
    EXPECT_EQ(Entries(folder).size(), 1);
    EXPECT_EQ(CurrentStamp(target), result.stamp);
  }
}

}  // namespace
}  // namespace quillory
