// The live preview on the real window: from a key press in the description to the preview's
// repaint, with a description of 2 KiB, 1 MiB and 16 MiB, and the memory the open preview adds
// beside the form. A key goes to the description box as the window system delivers it; the time
// runs until the preview's text has painted. The goals: within one frame (16 ms) at 2 KiB, within
// 50 ms at 16 MiB, and no more memory than twice the compiled file.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchmarkMain.h"
#include "CommandKeys.h"
#include "Generators.h"
#include "MapTextPreview.h"
#include "PreviewText.h"
#include "SummaryReporter.h"
#include "frmMain.h"

namespace {

struct Size {
  const char* name;
  std::size_t characters;
  int iterations;
  // The goal for the time from the key to the repaint, in milliseconds; 0 for none.
  double goalMs;
  bool memoryGoal;
};
const Size kSizes[] = {
    {"Description/2KiB", std::size_t{2} << 10, 200, 16, false},
    {"Description/1MiB", std::size_t{1} << 20, 40, 0, false},
    {"Description/16MiB", std::size_t{16} << 20, 20, 50, true},
};
constexpr double kMemoryLimit = 2.0;

// Bytes the program has from malloc now, small and large blocks alike.
double BytesInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

// Counts the paints of the preview's text.
class PaintWatch : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

class Bench {
 public:
  Bench() {
    window_.show();
    while (!window_.windowHandle()->isExposed()) QApplication::processEvents();
    QApplication::processEvents();
    description_ = window_.findChild<QPlainTextEdit*>(QStringLiteral("txtDesc"));
  }

  // Fills the description with `characters` of prose, the cursor at its end, with the preview
  // closed; then opens the preview and gives what it added, and the compiled file's size.
  std::pair<double, double> Prepare(std::size_t characters) {
    if (preview_) preview_->close();
    description_->setPlainText(
        QString::fromStdU16String(quillory::testsupport::Prose(characters, u"\n")));
    description_->moveCursor(QTextCursor::End);
    description_->setFocus();
    QApplication::processEvents();
    malloc_trim(0);
    const double before = BytesInUse();
    for (QAction* action : window_.actions())
      if (action->shortcut() == quillory::CommandKeys::PreviewKey()) action->trigger();
    if (!preview_) {
      preview_ = window_.findChild<quillory::MapTextPreview*>();
      preview_->Text()->viewport()->installEventFilter(&watch_);
    }
    WaitForPaint();
    const double added = BytesInUse() - before;
    return {added, static_cast<double>(preview_->Text()->Bytes().size())};
  }

  // One key, as typed: a letter, or a Backspace to take the last one back.
  double KeyToRepaint(bool letter) {
    const auto start = std::chrono::steady_clock::now();
    const int key = letter ? Qt::Key_X : Qt::Key_Backspace;
    const QString text = letter ? QStringLiteral("x") : QString();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(description_, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(description_, &release);
    WaitForPaint();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

 private:
  void WaitForPaint() {
    const int paints = watch_.paints;
    while (watch_.paints == paints) QApplication::processEvents(QEventLoop::AllEvents);
  }

  quillory::frmMain window_;
  QPlainTextEdit* description_ = nullptr;
  quillory::MapTextPreview* preview_ = nullptr;
  PaintWatch watch_;
};

void KeyToRepaint(benchmark::State& state, Bench& bench, const Size& size) {
  const auto [added, fileBytes] = bench.Prepare(size.characters);
  double slowest = 0;
  bool letter = true;
  for (auto _ : state) {
    const double seconds = bench.KeyToRepaint(letter);
    letter = !letter;
    slowest = std::max(slowest, seconds);
    state.SetIterationTime(seconds);
  }
  state.counters["slowest ms"] = slowest * 1e3;
  state.counters["file bytes"] = fileBytes;
  state.counters["added bytes"] = added;
  state.counters["added vs file"] = added / fileBytes;
}

class PreviewSummary : public SummaryReporter {
 public:
  void PrintSummary() const {
    std::vector<Goal> goals;
    std::printf("\n%-20s %14s %14s %12s %14s %14s\n", "form", "key to paint ms", "slowest ms",
                "file MiB", "added MiB", "added vs file");
    for (const Size& size : kSizes) {
      const Run* run = Find(std::string("key_to_repaint/") + size.name);
      if (!run) continue;
      const double ms = RealSeconds(*run) * 1e3;
      const double ratio = CounterValue(*run, "added vs file");
      std::printf("%-20s %14.2f %14.2f %12.2f %14.2f %13.2fx\n", size.name, ms,
                  CounterValue(*run, "slowest ms"), CounterValue(*run, "file bytes") / (1 << 20),
                  CounterValue(*run, "added bytes") / (1 << 20), ratio);
      // A time goal as the other goals' ratio: the time against its budget, met at 1x.
      if (size.goalMs > 0)
        goals.push_back({std::string("key to preview repaint vs ") +
                             std::to_string(static_cast<int>(size.goalMs)) + " ms, " + size.name,
                         ms / size.goalMs, 1.0});
      if (size.memoryGoal)
        goals.push_back(
            {std::string("preview memory vs compiled file, ") + size.name, ratio, kMemoryLimit});
    }
    PrintGoalLines(goals);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The window is measured without a display, the same way on every machine.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The preview keeps its place in a folder of its own here, not in the user's settings.
  QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  Bench bench;
  for (const Size& size : kSizes)
    benchmark::RegisterBenchmark(
        (std::string("key_to_repaint/") + size.name).c_str(),
        [&bench, &size](benchmark::State& state) { KeyToRepaint(state, bench, size); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(size.iterations)
        ->UseManualTime();
  PreviewSummary reporter;
  return RunBenchmarks(argc, argv, &reporter, [&] { reporter.PrintSummary(); });
}
