// Opening the files bench_compile compiles (a 16 MiB description; 100,000 entries in each list,
// and all of them at once) into the real window, in its three parts: reading the file from the
// disk into a form, the window filling its controls from the form up to the next paint, and the
// whole open as the user waits for it. Beside them, the controls' own filling: a bare text box and
// bare list boxes given the same text and entries in one call each; and the measuring of every
// entry that the lists' sideways extent needs, as Add measures each entry it adds. The window's
// part should cost no more than those two together (goal: within 1.25x), so that opening freezes
// the window for no longer than the read plus the controls' own filling.
//
// Then the big files a user may open by mistake (1 and 4 MiB of short lines, and one line of
// 16 MiB, all of which go into the notes): the whole open, read on a thread and the notes filled
// a piece at a time, against the read plus a bare text box's own setPlainText of the same text
// (goal: within 1.5x). That bare fill alone is Qt's floor, printed beside.
//
// Every goal is taken in the process's CPU time (the read runs on a thread of its own), the
// window and its baseline taking turns.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QListWidget>
#include <QMessageBox>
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
#include "PairedGoals.h"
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
namespace bench = quillory::bench;

constexpr double kGoal = 1.25;
constexpr double kBigGoal = 1.5;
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

// A big file of the kind a user opens by mistake, all of whose text goes into the notes.
struct BigFile {
  std::string name;
  QString path;
  qint64 fileBytes = 0;
  // The CPU seconds of each bare setPlainText the baseline ran.
  std::shared_ptr<std::vector<double>> bareFills = std::make_shared<std::vector<double>>();
};

std::vector<BigFile> BigFiles(const QString& folder) {
  std::vector<BigFile> files;
  const auto add = [&](const char* name, const QByteArray& bytes) {
    BigFile b;
    b.name = name;
    std::string file = name;
    std::replace(file.begin(), file.end(), '/', '-');
    b.path = QDir(folder).filePath(QString::fromStdString(file) + QStringLiteral(".txt"));
    QFile out(b.path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
      std::fprintf(stderr, "bench_open: cannot write %s\n", qPrintable(b.path));
    b.fileBytes = bytes.size();
    files.push_back(std::move(b));
  };
  for (const int mib : {1, 4}) {
    // A readme of short lines that fit no field, as a log pasted by mistake.
    const qsizetype size = qsizetype{mib} << 20;
    QByteArray text;
    text.reserve(size + 32);
    for (int i = 0; text.size() < size; ++i) text += "line " + QByteArray::number(i) + "\r\n";
    add(mib == 1 ? "ShortLines/1MiB" : "ShortLines/4MiB", text);
  }
  add("OneLine/1MiB", QByteArray(qsizetype{1} << 20, 'x'));
  return files;
}

// Answers every message box the open shows (the lines moved into the notes are told) as soon as
// it shows, as a user would press Enter.
class AnswerMessages : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* box = qobject_cast<QMessageBox*>(watched))
        QMetaObject::invokeMethod(box, &QMessageBox::accept, Qt::QueuedConnection);
    return false;
  }
};

// The sides of the goals. Each run gets a new window, shown, made and put away outside the
// measurement.
bench::Side FillSide(const Case& c) {
  auto window = std::make_shared<std::unique_ptr<quillory::frmMain>>();
  return bench::Prepared(
      bench::CpuClock::kProcess, [window] { *window = ShownWindow(); },
      [window, &c] {
        (*window)->Fill(c.info);
        QCoreApplication::processEvents();
      },
      [window] { window->reset(); });
}

// The bare controls given the text and the entries, then every entry measured.
bench::Side BareAndMeasureSide(const Case& c) {
  auto description = std::make_shared<QString>(QString::fromStdU16String(c.info.Description));
  auto lists = std::make_shared<std::vector<QStringList>>(
      std::vector<QStringList>{ToStringList(c.info.Credits), ToStringList(c.info.KnownBugs),
                               ToStringList(c.info.OtherMaps)});
  auto font = std::make_shared<QFont>(quillory::frmMain().font());
  return [description, lists, font](std::int64_t times) {
    bench::CpuStopwatch watch(bench::CpuClock::kProcess);
    for (std::int64_t i = 0; i < times; ++i) {
      auto page = std::make_unique<QWidget>();
      auto* text = new QPlainTextEdit(page.get());
      text->setLineWrapMode(QPlainTextEdit::NoWrap);
      std::vector<QListWidget*> boxes;
      for (std::size_t k = 0; k < lists->size(); ++k) {
        auto* box = new QListWidget(page.get());
        box->setUniformItemSizes(true);
        boxes.push_back(box);
      }
      page->show();
      QCoreApplication::processEvents();
      watch.Start();
      text->setPlainText(*description);
      for (std::size_t k = 0; k < lists->size(); ++k) boxes[k]->addItems((*lists)[k]);
      QCoreApplication::processEvents();
      int widest = 0;
      for (const QStringList& list : *lists)
        for (const QString& entry : list)
          widest = std::max(widest, quillory::EntryWidth(entry, *font));
      benchmark::DoNotOptimize(widest);
      watch.Stop();
      page.reset();
    }
    return watch.Seconds();
  };
}

