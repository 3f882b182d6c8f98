#include "CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "LocalDate.h"
#include "MapText.h"
#include "MapTextFile.h"
#include "NativePath.h"
#include "QuilloryConfig.h"
#include "ReadMapTextFile.h"
#include "ReleaseHints.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quillory {

namespace {

enum ExitStatus : int { kSuccess = 0, kFileFailure = 1, kUsageError = 2 };

const QString kStandardOutput = QStringLiteral("standard output");

#ifdef _WIN32
// The program is a window program, which Windows starts with no console: the command line prints
// to the console it was started from, where its standard streams are not redirected elsewhere.
void AttachToParentConsole() {
  const bool outMissing = !GetStdHandle(STD_OUTPUT_HANDLE);
  const bool errMissing = !GetStdHandle(STD_ERROR_HANDLE);
  if (!outMissing && !errMissing) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (outMissing && std::freopen("CONOUT$", "w", stdout)) std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (errMissing && std::freopen("CONOUT$", "w", stderr)) std::setvbuf(stderr, nullptr, _IONBF, 0);
}

// A console shows UTF-16 whatever its code page; a file or a pipe gets UTF-8, with the line ends
// as written (the streams are binary).
void Print(std::FILE* stream, const QString& text) {
  const HANDLE handle = GetStdHandle(stream == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (handle && GetConsoleMode(handle, &mode)) {
    std::fflush(stream);
    DWORD written = 0;
    WriteConsoleW(handle, text.utf16(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  const QByteArray bytes = text.toUtf8();
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}
#else
void Print(std::FILE* stream, const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}
#endif

// Standard output was closed when the program started.
bool standardOutputClosed = false;

void PrintError(const QString& message) {
  Print(stderr,
        QCoreApplication::applicationName() + QStringLiteral(": ") + message + QLatin1Char('\n'));
}

int UsageError(const QString& message) {
  PrintError(message + QStringLiteral("\nTry '%1 --help' for more information.")
                           .arg(QCoreApplication::applicationName()));
  return kUsageError;
}

QString Quoted(const QString& path) {
  return QLatin1Char('"') + ReadablePath(path) + QLatin1Char('"');
}

// The arguments with every byte of a file name kept (see PathFromNative); on Windows, where they
// come as UTF-16, as Qt gives them.
QStringList Arguments([[maybe_unused]] int argc, [[maybe_unused]] char* argv[]) {
#ifdef _WIN32
  return QCoreApplication::arguments();
#else
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << PathFromNative(QByteArray(argv[i]));
  return arguments;
#endif
}

QString ReplacedCharactersMessage(const QString& target, const std::vector<char32_t>& replaced,
                                  TextEncoding encoding) {
  return (encoding == TextEncoding::Utf8
              ? QStringLiteral("%1: these halves of surrogate pairs stand alone, which no "
                               "encoding can hold, so each of them was written as U+FFFD:")
              : QStringLiteral("%1: the file's code page cannot hold these characters, so each "
                               "of them was written as '?':"))
             .arg(target) +
         ReplacedCharacterLines(replaced, QStringLiteral("  "));
}

// Every moved line with its line number, so that a script's log says where each one was. The
// message goes out a piece of whole lines at a time: a file of a million moved lines would
// otherwise make a copy of them all, and a string for each, before the first is printed.
QString MovedLinesHead(const QString& input, std::size_t count) {
  return QCoreApplication::applicationName() + QStringLiteral(": ") +
         (count == 1 ? QStringLiteral("%1: 1 line went into no field and was added at the end "
                                      "of the notes:")
                           .arg(Quoted(input))
                     : QStringLiteral("%1: %2 lines went into no field and were added at the "
                                      "end of the notes:")
                           .arg(Quoted(input))
                           .arg(count));
}

constexpr std::size_t kMovedLinesPiece = std::size_t{1} << 16;

#ifdef _WIN32
void PrintMovedLines(const QString& input, const ReadReport& report, std::u16string_view notes) {
  std::u16string piece = MovedLinesHead(input, report.movedLineCount).toStdU16String();
  piece.reserve(kMovedLinesPiece + 64);
  const auto print = [&piece] {
    Print(stderr, QString::fromUtf16(piece.data(), static_cast<qsizetype>(piece.size())));
    piece.clear();
  };
  ForEachMovedLine(report, notes, [&](std::size_t number, std::u16string_view text) {
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, number);
    piece += u"\n  line ";
    for (const char* digit = digits; digit != end.ptr; ++digit)
      piece += static_cast<char16_t>(*digit);
    piece += u": ";
    piece += text;
    if (piece.size() >= kMovedLinesPiece) print();
  });
  piece += u'\n';
  print();
}
#else
// The bytes go out as Print would give them (the system's 8-bit encoding, UTF-8), written into
// the piece directly: a line of plain ASCII, as most are, is narrowed unit by unit, and only a
// line holding anything else is converted by Qt.
void PrintMovedLines(const QString& input, const ReadReport& report, std::u16string_view notes) {
  std::string piece = MovedLinesHead(input, report.movedLineCount).toLocal8Bit().toStdString();
  std::size_t size = piece.size();
  piece.resize(std::max(piece.size(), kMovedLinesPiece + 1024));
  // Room for `more` bytes after the first `size`; the buffer is only ever grown.
  const auto room = [&](std::size_t more) -> char* {
    if (size + more > piece.size()) piece.resize(std::max(size + more, 2 * piece.size()));
    return piece.data() + size;
  };
  const auto print = [&] {
    std::fwrite(piece.data(), 1, size, stderr);
    size = 0;
  };
  constexpr std::string_view kLine = "\n  line ";
  ForEachMovedLine(report, notes, [&](std::size_t number, std::u16string_view text) {
    // The line number takes at most 20 digits.
    char* out = room(kLine.size() + 22 + text.size());
    out = std::copy(kLine.begin(), kLine.end(), out);
    out = std::to_chars(out, out + 20, number).ptr;
    *out++ = ':';
    *out++ = ' ';
    unsigned others = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
      const char16_t c = text[k];
      others |= static_cast<unsigned>(static_cast<unsigned>(c) - 1 >= 0x7F);
      out[k] = static_cast<char>(c);
    }
    size = static_cast<std::size_t>(out - piece.data());
    if (others == 0) {
      size += text.size();
    } else {
      const QByteArray bytes =
          QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toLocal8Bit();
      out = room(static_cast<std::size_t>(bytes.size()));
      std::copy(bytes.begin(), bytes.end(), out);
      size += static_cast<std::size_t>(bytes.size());
    }
    if (size >= kMovedLinesPiece) print();
  });
  *room(1) = '\n';
  ++size;
  print();
}
#endif

// What the file is likely to be missing before release, as the window's preview lists it; a
// hint changes nothing else.
void PrintReleaseHints(const MapInfo& info, std::size_t replacedCharacters) {
  for (const ReleaseHint& hint : ReleaseHints(info, replacedCharacters))
    PrintError(QStringLiteral("hint: ") + QString::fromStdString(hint.text));
}

// The date a compile writes: today's, or the UTC day of SOURCE_DATE_EPOCH when that is set, so a
// release script gets the same bytes on every run. Nothing when SOURCE_DATE_EPOCH is malformed.
std::optional<Text> CompileDate() {
  const QString epoch = qEnvironmentVariable("SOURCE_DATE_EPOCH");
  if (epoch.isEmpty()) return TodayText();
  // Digits only: no sign, no spaces, no fraction, as `date +%s` prints it.
  if (!std::all_of(epoch.begin(), epoch.end(),
                   [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
    return std::nullopt;
  bool ok = false;
  const qlonglong seconds = epoch.toLongLong(&ok);
  if (!ok) return std::nullopt;
  const QDate date = QDate(1970, 1, 1).addDays(seconds / 86400);
  if (!date.isValid()) return std::nullopt;
  return DateText({date.year(), date.month(), date.day()}, LocaleDateSeparator().toStdU16String());
}

// Hands the map text to standard output a piece at a time, as it is compiled. A failed write
// shows in the stream's error state, which is looked at once the whole text has been handed over;
// the reason of the first is kept, as what runs after it may set errno again.
class StandardOutputSink final : public ByteSink {
 public:
  void Write(std::string_view bytes) override {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() && error == 0)
      error = errno;
  }
  int error = 0;
};

int WriteStandardOutput(const MapInfo& info, std::u16string_view date, TextEncoding encoding) {
  if (standardOutputClosed) {
    PrintError(QStringLiteral("standard output is closed"));
    return kFileFailure;
  }
  try {
    StandardOutputSink sink;
    const std::vector<char32_t> replaced =
        encoding == TextEncoding::Utf8
            ? StreamUtf8MapText(sink, info, nullptr, date, ProgramVersion, HomePageAddress)
            : StreamAnsiMapText(sink, info, nullptr, date, ProgramVersion, HomePageAddress);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      const int error = sink.error != 0 ? sink.error : errno;
      PrintError(QStringLiteral("Could not write %1: %2")
                     .arg(kStandardOutput, QString::fromLocal8Bit(std::strerror(error))));
      return kFileFailure;
    }
    if (!replaced.empty())
      PrintError(ReplacedCharactersMessage(kStandardOutput, replaced, encoding));
    PrintReleaseHints(info, replaced.size());
  } catch (const std::bad_alloc&) {
    PrintError(QStringLiteral("Could not write %1: Not enough memory").arg(kStandardOutput));
    return kFileFailure;
  }
  return kSuccess;
}

int WriteFile(const QString& path, const MapInfo& info, std::u16string_view date,
              TextEncoding encoding) {
  const WriteResult result = WriteMapTextFile(path, info, date, encoding);
  if (!result.ok) {
    PrintError(result.message);
    return kFileFailure;
  }
  if (!result.replaced.empty())
    PrintError(ReplacedCharactersMessage(Quoted(path), result.replaced, encoding));
  PrintReleaseHints(info, result.replaced.size());
  return kSuccess;
}

int Compile(const QString& input, const std::optional<QString>& output, TextEncoding encoding) {
  const std::optional<Text> date = CompileDate();
  if (!date)
    return UsageError(QStringLiteral("SOURCE_DATE_EPOCH must be a whole number of seconds since "
                                     "1970-01-01 00:00 UTC, not \"%1\"")
                          .arg(qEnvironmentVariable("SOURCE_DATE_EPOCH")));

  const FileReadResult read = ReadMapTextFile(input);
  if (!read.ok) {
    PrintError(read.message);
    return kFileFailure;
  }
  if (read.report.movedLineCount > 0) PrintMovedLines(input, read.report, read.info.Notes);

  return output ? WriteFile(*output, read.info, *date, encoding)
                : WriteStandardOutput(read.info, *date, encoding);
}

bool IsCommandLineOption(std::string_view argument) {
  for (const std::string_view name : {"--compile", "--output", "--encoding"})
    if (argument == name || (argument.starts_with(name) && argument.size() > name.size() &&
                             argument[name.size()] == '='))
      return true;
  for (const std::string_view name : {"-h", "-?", "--help", "--help-all", "-v", "--version"})
    if (argument == name) return true;
  return false;
}

}  // namespace

void HoldClosedStandardStreams() {
#ifndef _WIN32
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is the closed one.
    if (::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) == fd && fd == 1)
      standardOutputClosed = true;
  }
#endif
}

bool WantsCommandLine(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--") return false;
    if (IsCommandLineOption(argument)) return true;
  }
  return false;
}

