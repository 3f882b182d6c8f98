// Opening the files bench_compile compiles (a 16 MiB description; 100,000 entries in each list,
// and all of them at once) into the real window, in its three parts: reading the file from the
// disk into a form, the window filling its controls from the form up to the next paint, and the
// whole open as the user waits for it. Beside them, the controls' own filling: a bare text box and
// bare list boxes given the same text and entries in one call each; and the measuring of every
// entry that the lists' sideways extent needs, as Add measures each entry it adds. The window's
// part should cost no more than those two together (goal: within 1.25x), so that opening freezes
// the window for no longer than the read plus the controls' own filling.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BenchmarkMain.h"
#include "EntryWidth.h"
#include "Generators.h"
#include "MapText.h"
#include "QtGenerators.h"
#include "ReadMapTextFile.h"
#include "SummaryReporter.h"
#include "frmMain.h"

namespace {

using quillory::MapInfo;
using quillory::testsupport::NumberedEntries;
using quillory::testsupport::ToStringList;
using quillory::testsupport::WithDescription;
using quillory::testsupport::WithEntries;

constexpr double kGoal = 1.25;
constexpr std::u16string_view kDate = u"06/15/1999";
constexpr std::u16string_view kHomePage = u"https://quillory.example.org/";
constexpr std::size_t kEntries = 100000;

struct Case {
  std::string name;
  MapInfo info;
  QString path;
  qint64 fileBytes = 0;
};

std::vector<Case> Cases(const QString& folder) {
  std::vector<Case> cases;
  cases.push_back({"Description/16MiB", WithDescription(std::size_t{16} << 20), {}, 0});
  cases.push_back({"Credits/100000", WithEntries(&MapInfo::Credits, u"Credit", kEntries), {}, 0});
  cases.push_back(
      {"KnownBugs/100000", WithEntries(&MapInfo::KnownBugs, u"Known bug", kEntries), {}, 0});
  cases.push_back(
      {"OtherMaps/100000", WithEntries(&MapInfo::OtherMaps, u"Other map", kEntries), {}, 0});
  MapInfo all = WithDescription(std::size_t{16} << 20);
  all.Credits = NumberedEntries(u"Credit", kEntries);
  all.KnownBugs = NumberedEntries(u"Known bug", kEntries);
  all.OtherMaps = NumberedEntries(u"Other map", kEntries);
  cases.push_back({"All", std::move(all), {}, 0});
  for (Case& c : cases) {
    const std::string bytes =
        quillory::CompileAnsiMapText(c.info, kDate, quillory::ProgramVersion, kHomePage).bytes;
    std::string file = c.name;
    for (char& ch : file)
      if (ch == '/') ch = '-';
    c.path = QDir(folder).filePath(QString::fromStdString(file) + QStringLiteral(".txt"));
    QFile out(c.path);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()))
      std::fprintf(stderr, "bench_open: cannot write %s\n", qPrintable(c.path));
    c.fileBytes = static_cast<qint64>(bytes.size());
  }
  return cases;
}

// A window on screen with an empty form, as opening finds it after the start.
std::unique_ptr<quillory::frmMain> ShownWindow() {
  auto window = std::make_unique<quillory::frmMain>();
  window->show();
  QCoreApplication::processEvents();
  return window;
}

