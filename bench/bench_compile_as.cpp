// The whole Compile As path at scale, on the real window: a 16 MiB description and 100,000 entries
// in each list are put into frmMain's controls; then the snapshot of the controls, the compile, the
// conversion and the safe write up to the closed file are timed, against writing the same number of
// bytes to the same folder with one plain write(2), and with write(2) and fsync(2). The whole path
// should stay within 5 times the plain write, in the process's CPU time, the two taking turns. A
// breakdown by phase follows.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTemporaryDir>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "BenchmarkMain.h"
#include "MapText.h"
#include "MapTextFile.h"
#include "PairedGoals.h"
#include "QtGenerators.h"
#include "SummaryReporter.h"
#include "frmMain.h"

namespace {

constexpr double kGoal = 5.0;
constexpr std::size_t kDescriptionCharacters = std::size_t{16} << 20;
constexpr std::size_t kEntries = 100000;
constexpr std::u16string_view kDate = u"06/15/1999";

void Fill(quillory::frmMain& window) {
  using namespace quillory::testsupport;
  // One paragraph per line as typed with Enter: the snapshot gives each break back as CR LF.
  window.findChild<QPlainTextEdit*>(QStringLiteral("txtDesc"))
      ->setPlainText(QString::fromStdU16String(Prose(kDescriptionCharacters, u"\n")));
  window.findChild<QListWidget*>(QStringLiteral("List1"))
      ->addItems(ToStringList(NumberedEntries(u"Credit", kEntries)));
  window.findChild<QListWidget*>(QStringLiteral("List2"))
      ->addItems(ToStringList(NumberedEntries(u"Known bug", kEntries)));
  window.findChild<QListWidget*>(QStringLiteral("List3"))
      ->addItems(ToStringList(NumberedEntries(u"Other map", kEntries)));
}

// What Compile As does once the name is chosen: the window's snapshot for a compile (the
// description and the lists' entries as the controls hold them), the compile and the durable
// replace; the snapshot then stays as the form the file holds, and the one it replaces is freed on
// another thread, which is done here with the snapshot itself.
quillory::WriteResult WriteAsCompileAs(const quillory::frmMain& window, const QString& path) {
  quillory::frmMain::CompileSnapshot snapshot = window.SnapshotForCompile();
  const quillory::WriteResult result =
      quillory::WriteMapTextFile(path, snapshot.info, snapshot.Fields(), kDate);
  std::thread([spent = std::move(snapshot)] {}).detach();
  return result;
}

struct Setting {
  quillory::frmMain* window = nullptr;
  QString folder;
  qint64 fileBytes = 0;
};

void CompileAs(benchmark::State& state, const Setting& s) {
  const QString path = QDir(s.folder).filePath(QStringLiteral("compiled.txt"));
  for (auto _ : state) {
    const quillory::WriteResult result = WriteAsCompileAs(*s.window, path);
    if (!result.ok) {
      state.SkipWithError(result.message.toStdString().c_str());
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * s.fileBytes);
}

// Where the time of one Compile As goes, phase by phase, each timed on its own in the same
// iteration: the snapshot of the controls, the compile into the code page, the durable replace
// (WriteMapTextFile on the snapshot, less the compile it does again) and freeing the snapshot.
const char* const kPhases[] = {"snapshot", "compile", "write, sync, rename", "free snapshot"};

void Phases(benchmark::State& state, const Setting& s) {
  const QString path = QDir(s.folder).filePath(QStringLiteral("phases.txt"));
  double seconds[4] = {};
  using Clock = std::chrono::steady_clock;
  const auto since = [](Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  for (auto _ : state) {
    auto start = Clock::now();
    auto info =
        std::make_unique<quillory::frmMain::CompileSnapshot>(s.window->SnapshotForCompile());
    const double snapshot = since(start);
    start = Clock::now();
    {
      const quillory::AnsiText ansi = quillory::CompileAnsiMapText(
          info->info, info->Fields(), kDate, quillory::ProgramVersion, u"");
      benchmark::DoNotOptimize(ansi.bytes.data());
    }
    const double compile = since(start);
    start = Clock::now();
    const quillory::WriteResult result =
        quillory::WriteMapTextFile(path, info->info, info->Fields(), kDate);
    const double write = since(start) - compile;
    start = Clock::now();
    info.reset();
    const double free = since(start);
    if (!result.ok) {
      state.SkipWithError(result.message.toStdString().c_str());
      return;
    }
    state.SetIterationTime(snapshot + compile + write + free);
    seconds[0] += snapshot;
    seconds[1] += compile;
    seconds[2] += write;
    seconds[3] += free;
  }
  for (std::size_t i = 0; i < std::size(kPhases); ++i)
    state.counters[kPhases[i]] =
        benchmark::Counter(seconds[i] * 1e3, benchmark::Counter::kAvgIterations);
}

// The yardsticks: the bytes are ready in memory; open, one write, close, as a plain program
// saving the file over its last version does (O_TRUNC, so the old version's pages are dropped in
// the open, as Compile As replaces the file of the iteration before). With `sync`, also fsync
// before the close. With `fresh`, the old version is removed untimed first, so the write goes to
// a new file and no old pages are dropped.
void PlainWrite(benchmark::State& state, const Setting& s, bool sync, bool fresh) {
  const std::string path = QDir(s.folder).filePath(QStringLiteral("plain.txt")).toStdString();
  const std::string bytes(static_cast<std::size_t>(s.fileBytes), 'x');
  for (auto _ : state) {
    if (fresh) unlink(path.c_str());
    const auto start = std::chrono::steady_clock::now();
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool ok = fd >= 0 && write(fd, bytes.data(), bytes.size()) == s.fileBytes &&
                    (!sync || fsync(fd) == 0);
    if (fd >= 0) close(fd);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!ok) {
      state.SkipWithError("the plain write failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * s.fileBytes);
}

// The goal's sides, in the process's CPU time: Compile As hands the old file's closing and the
// snapshot's freeing to threads of their own. Each run ends with a pause that costs no CPU, long
// enough for those threads to finish, so that their work is counted with the run that made it and
// not with the other side's next turn.
constexpr auto kSettle = std::chrono::milliseconds(50);

quillory::bench::Side CompileAsSide(const Setting& s) {
  const QString path = QDir(s.folder).filePath(QStringLiteral("goal.txt"));
  return quillory::bench::Repeat(quillory::bench::CpuClock::kProcess, [&s, path] {
    if (!WriteAsCompileAs(*s.window, path).ok) std::abort();
    std::this_thread::sleep_for(kSettle);
  });
}

quillory::bench::Side PlainWriteSide(const Setting& s) {
  const std::string path = QDir(s.folder).filePath(QStringLiteral("goal-plain.txt")).toStdString();
  auto bytes = std::make_shared<const std::string>(static_cast<std::size_t>(s.fileBytes), 'x');
  return quillory::bench::Repeat(quillory::bench::CpuClock::kProcess, [path, bytes] {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, bytes->data(), bytes->size()) != static_cast<ssize_t>(bytes->size()))
      std::abort();
    close(fd);
    std::this_thread::sleep_for(kSettle);
  });
}

class CompileAsSummary : public SummaryReporter {
 public:
  void PrintSummary(qint64 fileBytes, const quillory::bench::PairedGoals& goals) const {
    const Run* compileAs = Find("compile_as/window");
    if (!compileAs) {
      goals.Print();
      return;
    }
    const double compileAsSeconds = RealSeconds(*compileAs);
    std::printf("\nfile of %lld bytes\n%-28s %10s %10s %14s\n", static_cast<long long>(fileBytes),
                "writing the file", "ms", "MB/s", "compile as is");
    for (const char* name : {"compile_as/window", "plain_write/write", "plain_write/write+fsync",
                             "plain_write/write, new file"}) {
      const Run* run = Find(name);
      if (!run) continue;
      const double seconds = RealSeconds(*run);
      std::printf("%-28s %10.1f %10.0f %13.2fx\n", name, seconds * 1e3,
                  static_cast<double>(fileBytes) / seconds / 1e6, compileAsSeconds / seconds);
    }
    if (const Run* phases = Find("compile_as/phases")) {
      std::printf("\nphases of one Compile As, timed one by one\n");
      for (const char* phase : kPhases)
        std::printf("  %-22s %10.1f ms\n", phase, CounterValue(*phases, phase));
    }
    goals.Print();
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The window is measured without a display, the same way on every machine.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  quillory::frmMain window;
  // Filled once shown: the tabs behind the first are built right after the first paint.
  window.show();
  while (!window.windowHandle()->isExposed()) QApplication::processEvents();
  Fill(window);
  QApplication::processEvents();

  QTemporaryDir folder;
  Setting setting{&window, folder.path()};
  const QString probe = QDir(folder.path()).filePath(QStringLiteral("probe.txt"));
  const quillory::WriteResult first = WriteAsCompileAs(window, probe);
  if (!first.ok) {
    std::fprintf(stderr, "bench_compile_as: %s\n", qPrintable(first.message));
    return 1;
  }
  setting.fileBytes = QFileInfo(probe).size();

  benchmark::RegisterBenchmark("compile_as/window",
                               [&](benchmark::State& state) { CompileAs(state, setting); })
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true)
      ->UseRealTime();
  benchmark::RegisterBenchmark("compile_as/phases",
                               [&](benchmark::State& state) { Phases(state, setting); })
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true)
      ->UseManualTime();
  for (auto [name, sync, fresh] : {std::tuple{"plain_write/write", false, false},
                                   {"plain_write/write+fsync", true, false},
                                   {"plain_write/write, new file", false, true}})
    benchmark::RegisterBenchmark(name,
                                 [&, sync = sync, fresh = fresh](benchmark::State& state) {
                                   PlainWrite(state, setting, sync, fresh);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->UseManualTime();

  // One run of each side a turn, over 21 rounds: a turn of several plain writes in a row had each
  // write reuse the pages the one before it had just freed, which no single Compile As can do, and
  // a turn of one run is what the quickest-turn figure needs to see each side's cleanest run.
  quillory::bench::PairedGoals goals;
  goals.Add("Compile As at scale vs one write", CompileAsSide(setting), PlainWriteSide(setting),
            kGoal, {21, 0.01});

  CompileAsSummary reporter;
  return RunBenchmarks(argc, argv, &reporter,
                       [&] { reporter.PrintSummary(setting.fileBytes, goals); });
}