int RunCommandLine(int argc, char* argv[]) {
#ifdef _WIN32
  AttachToParentConsole();
  // Binary: a compile's own CR LF goes out as it is, and so does every other line end.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  try {
    const QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillory"));
    QCoreApplication::setApplicationVersion(QString::fromStdU16String(VersionText()));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes the description file released with a game map.\n\n"
                       "With --compile, reads INPUT (a map text file or a hand-filled "
                       "\"Label : value\" template) and writes its map text file, with no window. "
                       "Otherwise opens the window, with FILE read into the form when one is "
                       "given.\n\n"
                       "The date written is today's, or the UTC day of SOURCE_DATE_EPOCH "
                       "(seconds since 1970-01-01) when that is set.\n\n"
                       "Exit status: 0 on success, 1 when a file cannot be read or written, 2 on a "
                       "usage error."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption compileOption(
        QStringLiteral("compile"),
        QStringLiteral("Compile the map text file from INPUT, without opening the window."),
        QStringLiteral("INPUT"));
    const QCommandLineOption outputOption(
        QStringLiteral("output"),
        QStringLiteral("Write the map text file to OUTPUT (replaced safely: on a failure the old "
                       "file stays as it was) instead of standard output."),
        QStringLiteral("OUTPUT"));
    const QCommandLineOption encodingOption(
        QStringLiteral("encoding"),
        QStringLiteral("Write the map text file in ENCODING: windows-1252 (the default; a "
                       "character it cannot hold is written as '?') or utf-8 (every character "
                       "kept, after a byte order mark)."),
        QStringLiteral("ENCODING"));
    parser.addOption(compileOption);
    parser.addOption(outputOption);
    parser.addOption(encodingOption);
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("A map text file to open in the window."),
                                 QStringLiteral("[FILE]"));

    if (!parser.parse(Arguments(argc, argv))) return UsageError(parser.errorText());
    if (parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all"))) {
      Print(stdout, parser.helpText());
      return std::fflush(stdout) == 0 ? kSuccess : kFileFailure;
    }
    if (parser.isSet(versionOption)) {
      Print(stdout, QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                                  QCoreApplication::applicationVersion()));
      return std::fflush(stdout) == 0 ? kSuccess : kFileFailure;
    }

    const QStringList inputs = parser.values(compileOption);
    const QStringList outputs = parser.values(outputOption);
    const QStringList encodings = parser.values(encodingOption);
    if (inputs.isEmpty())
      return UsageError(
          QStringLiteral("%1 needs --compile INPUT")
              .arg(outputs.isEmpty() ? QStringLiteral("--encoding") : QStringLiteral("--output")));
    if (encodings.size() > 1) return UsageError(QStringLiteral("--encoding takes one ENCODING"));
    TextEncoding encoding = TextEncoding::Windows1252;
    if (!encodings.isEmpty()) {
      const QString name = encodings.constFirst().toLower();
      if (name == QLatin1String("utf-8"))
        encoding = TextEncoding::Utf8;
      else if (name != QLatin1String("windows-1252"))
        return UsageError(QStringLiteral("--encoding takes windows-1252 or utf-8, not \"%1\"")
                              .arg(encodings.constFirst()));
    }
    if (inputs.size() > 1) return UsageError(QStringLiteral("--compile takes one INPUT"));
    if (outputs.size() > 1) return UsageError(QStringLiteral("--output takes one OUTPUT"));
    if (!parser.positionalArguments().isEmpty())
      return UsageError(QStringLiteral("unexpected argument \"%1\": --compile reads INPUT and "
                                       "opens no window")
                            .arg(parser.positionalArguments().constFirst()));
    return Compile(inputs.constFirst(),
                   outputs.isEmpty() ? std::nullopt : std::optional<QString>(outputs.constFirst()),
                   encoding);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillory: %s\n", e.what());
    return kFileFailure;
  }
}

}  // namespace quillory