void Read(benchmark::State& state, const Case& c) {
  for (auto _ : state) {
    quillory::FileReadResult result = quillory::ReadMapTextFile(c.path);
    if (!result.ok) {
      state.SkipWithError(result.message.toStdString().c_str());
      return;
    }
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(state.iterations() * c.fileBytes);
}

// The window's part: every control filled from the form, then the events up to the next paint.
void Fill(benchmark::State& state, const Case& c) {
  for (auto _ : state) {
    state.PauseTiming();
    auto window = ShownWindow();
    state.ResumeTiming();
    window->Fill(c.info);
    QCoreApplication::processEvents();
    state.PauseTiming();
    window.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * c.fileBytes);
}

// What the user waits for: the read, the filling and the next paint.
void Open(benchmark::State& state, const Case& c) {
  for (auto _ : state) {
    state.PauseTiming();
    auto window = ShownWindow();
    state.ResumeTiming();
    window->OpenMapTextFile(c.path);
    QCoreApplication::processEvents();
    state.PauseTiming();
    window.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * c.fileBytes);
}

// The yardstick: bare controls on screen, each given its text or its entries in one call.
void BareControls(benchmark::State& state, const Case& c) {
  const QString description = QString::fromStdU16String(c.info.Description);
  const std::vector<QStringList> lists = {
      ToStringList(c.info.Credits), ToStringList(c.info.KnownBugs), ToStringList(c.info.OtherMaps)};
  for (auto _ : state) {
    state.PauseTiming();
    auto page = std::make_unique<QWidget>();
    auto* text = new QPlainTextEdit(page.get());
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    std::vector<QListWidget*> boxes;
    for (std::size_t i = 0; i < lists.size(); ++i) {
      auto* box = new QListWidget(page.get());
      box->setUniformItemSizes(true);
      boxes.push_back(box);
    }
    page->show();
    QCoreApplication::processEvents();
    state.ResumeTiming();
    text->setPlainText(description);
    for (std::size_t i = 0; i < lists.size(); ++i) boxes[i]->addItems(lists[i]);
    QCoreApplication::processEvents();
    state.PauseTiming();
    page.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * c.fileBytes);
}

// The other yardstick: the width of every entry, in the window's font, as Add measures it.
void MeasureEntries(benchmark::State& state, const Case& c) {
  const quillory::frmMain window;
  const QFont font = window.font();
  const std::vector<QStringList> lists = {
      ToStringList(c.info.Credits), ToStringList(c.info.KnownBugs), ToStringList(c.info.OtherMaps)};
  for (auto _ : state) {
    int widest = 0;
    for (const QStringList& list : lists)
      for (const QString& entry : list)
        widest = std::max(widest, quillory::EntryWidth(entry, font));
    benchmark::DoNotOptimize(widest);
  }
}

class OpenSummary : public SummaryReporter {
 public:
  void PrintSummary(const std::vector<Case>& cases) const {
    std::printf("\n%-18s %11s %9s %9s %9s %9s %10s %16s\n", "case", "file bytes", "read ms",
                "fill ms", "open ms", "bare ms", "measure ms", "fill/(bare+meas)");
    std::vector<Goal> goals;
    for (const Case& c : cases) {
      const Run* read = Find("read/" + c.name);
      const Run* fill = Find("fill/" + c.name);
      const Run* open = Find("open/" + c.name);
      const Run* bare = Find("bare_controls/" + c.name);
      const Run* measure = Find("measure_entries/" + c.name);
      if (!read || !fill || !open || !bare || !measure) {
        std::printf("%-18s no figures\n", c.name.c_str());
        continue;
      }
      const double ratio = RealSeconds(*fill) / (RealSeconds(*bare) + RealSeconds(*measure));
      goals.push_back({"open's filling vs bare controls and measuring, " + c.name, ratio, kGoal});
      std::printf("%-18s %11lld %9.1f %9.1f %9.1f %9.1f %10.1f %15.2fx\n", c.name.c_str(),
                  static_cast<long long>(c.fileBytes), RealSeconds(*read) * 1e3,
                  RealSeconds(*fill) * 1e3, RealSeconds(*open) * 1e3, RealSeconds(*bare) * 1e3,
                  RealSeconds(*measure) * 1e3, ratio);
    }
    PrintGoalLines(goals);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The window is measured without a display, the same way on every machine.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  QTemporaryDir folder;
  const std::vector<Case> cases = Cases(folder.path());
  for (const Case& c : cases) {
    for (auto [part, run] : {std::pair{"read/", &Read},
                             {"fill/", &Fill},
                             {"open/", &Open},
                             {"bare_controls/", &BareControls},
                             {"measure_entries/", &MeasureEntries}})
      benchmark::RegisterBenchmark((part + c.name).c_str(),
                                   [&c, run = run](benchmark::State& state) { run(state, c); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
  }

  OpenSummary reporter;
  return RunBenchmarks(argc, argv, &reporter, [&] { reporter.PrintSummary(cases); });
}
