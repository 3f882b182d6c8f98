// Reading a map text file back into a form, as the user meets it: the command line's whole run
// (`quillory --compile IN --output OUT`, called in this process, without a process's start-up)
// against the least any careful program pays to turn the same bytes into a file that survives a
// crash: read the file, write the bytes to a new file beside the output, fsync it, rename it over
// the output and fsync the folder. For files of the program's own layout and for hand-filled
// templates, at 1, 16 and 64 MiB: within twice the durable copy.
//
// Beside the goals, the reader on its own against the compile of the same form, and the floor of
// any reader that fills a form, on the forms bench_compile writes.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "BenchmarkMain.h"
#include "CommandLine.h"
#include "Generators.h"
#include "LargeBuffer.h"
#include "MapText.h"
#include "MapTextReader.h"
#include "PairedGoals.h"
#include "SummaryReporter.h"

namespace quillory {
namespace {

constexpr std::u16string_view kDate = u"06/15/1999";
constexpr std::u16string_view kHomePage = u"https://quillory.example.org/";
constexpr double kGoal = 2.0;
constexpr std::size_t kMiB = std::size_t{1} << 20;

std::string Compile(const MapInfo& info) {
  return CompileAnsiMapText(info, kDate, ProgramVersion, kHomePage).bytes;
}

struct Case {
  std::string name;
  MapInfo info;
  std::string bytes = {};
  // Where each entry of the list, or each line of the description, lies in `bytes`.
  std::vector<std::string_view> pieces = {};
  // The list a list case fills; null for a description.
  EntryList MapInfo::*list = nullptr;
};

// The pieces of `values` found one after the other in `bytes` (they are ASCII here).
std::vector<std::string_view> FindPieces(std::string_view bytes, const std::vector<Text>& values) {
  std::vector<std::string_view> pieces;
  pieces.reserve(values.size());
  std::size_t from = 0;
  for (const Text& value : values) {
    const std::string narrow(value.begin(), value.end());
    const std::size_t at = bytes.find(narrow, from);
    if (at == std::string_view::npos) {
      std::fprintf(stderr, "a value is missing from the compiled bytes\n");
      std::exit(1);
    }
    pieces.push_back(bytes.substr(at, narrow.size()));
    from = at + narrow.size();
  }
  return pieces;
}

std::vector<Text> DescriptionLines(const Text& description) {
  std::vector<Text> lines;
  for (std::size_t from = 0;;) {
    const std::size_t at = description.find(u"\r\n", from);
    lines.push_back(description.substr(from, at - from));
    if (at == Text::npos) return lines;
    from = at + 2;
  }
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (testsupport::BenchmarkForm& form : testsupport::BenchmarkForms())
    cases.push_back({std::move(form.name), std::move(form.info), {}, {}, form.list});
  for (Case& c : cases) {
    c.bytes = Compile(c.info);
    c.pieces = FindPieces(c.bytes, c.list ? c.info.*c.list : DescriptionLines(c.info.Description));
    // A reading that lost anything would make the comparison meaningless.
    if (!(ReadMapText(c.bytes).info == c.info)) {
      std::fprintf(stderr, "%s does not read back as the form it was compiled from\n",
                   c.name.c_str());
      std::exit(1);
    }
  }
  return cases;
}

void CompileCase(benchmark::State& state, const Case& c) {
  for (auto _ : state) {
    std::string bytes = Compile(c.info);
    benchmark::DoNotOptimize(bytes.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(c.bytes.size()));
}

void ReadCase(benchmark::State& state, const Case& c) {
  for (auto _ : state) {
    ReadResult read = ReadMapText(c.bytes);
    benchmark::DoNotOptimize(&read);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(c.bytes.size()));
}

// The floor under any reader that fills a form: a fresh form, and in it each entry of the list as
// a string of its own, or the description as one string, widened from the bytes of the file at
// places found beforehand; no search for lines, no checks, no code-page table.
void Fill(benchmark::State& state, const Case& c) {
  for (auto _ : state) {
    MapInfo info;
    if (c.list) {
      info.Credits.reserve(c.pieces.size());
      for (const std::string_view piece : c.pieces)
        info.Credits.emplace_back(piece.begin(), piece.end());
    } else {
      std::size_t size = 2 * (c.pieces.size() - 1);
      for (const std::string_view piece : c.pieces) size += piece.size();
      // Sized once, on huge pages where the system offers them, as a reader of one value does.
      info.Description.reserve(size);
      AdviseHugePages(info.Description.data(), size * sizeof(char16_t));
      info.Description.resize(size);
      char16_t* out = info.Description.data();
      for (std::size_t k = 0; k < c.pieces.size(); ++k) {
        if (k > 0) {
          *out++ = u'\r';
          *out++ = u'\n';
        }
        out = std::copy(c.pieces[k].begin(), c.pieces[k].end(), out);
      }
    }
    benchmark::DoNotOptimize(&info);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(c.bytes.size()));
}

// The command line's files: a file of the program's own layout or a hand-filled template of
// about `bytes` bytes, and where the command line and the durable copy write theirs.
struct FileCase {
  std::string name;
  std::string input;
  std::string output;
  std::size_t bytes = 0;
};

// A form of the program's own layout: half its bytes a description of prose, half credits.
std::string OwnLayout(std::size_t bytes) {
  const auto make = [](double scale) {
    MapInfo info;
    info.Description = testsupport::Prose(static_cast<std::size_t>(scale * (1 << 20)));
    info.Credits =
        testsupport::NumberedEntries(u"Credit", static_cast<std::size_t>(scale * (1 << 20) / 40));
    return Compile(info);
  };
  const std::string probe = make(1.0);
  return make(static_cast<double>(bytes) / static_cast<double>(probe.size()));
}

// A readme filled in by hand: the classic header, then a third of the bytes a description on
// indented lines, a third credits on continuation lines and a third free lines in a section of
// no field's, which the reader moves into the notes (and the command line lists, one by one).
std::string HandFilled(std::size_t bytes) {
  std::string text =
      "================================================================\r\n"
      "Title                   : Ironworks\r\n"
      "Filename                : ironwrk1.bsp\r\n"
      "Author                  : Kit Marlowe\r\n"
      "Email Address           : kit@example.net\r\n"
      "Description             : A foundry on a river, with molten metal channels.\r\n";
  text.reserve(bytes + 256);
  const std::size_t third = bytes / 3;
  while (text.size() < third)
    text += "                          The keep stands on a rock above the lake, two towers\r\n";
  text += "\r\nAdditional Credits to   : My brother for testing\r\n";
  for (std::size_t i = 0; text.size() < 2 * third; ++i)
    text += "                        : Credit number " + std::to_string(i) + "\r\n";
  text +=
      "================================================================\r\n\r\n"
      "* Play Information *\r\n\r\n"
      "Single Player           : Yes\r\n"
      "Deathmatch 2-8 Player   : No\r\n\r\n"
      "* Where to get this map *\r\n\r\n";
  for (std::size_t i = 0; text.size() < bytes; ++i)
    text += "The forum downloads page, mirror number " + std::to_string(i) + "\r\n";
  return text;
}

std::vector<FileCase> FileCases(const QString& folder) {
  std::vector<FileCase> cases;
  for (const std::size_t mib : {std::size_t{1}, std::size_t{16}, std::size_t{64}})
    for (const bool own : {true, false}) {
      FileCase c;
      c.name = std::string(own ? "OwnLayout/" : "HandFilled/") + std::to_string(mib) + "MiB";
      const std::string bytes = own ? OwnLayout(mib * kMiB) : HandFilled(mib * kMiB);
      std::string file = c.name;
      std::replace(file.begin(), file.end(), '/', '-');
      c.input = QDir(folder).filePath(QString::fromStdString(file + ".txt")).toStdString();
      c.output = QDir(folder).filePath(QString::fromStdString(file + "-out.txt")).toStdString();
      c.bytes = bytes.size();
      // What each shape is meant to be, or the comparison says nothing.
      const ReadResult read = ReadMapText(bytes);
      if (read.report.programLayout != own ||
          (!own && (read.report.linesMovedToNotes.empty() || read.info.Credits.size() < 2))) {
        std::fprintf(stderr, "%s does not read as it is meant to\n", c.name.c_str());
        std::exit(1);
      }
      std::FILE* out = std::fopen(c.input.c_str(), "wb");
      if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
          std::fclose(out) != 0) {
        std::fprintf(stderr, "cannot write %s\n", c.input.c_str());
        std::exit(1);
      }
      cases.push_back(std::move(c));
    }
  return cases;
}

// The wall-clock seconds of `sync` (an fsync): mostly the wait for the disk.
template <typename Sync>
bool TimedSync(Sync sync, double& seconds) {
  const auto start = std::chrono::steady_clock::now();
  const bool ok = sync();
  seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return ok;
}

// The floor a careful writer pays: the file read whole, its bytes written to a new file beside
// the output, synced, renamed over the output, and the folder synced. `syncSeconds` gets the
// wall-clock time of the two fsyncs.
bool DurableCopy(const std::string& input, const std::string& output, double& syncSeconds) {
  const int in = open(input.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (in < 0 || fstat(in, &status) != 0) return false;
  std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = read(in, bytes.data() + got, bytes.size() - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(in);
  if (got != bytes.size()) return false;
  const std::string temporary = output + ".new";
  const int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return false;
  bool ok = write(out, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
            TimedSync([out] { return fsync(out) == 0; }, syncSeconds);
  ok = close(out) == 0 && ok && rename(temporary.c_str(), output.c_str()) == 0;
  const std::string folder = output.substr(0, output.rfind('/') + 1);
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ok = ok && dir >= 0 && TimedSync([dir] { return fsync(dir) == 0; }, syncSeconds);
  if (dir >= 0) close(dir);
  return ok;
}

// The command line's own messages (the lines it moved into the notes, the hints) go to
// /dev/null while it runs: they are written all the same, as a script's log would get them.
class QuietStandardError {
 public:
  QuietStandardError() : saved_(dup(STDERR_FILENO)) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(null, STDERR_FILENO);
    close(null);
  }
  ~QuietStandardError() {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_;
};

int RunCompile(const FileCase& c) {
  std::string program = "quillory", compile = "--compile", input = c.input, output = "--output",
              target = c.output;
  char* argv[] = {program.data(), compile.data(), input.data(),
                  output.data(),  target.data(),  nullptr};
  return RunCommandLine(5, argv);
}

// Each run writes a new file, as the goal says: the last run's output goes first, unmeasured.
// Process CPU time: the writer hands work to threads of its own. CPU time leaves out fsync's wait
// for the disk, which both sides pay alike for the same bytes; the goal adds the durable copy's
// median wait back to both (see main).
bench::Side CommandLineSide(const FileCase& c) {
  auto quiet = std::make_shared<std::unique_ptr<QuietStandardError>>();
  return bench::Prepared(
      bench::CpuClock::kProcess,
      [&c, quiet] {
        unlink(c.output.c_str());
        *quiet = std::make_unique<QuietStandardError>();
      },
      [&c] {
        if (RunCompile(c) != 0) std::abort();
      },
      [quiet] { quiet->reset(); });
}

// The durable copy; `waits` gets the wall-clock time of each run's fsyncs.
bench::Side DurableCopySide(const FileCase& c, std::shared_ptr<std::vector<double>> waits) {
  return bench::Prepared(
      bench::CpuClock::kProcess, [&c] { unlink(c.output.c_str()); },
      [&c, waits] {
        double seconds = 0;
        if (!DurableCopy(c.input, c.output, seconds)) std::abort();
        waits->push_back(seconds);
      });
}

class ReadSummary : public SummaryReporter {
 public:
  void PrintSummary(const std::vector<Case>& cases, const std::vector<FileCase>& files,
                    const bench::PairedGoals& goals) const {
    std::printf("\n%-20s %12s %14s %14s %12s %12s\n", "case", "file bytes", "read", "compile",
                "read/compile", "fill/compile");
    for (const Case& c : cases) {
      const double read = CpuSecondsOf("read/" + c.name);
      const double compile = CpuSecondsOf("compile/" + c.name);
      if (read <= 0 || compile <= 0) continue;
      const double bytes = static_cast<double>(c.bytes.size());
      const double fill = CpuSecondsOf("fill/" + c.name);
      std::printf("%-20s %12zu %9.0f MB/s %9.0f MB/s %11.2fx %11.2fx\n", c.name.c_str(),
                  c.bytes.size(), bytes / read / 1e6, bytes / compile / 1e6, read / compile,
                  fill / compile);
    }
    std::printf("\n%-20s %12s %16s %16s %12s\n", "file", "bytes", "command line ms",
                "durable copy ms", "ratio");
    for (const FileCase& c : files)
      if (const bench::PairedRatio* r = goals.Find(GoalName(c)))
        std::printf("%-20s %12zu %16.1f %16.1f %11.2fx\n", c.name.c_str(), c.bytes,
                    r->candidateSeconds * 1e3, r->baselineSeconds * 1e3, r->ratio);
    goals.Print();
  }

  static std::string GoalName(const FileCase& c) {
    return "command line vs durable copy, " + c.name;
  }
};

}  // namespace
}  // namespace quillory

int main(int argc, char** argv) {
  using namespace quillory;
  const std::vector<Case> cases = Cases();
  // On the disk the build lies on, beside this program, where a user's files are: the system's
  // temporary folder may be in memory, where fsync costs nothing.
  const std::string here = std::filesystem::canonical("/proc/self/exe").parent_path().string();
  QTemporaryDir folder(QDir(QString::fromStdString(here)).filePath(QStringLiteral("files-XXXXXX")));
  const std::vector<FileCase> files = FileCases(folder.path());
  bench::PairedGoals goals;
  for (const FileCase& c : files) {
    // What a user waits for is the work and the disk: the work in CPU time, and the disk's wait
    // as the median of the durable copy's fsyncs over every run, the same for both sides.
    auto waits = std::make_shared<std::vector<double>>();
    const bool big = c.bytes > 32 * kMiB;
    goals.Add(ReadSummary::GoalName(c), CommandLineSide(c), DurableCopySide(c, waits), kGoal,
              {big ? 7 : 11, 0.05, [waits] { return bench::Median(*waits); }});
  }
  const auto add = [](const std::string& name, auto run) {
    benchmark::RegisterBenchmark(name.c_str(), run)->Unit(benchmark::kMicrosecond);
  };
  for (const Case& c : cases) {
    add("read/" + c.name, [&c](benchmark::State& s) { ReadCase(s, c); });
    add("compile/" + c.name, [&c](benchmark::State& s) { CompileCase(s, c); });
    add("fill/" + c.name, [&c](benchmark::State& s) { Fill(s, c); });
  }
  ReadSummary reporter;
  return RunBenchmarks(argc, argv, &reporter, [&] { reporter.PrintSummary(cases, files, goals); });
}
