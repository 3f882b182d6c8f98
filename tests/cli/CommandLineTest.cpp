// The program run as a process, the way a release script runs it: no display, no Qt platform
// chosen, in a temporary folder.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "MapText.h"
#include "MapTextReader.h"
#include "QuilloryConfig.h"

namespace quillory {
namespace {

struct Outcome {
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};

// The program's own file for a small form, dated long ago: its date line is rewritten on compile.
// Every field a release hint looks at is filled in well.
std::string OwnFile() {
  MapInfo info;
  info.Title = u"Castle Keep";
  info.Filename = u"castle.bsp";
  info.Author = u"Jane Mapper";
  info.Description = u"A small castle.\r\nTwo flags.";
  info.Credits = {u"Alex", u"Sam"};
  return CompileAnsiMapText(info, u"01/02/2003", ProgramVersion, HomePageAddress).bytes;
}

// What a compile of `input` must write for `date`.
std::string Expected(const std::string& input, std::u16string_view date) {
  return CompileAnsiMapText(ReadMapText(input).info, date, ProgramVersion, HomePageAddress).bytes;
}

Text Today() {
  const QDate today = QDate::currentDate();
  return DateText({today.year(), today.month(), today.day()}, u"/");
}

class CommandLine : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    Put("in.txt", OwnFile());
  }

  QString Path(const QString& name) const { return folder_.filePath(name); }

  void Put(const QString& name, const std::string& bytes) const {
    QFile file(Path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
  }

  std::optional<std::string> Bytes(const QString& name) const {
    QFile file(Path(name));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll().toStdString();
  }

  // Runs the program with `arguments` in the folder, with SOURCE_DATE_EPOCH set to `epoch` when
  // given; `environment` adds or replaces more variables.
  Outcome Quillory(const QStringList& arguments, const std::optional<QString>& epoch = std::nullopt,
                   const QStringList& environment = {}, const QString& stdoutFile = {}) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "SOURCE_DATE_EPOCH"})
      env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    if (epoch) env.insert(QStringLiteral("SOURCE_DATE_EPOCH"), *epoch);
    for (const QString& variable : environment)
      env.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(folder_.path());
    if (!stdoutFile.isEmpty()) process.setStandardOutputFile(stdoutFile);
    process.start(QStringLiteral(QUILLORY_PROGRAM), arguments);
    Outcome run;
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit) {
      ADD_FAILURE() << "quillory did not finish normally: " << process.errorString().toStdString()
                    << "\n"
                    << process.readAllStandardError().toStdString();
      return run;
    }
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
  }

  QTemporaryDir folder_;
};

// 2025-06-15 23:59:59 UTC: already the 16th east of Greenwich, so a local-time reading shows.
const QString kEpoch = QStringLiteral("1750031999");
constexpr std::u16string_view kEpochDate = u"06/15/2025";
const QStringList kFarEast = {QStringLiteral("TZ=<+14>-14")};

TEST_F(CommandLine, WritesTheCompiledFormToOutputOrStandardOutput) {
  const std::string expected = Expected(OwnFile(), kEpochDate);
  const QStringList toFile = {"--compile", "in.txt", "--output", "out.txt"};
  // Two runs each: the pinned date gives the same bytes every time.
  for (int i = 0; i < 2; ++i) {
    const Outcome written = Quillory(toFile, kEpoch, kFarEast);
    EXPECT_EQ(written.exitCode, 0) << written.err.toStdString();
    EXPECT_EQ(written.out, "");
    EXPECT_EQ(written.err, "");
    EXPECT_EQ(Bytes("out.txt"), expected);

    const Outcome printed = Quillory({"--compile", "in.txt"}, kEpoch, kFarEast);
    EXPECT_EQ(printed.exitCode, 0) << printed.err.toStdString();
    EXPECT_EQ(printed.out.toStdString(), expected);
    EXPECT_EQ(printed.err, "");
  }
  // An option's value may follow an equals sign; the output may replace the input itself.
  const Outcome inPlace = Quillory({"--compile=in.txt", "--output=in.txt"}, kEpoch);
  EXPECT_EQ(inPlace.exitCode, 0) << inPlace.err.toStdString();
  EXPECT_EQ(Bytes("in.txt"), expected);
}