bench::Side WholeOpenSide(const BigFile& b) {
  auto window = std::make_shared<std::unique_ptr<quillory::frmMain>>();
  return bench::Prepared(
      bench::CpuClock::kProcess, [window] { *window = ShownWindow(); },
      [window, &b] {
        (*window)->OpenMapTextFile(b.path);
        QCoreApplication::processEvents();
      },
      [window] { window->reset(); });
}

// The read, then a bare text box on screen given the notes in one setPlainText, up to the next
// paint; the bare fill's own CPU time is kept apart too, as the floor.
bench::Side ReadAndBareFillSide(const BigFile& b) {
  return [&b](std::int64_t times) {
    bench::CpuStopwatch watch(bench::CpuClock::kProcess);
    for (std::int64_t i = 0; i < times; ++i) {
      auto text = std::make_unique<QPlainTextEdit>();
      text->setLineWrapMode(QPlainTextEdit::NoWrap);
      text->show();
      QCoreApplication::processEvents();
      watch.Start();
      const quillory::FileReadResult read = quillory::ReadMapTextFile(b.path);
      const QString notes = QString::fromStdU16String(read.info.Notes);
      bench::CpuStopwatch fill(bench::CpuClock::kProcess);
      fill.Start();
      text->setPlainText(notes);
      QCoreApplication::processEvents();
      fill.Stop();
      watch.Stop();
      b.bareFills->push_back(fill.Seconds());
      text.reset();
    }
    return watch.Seconds();
  };
}

class OpenSummary : public SummaryReporter {
 public:
  void PrintSummary(const std::vector<Case>& cases, const std::vector<BigFile>& big,
                    const bench::PairedGoals& goals) const {
    std::printf("\n%-18s %11s %9s %9s %9s %9s %10s %16s\n", "case", "file bytes", "read ms",
                "fill ms", "open ms", "bare ms", "measure ms", "fill/(bare+meas)");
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
      std::printf("%-18s %11lld %9.1f %9.1f %9.1f %9.1f %10.1f %15.2fx\n", c.name.c_str(),
                  static_cast<long long>(c.fileBytes), RealSeconds(*read) * 1e3,
                  RealSeconds(*fill) * 1e3, RealSeconds(*open) * 1e3, RealSeconds(*bare) * 1e3,
                  RealSeconds(*measure) * 1e3, ratio);
    }
    std::printf("\n%-18s %11s %14s %18s %14s %10s\n", "big file", "file bytes", "open ms",
                "read + bare ms", "Qt floor ms", "ratio");
    for (const BigFile& b : big)
      if (const bench::PairedRatio* r = goals.Find(BigGoalName(b)))
        std::printf("%-18s %11lld %14.0f %18.0f %14.0f %9.2fx\n", b.name.c_str(),
                    static_cast<long long>(b.fileBytes), r->candidateSeconds * 1e3,
                    r->baselineSeconds * 1e3, bench::Median(*b.bareFills) * 1e3, r->ratio);
    goals.Print();
    // Beside each goal on a big file, the floor under it: the bare setPlainText alone.
    for (const BigFile& b : big)
      if (goals.Find(BigGoalName(b)))
        std::printf("Qt floor, bare setPlainText, %s: %.0f ms CPU\n", b.name.c_str(),
                    bench::Median(*b.bareFills) * 1e3);
  }

  static std::string FillGoalName(const Case& c) {
    return "open's filling vs bare controls and measuring, " + c.name;
  }
  static std::string BigGoalName(const BigFile& b) {
    return "whole open vs read and bare setPlainText, " + b.name;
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

  // The goals: each window's part and its baseline taking turns, five rounds of each.
  bench::PairedGoals goals;
  for (const Case& c : cases)
    goals.Add(OpenSummary::FillGoalName(c), FillSide(c), BareAndMeasureSide(c), kGoal, {5, 0});
  // The big files open as the user opens them: no question first (its answer is the user's), and
  // the message that lines went into the notes answered as it shows.
  quillory::frmMain::AskBeforeOpeningOver() = qint64{1} << 40;
  AnswerMessages answer;
  app.installEventFilter(&answer);
  const std::vector<BigFile> big = BigFiles(folder.path());
  for (const BigFile& b : big)
    goals.Add(OpenSummary::BigGoalName(b), WholeOpenSide(b), ReadAndBareFillSide(b), kBigGoal,
              {3, 0});

  OpenSummary reporter;
  return RunBenchmarks(argc, argv, &reporter, [&] { reporter.PrintSummary(cases, big, goals); });
}
