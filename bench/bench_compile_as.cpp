// The whole Compile As path at scale, on the real window: a 16 MiB description and 100,000 entries
// in each list are put into frmMain's controls; then the snapshot of the controls, the compile, the
// conversion and the safe write up to the closed file are timed, against writing the same number of
// bytes to the same folder with one plain write(2). The whole path should stay within 5 times the
// plain write.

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
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "MapText.h"
#include "MapTextFile.h"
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

struct Setting {
  quillory::frmMain* window = nullptr;
  QString folder;
  qint64 fileBytes = 0;
};

void CompileAs(benchmark::State& state, const Setting& s) {
  const QString path = QDir(s.folder).filePath(QStringLiteral("compiled.txt"));
  for (auto _ : state) {
    const quillory::WriteResult result =
        quillory::WriteMapTextFile(path, s.window->Snapshot(), kDate);
    if (!result.ok) {
      state.SkipWithError(result.message.toStdString().c_str());
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * s.fileBytes);
}

// The yardstick: the bytes are ready in memory; open, one write, close. With `sync`, also fsync
// before the close, as QSaveFile does before it renames the new file into place.
void PlainWrite(benchmark::State& state, const Setting& s, bool sync) {
  const std::string path = QDir(s.folder).filePath(QStringLiteral("plain.txt")).toStdString();
  const std::string bytes(static_cast<std::size_t>(s.fileBytes), 'x');
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool ok = fd >= 0 && write(fd, bytes.data(), bytes.size()) == s.fileBytes &&
                    (!sync || fsync(fd) == 0);
    if (fd >= 0) close(fd);
    if (!ok) {
      state.SkipWithError("the plain write failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * s.fileBytes);
}

class CompileAsSummary : public SummaryReporter {
 public:
  void PrintSummary(qint64 fileBytes) const {
    const Run* compileAs = Find("compile_as/window");
    if (!compileAs) {
      std::printf("\ncompile as: no figures to compare\n");
      return;
    }
    const double compileAsSeconds = RealSeconds(*compileAs);
    std::printf("\n%-24s %10s %10s %14s\n", "writing the file", "ms", "MB/s", "compile as is");
    for (const auto& [name, run] : Quoted()) {
      const double seconds = RealSeconds(run);
      std::printf("%-24s %10.1f %10.0f %13.2fx\n", name.c_str(), seconds * 1e3,
                  static_cast<double>(fileBytes) / seconds / 1e6, compileAsSeconds / seconds);
    }
    if (const Run* plain = Find("plain_write/write")) {
      const double ratio = compileAsSeconds / RealSeconds(*plain);
      std::printf("file of %lld bytes; compile as / plain write: %.2fx   goal: within %.0fx: %s\n",
                  static_cast<long long>(fileBytes), ratio, kGoal,
                  ratio <= kGoal ? "met" : "MISSED");
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The window is measured without a display, the same way on every machine.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  quillory::frmMain window;
  Fill(window);
  window.show();
  QApplication::processEvents();

  QTemporaryDir folder;
  Setting setting{&window, folder.path()};
  const QString probe = QDir(folder.path()).filePath(QStringLiteral("probe.txt"));
  const quillory::WriteResult first = quillory::WriteMapTextFile(probe, window.Snapshot(), kDate);
  if (!first.ok) {
    std::fprintf(stderr, "bench_compile_as: %s\n", qPrintable(first.message));
    return 1;
  }
  setting.fileBytes = QFileInfo(probe).size();

  benchmark::RegisterBenchmark("compile_as/window",
                               [&](benchmark::State& state) { CompileAs(state, setting); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("plain_write/write",
                               [&](benchmark::State& state) { PlainWrite(state, setting, false); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("plain_write/write+fsync",
                               [&](benchmark::State& state) { PlainWrite(state, setting, true); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();

  CompileAsSummary reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary(setting.fileBytes);
  return 0;
}