// --encoding utf-8 writes the same layout in UTF-8, to a file and to standard output, every
// character kept; windows-1252 is the default.
TEST_F(CommandLine, WritesUtf8OnRequest) {
  MapInfo form = ReadMapText(OwnFile()).info;
  form.Title = u"\u0141\u00f3d\u017a Nights \U0001F319";
  const std::string input =
      CompileUtf8MapText(form, u"01/02/2003", ProgramVersion, HomePageAddress).bytes;
  Put("utf8.txt", input);
  const std::string expected =
      CompileUtf8MapText(form, kEpochDate, ProgramVersion, HomePageAddress).bytes;
  for (const char* name : {"utf-8", "UTF-8"}) {
    const Outcome written =
        Quillory({"--compile", "utf8.txt", "--output", "out.txt", "--encoding", name}, kEpoch);
    EXPECT_EQ(written.exitCode, 0) << written.err.toStdString();
    EXPECT_EQ(written.err, "");
    EXPECT_EQ(Bytes("out.txt"), expected);
  }
  const Outcome printed = Quillory({"--compile", "utf8.txt", "--encoding=utf-8"}, kEpoch);
  EXPECT_EQ(printed.out.toStdString(), expected);
  const Outcome codePage =
      Quillory({"--compile", "utf8.txt", "--encoding", "windows-1252"}, kEpoch);
  EXPECT_EQ(
      codePage.out.toStdString(),
      std::string(CompileAnsiMapText(form, kEpochDate, ProgramVersion, HomePageAddress).bytes));
  EXPECT_TRUE(codePage.err.contains("U+0141")) << codePage.err.toStdString();
}

TEST_F(CommandLine, TouchesNoDraftOfTheWindow) {
  const QString drafts = Path(QStringLiteral("state/quillory/drafts"));
  ASSERT_TRUE(QDir().mkpath(drafts));
  Put(QStringLiteral("state/quillory/drafts/draft-1.txt"), Expected(OwnFile(), u"01/01/2026"));
  const QStringList state = {QStringLiteral("XDG_STATE_HOME=") + Path(QStringLiteral("state"))};
  EXPECT_EQ(Quillory({"--compile", "in.txt", "--output", "out.txt"}, kEpoch, state).exitCode, 0);
  EXPECT_EQ(QDir(drafts).entryList(QDir::Files), QStringList({QStringLiteral("draft-1.txt")}));
}

TEST_F(CommandLine, DatesTodayWithoutSourceDateEpoch) {
  const Text before = Today();
  for (const std::optional<QString>& epoch : {std::optional<QString>(), std::optional(QString())}) {
    const Outcome run = Quillory({"--compile", "in.txt"}, epoch);
    const Text after = Today();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const std::string out = run.out.toStdString();
    EXPECT_TRUE(out == Expected(OwnFile(), before) || out == Expected(OwnFile(), after)) << out;
  }
}

TEST_F(CommandLine, DatesWithTheLocalesSeparator) {
  const QString locales = qEnvironmentVariable("LOCPATH");
  if (locales.isEmpty()) GTEST_SKIP() << "no compiled test locales";
  const Outcome run = Quillory({"--compile", "in.txt"}, kEpoch,
                               {"LOCPATH=" + locales, QStringLiteral("LC_ALL=de_DE.UTF-8")});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(run.out.toStdString(), Expected(OwnFile(), u"06.15.2025"));
}

// A hand-filled template in UTF-8: a title the code page cannot hold all of, and a line no field
// takes.
constexpr char kTemplate[] =
    "Title                   : Castle Keep \xE2\x98\x83\r\n"
    "Difficulty Settings     : hard\r\n"
    "Author                  : Jane Mapper\r\n";

