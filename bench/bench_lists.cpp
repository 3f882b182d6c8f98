// Adding entries to a list the way the Add button does, minus the dialog, and removing half of them
// selected the way the Remove button does, at several list sizes: the cost per entry must stay
// flat.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QStringList>
#include <memory>

#include "BenchmarkMain.h"
#include "ListBox.h"
#include "QtGenerators.h"
#include "frmMain.h"

using quillory::frmMain;
using quillory::ListBox;

namespace {

QStringList MakeEntries(int count) {
  // Widths vary, so the widest-entry bookkeeping runs on every add, not only the first.
  return quillory::testsupport::ToStringList(
      quillory::testsupport::EntriesOfVaryingWidth(static_cast<std::size_t>(count)));
}

struct ShownWindow {
  std::unique_ptr<frmMain> window = std::make_unique<frmMain>();
  ListBox* list = window->findChild<ListBox*>(QStringLiteral("List1"));

  ShownWindow() {
    window->show();
    QCoreApplication::processEvents();
  }
};

void AddEntries(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const QStringList entries = MakeEntries(count);
  for (auto _ : state) {
    state.PauseTiming();
    ShownWindow shown;
    state.ResumeTiming();
    for (const QString& entry : entries) shown.window->AppendEntry(shown.list, entry);
    QCoreApplication::processEvents();  // the list lays out its entries before the next paint
    state.PauseTiming();
    if (shown.list->count() != count) state.SkipWithError("entries went missing");
    shown.window.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(count);
  state.counters["per_entry"] = benchmark::Counter(
      count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void RemoveHalfSelected(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const QStringList entries = MakeEntries(count);
  for (auto _ : state) {
    state.PauseTiming();
    ShownWindow shown;
    for (const QString& entry : entries) shown.window->AppendEntry(shown.list, entry);
    // Every other entry: the most scattered selection, one range per selected entry.
    QItemSelection selection;
    for (int row = 0; row < count; row += 2) {
      const QModelIndex index = shown.list->model()->index(row, 0);
      selection.select(index, index);
    }
    shown.list->selectionModel()->select(selection, QItemSelectionModel::Select);
    QCoreApplication::processEvents();
    state.ResumeTiming();
    shown.window->RemoveSelectedEntries(shown.list);
    QCoreApplication::processEvents();
    state.PauseTiming();
    if (shown.list->count() != count / 2) state.SkipWithError("wrong entries removed");
    shown.window.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(count);
  state.counters["per_entry"] = benchmark::Counter(
      count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void AddOneToLongList(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  ShownWindow shown;
  for (const QString& entry : MakeEntries(count)) shown.window->AppendEntry(shown.list, entry);
  QCoreApplication::processEvents();
  for (auto _ : state) {
    shown.window->AppendEntry(shown.list, QStringLiteral("One more entry"));
    QCoreApplication::processEvents();
  }
}

BENCHMARK(AddEntries)
    ->Arg(8192)
    ->Arg(32767)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(RemoveHalfSelected)
    ->Arg(8192)
    ->Arg(32767)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(AddOneToLongList)->Arg(8192)->Arg(32767)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return RunBenchmarks(argc, argv);
}