TEST_F(CommandLine, ListsReplacedCharactersAndLinesMovedToTheNotes) {
  Put("template.txt", kTemplate);
  const std::string expected = Expected(kTemplate, kEpochDate);
  ASSERT_NE(expected.find("Castle Keep ?"), std::string::npos) << "the title is read";

  const Outcome printed = Quillory({"--compile", "template.txt"}, kEpoch);
  const Outcome written = Quillory({"--compile", "template.txt", "--output", "out.txt"}, kEpoch);
  EXPECT_EQ(printed.out.toStdString(), expected);
  EXPECT_EQ(Bytes("out.txt"), expected);
  for (const auto& [run, target] :
       {std::pair{printed, "standard output: "}, std::pair{written, "\"out.txt\": "}}) {
    EXPECT_EQ(run.exitCode, 0);
    for (const char* message :
         {"\"template.txt\": 1 line went into no field",
          "\n  line 2: Difficulty Settings     : hard\n", target, "\n  U+2603 \xE2\x98\x83\n"})
      EXPECT_TRUE(run.err.contains(message)) << "missing \"" << message << "\" in:\n"
                                             << run.err.toStdString();
  }
}

// Thousands of moved lines, more than the message prints at once, plain ASCII and not in turn:
// each is listed once, in order, whole, on a line of its own.
TEST_F(CommandLine, ListsEveryMovedLineOfALongTemplate) {
  constexpr int kLines = 6000;
  std::string input = "Title : Many\r\n";
  std::string expected = "quillory: \"many.txt\": " + std::to_string(kLines) +
                         " lines went into no field and were added at the end of the notes:";
  for (int k = 0; k < kLines; ++k) {
    const std::string line =
        "stray line number " + std::to_string(k) + (k % 2 == 0 ? " caf\xC3\xA9" : " cafe");
    input += line + "\r\n";
    expected += "\n  line " + std::to_string(k + 2) + ": " + line;
  }
  Put("many.txt", input);
  const Outcome run = Quillory({"--compile", "many.txt", "--output", "out.txt"}, kEpoch);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.err.startsWith(QByteArray::fromStdString(expected + "\n")))
      << run.err.left(300).toStdString();
}

TEST_F(CommandLine, PrintsTheReleaseHintsAndExitsAsWithout) {
  Put("hints.txt",
      "Title    : Castle\r\nFilename : castle\r\nAuthor E-Mail : jane.example.com\r\n"
      "Author WWW page : www.example.com\r\nAuthor : \xE2\x98\x83\r\n");
  const Outcome printed = Quillory({"--compile", "hints.txt"}, kEpoch);
  const Outcome written = Quillory({"--compile", "hints.txt", "--output", "out.txt"}, kEpoch);
  for (const Outcome& run : {printed, written}) {
    EXPECT_EQ(run.exitCode, 0);
    // The window's hints, in the same order, each on a line of its own.
    const QByteArray hints =
        "quillory: hint: Map Filename has no extension (as in castle.bsp).\n"
        "quillory: hint: Author email has no @.\n"
        "quillory: hint: Author URL has no scheme (as in https://).\n"
        "quillory: hint: 1 character the code page cannot hold will be written as '?'.\n";
    EXPECT_TRUE(run.err.endsWith(hints)) << run.err.toStdString();
  }
  EXPECT_EQ(printed.out.toStdString(), Bytes("out.txt"));
  // A usage error stays one, with no hint.
  const Outcome wrong = Quillory({"--compile", "hints.txt", "extra"}, kEpoch);
  EXPECT_EQ(wrong.exitCode, 2);
  EXPECT_FALSE(wrong.err.contains("hint:"));
}

struct Failure {
  const char* name;
  QStringList arguments;
  std::optional<QString> epoch;
  int exitCode;
  std::vector<const char*> messages;  // Each must appear on standard error.
};

std::ostream& operator<<(std::ostream& out, const Failure& failure) { return out << failure.name; }

// The system's words for a missing file: Windows and wine each word it their own way, so there only
// some reason must follow the path.
#if defined(_WIN32)
constexpr char kNoSuchFile[] = "\": ";
#define kNoSuchFolderOut "nodir\\out.txt"
#else
constexpr char kNoSuchFile[] = "No such file or directory";
#define kNoSuchFolderOut "nodir/out.txt"
#endif

class CommandLineFailure : public CommandLine, public testing::WithParamInterface<Failure> {};

TEST_P(CommandLineFailure, ExitsWithItsStatusAndSaysWhy) {
  const Failure& failure = GetParam();
  const Outcome run = Quillory(failure.arguments, failure.epoch);
  EXPECT_EQ(run.exitCode, failure.exitCode);
  EXPECT_EQ(run.out, "");
  for (const char* message : failure.messages)
    EXPECT_TRUE(run.err.contains(message)) << "missing \"" << message << "\" in:\n"
                                           << run.err.toStdString();
  EXPECT_FALSE(QFile::exists(Path("out.txt")));
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, CommandLineFailure,
    testing::Values(
        Failure{"MissingInput",
                {"--compile", "missing.txt", "--output", "out.txt"},
                kEpoch,
                1,
                {"\"missing.txt\"", kNoSuchFile}},
        Failure{"InputIsAFolder", {"--compile", "."}, kEpoch, 1, {"\".\"", "folder"}},
        Failure{"OutputInMissingFolder",
                {"--compile", "in.txt", "--output", "nodir/out.txt"},
                kEpoch,
                1,
                {"\"" kNoSuchFolderOut "\"", kNoSuchFile}},
        Failure{"UnknownEncoding",
                {"--compile", "in.txt", "--encoding", "latin-9"},
                kEpoch,
                2,
                {"--encoding takes windows-1252 or utf-8, not \"latin-9\""}},
        Failure{"EncodingWithoutCompile",
                {"--encoding", "utf-8"},
                kEpoch,
                2,
                {"--encoding needs --compile INPUT"}},
        Failure{"UnknownOption",
                {"--compile", "in.txt", "--output", "out.txt", "--bogus"},
                kEpoch,
                2,
                {"Unknown option 'bogus'", "--help"}},
        Failure{"MissingValue", {"--compile"}, kEpoch, 2, {"--compile"}},
        Failure{"OutputWithoutCompile", {"--output", "out.txt"}, kEpoch, 2, {"--compile INPUT"}},
        Failure{"TwoInputs",
                {"--compile", "in.txt", "--compile", "in.txt", "--output", "out.txt"},
                kEpoch,
                2,
                {"one INPUT"}},
        Failure{"FileBesideCompile",
                {"--compile", "in.txt", "--output", "out.txt", "extra.txt"},
                kEpoch,
                2,
                {"\"extra.txt\""}},
        Failure{"MalformedSourceDateEpoch",
                {"--compile", "in.txt", "--output", "out.txt"},
                QStringLiteral("12.5"),
                2,
                {"SOURCE_DATE_EPOCH", "\"12.5\""}},
        Failure{"SpacedSourceDateEpoch",
                {"--compile", "in.txt", "--output", "out.txt"},
                QStringLiteral(" 5"),
                2,
                {"SOURCE_DATE_EPOCH", "\" 5\""}},
        Failure{"NegativeSourceDateEpoch",
                {"--compile", "in.txt", "--output", "out.txt"},
                QStringLiteral("-1"),
                2,
                {"SOURCE_DATE_EPOCH", "\"-1\""}}),
    [](const testing::TestParamInfo<Failure>& row) { return row.param.name; });

#if !defined(_WIN32)
// POSIX only: a shell closes the streams, and Windows file names are UTF-16, never bytes.
// Closed standard streams are held on /dev/null at start: nothing the program opens takes their
// numbers, and the map text never goes into a descriptor that took standard output's.
TEST_F(CommandLine, SaysWhenAStandardStreamIsClosed) {
  const auto run = [this](const QString& redirections, const QString& output) {
    QProcess shell;
    shell.setWorkingDirectory(folder_.path());
    QStringList arguments = {
        QStringLiteral("-c"),
        QStringLiteral("exec \"$0\" --compile in.txt %1 %2")
            .arg(output.isEmpty() ? QString() : "--output " + output, redirections),
        QStringLiteral(QUILLORY_PROGRAM)};
    shell.start(QStringLiteral("/bin/sh"), arguments);
    EXPECT_TRUE(shell.waitForFinished(20000));
    return Outcome{shell.exitCode(), shell.readAllStandardOutput(), shell.readAllStandardError()};
  };
  const Outcome closedOut = run(QStringLiteral(">&-"), QString());
  EXPECT_EQ(closedOut.exitCode, 1);
  EXPECT_EQ(closedOut.err, "quillory: standard output is closed\n");
  // With an output file, closed streams are no failure at all.
  const Outcome allClosed = run(QStringLiteral("<&- >&- 2>&-"), QStringLiteral("out.txt"));
  EXPECT_EQ(allClosed.exitCode, 0);
  EXPECT_EQ(Bytes(QStringLiteral("out.txt")), Expected(OwnFile(), Today()));
}

// File names are bytes: names that are not UTF-8 are read and written as they are, and messages
// show such a byte as \xNN.
TEST_F(CommandLine, KeepsEveryByteOfAFileName) {
  const QByteArray folder = QFile::encodeName(folder_.path());
  const QByteArray input = folder + "/bad\xff.txt";
  {
    const int fd = ::open(input.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string bytes = OwnFile();
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }
  const auto run = [this](const char* script) {
    QProcess shell;
    shell.setWorkingDirectory(folder_.path());
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromLatin1(script),
                                            QStringLiteral(QUILLORY_PROGRAM)});
    EXPECT_TRUE(shell.waitForFinished(20000));
    return Outcome{shell.exitCode(), shell.readAllStandardOutput(), shell.readAllStandardError()};
  };
  const Outcome written =
      run("exec \"$0\" --compile \"$(printf 'bad\\377.txt')\" "
          "--output \"$(printf 'x\\303(.txt')\"");
  EXPECT_EQ(written.exitCode, 0) << written.err.toStdString();
  struct stat st;
  EXPECT_EQ(::stat((folder + "/x\xc3(.txt").constData(), &st), 0);
  EXPECT_EQ(st.st_size, static_cast<off_t>(Expected(OwnFile(), Today()).size()));
  const Outcome missing = run("exec \"$0\" --compile \"$(printf 'nope\\377.txt')\"");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(missing.err.contains("nope\\xFF.txt\": No such file or directory"))
      << missing.err.toStdString();
  // Qt's own file calls cannot name them, so the folder is cleared here.
  ::unlink(input.constData());
  ::unlink((folder + "/x\xc3(.txt").constData());
}

#endif

TEST_F(CommandLine, SaysWhenStandardOutputCannotBeWritten) {
  const Outcome run = Quillory({"--compile", "in.txt"}, kEpoch, {}, QStringLiteral("/dev/full"));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.contains("standard output: No space left on device"))
      << run.err.toStdString();
}

TEST_F(CommandLine, HelpAndVersion) {
  const Outcome help = Quillory({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* text : {"--compile <INPUT>", "--output <OUTPUT>", "[FILE]", "SOURCE_DATE_EPOCH",
                           "--version", "Exit status"})
    EXPECT_TRUE(help.out.contains(text)) << "missing " << text << " in:\n"
                                         << help.out.toStdString();

  const Outcome version = Quillory({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.toStdString(),
            "quillory " + QString::fromStdU16String(VersionText()).toStdString() + "\n");
}

}  // namespace
}  // namespace quillory
