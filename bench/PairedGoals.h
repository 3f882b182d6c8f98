#pragma once

// Goals that a shared machine's load moves little. A goal compares a candidate with its baseline:
// the two take turns over many short rounds (A B, then B A), each turn timed in CPU time (of the
// thread, or of the whole process when the work runs threads of its own), and the goal's ratio is
// the candidate's quickest turn over the baseline's. CPU time leaves out the time the work spends
// waiting for a processor that others hold, which is what moves a wall-clock figure most on a
// loaded machine. What is left of the load (a program on the other hardware thread of the same
// core, caches and memory shared with other programs) only ever slows a turn, so each side's
// quickest turn is the one nearest its own cost, and many short turns give each side more chances
// of one the load left alone. The median of the rounds' ratios is printed beside it.

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "SummaryReporter.h"

namespace quillory::bench {

enum class CpuClock {
  kThread,   // the calling thread's: work that runs on it alone
  kProcess,  // every thread's of the process: work that starts threads or hands work to them
};

inline double CpuSeconds(CpuClock clock) {
  timespec now{};
  clock_gettime(clock == CpuClock::kThread ? CLOCK_THREAD_CPUTIME_ID : CLOCK_PROCESS_CPUTIME_ID,
                &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The CPU time of the measured part of a run, for a side that prepares each run, or clears up
// after it, outside the measurement.
class CpuStopwatch {
 public:
  explicit CpuStopwatch(CpuClock clock) : clock_(clock) {}
  void Start() { started_ = CpuSeconds(clock_); }
  void Stop() { seconds_ += CpuSeconds(clock_) - started_; }
  double Seconds() const { return seconds_; }

 private:
  CpuClock clock_;
  double started_ = 0;
  double seconds_ = 0;
};

// One side of a goal: does its work `times` times over and gives the CPU seconds the measured part
// took.
using Side = std::function<double(std::int64_t times)>;

// A side that is `work` alone, each turn timed as a whole.
inline Side Repeat(CpuClock clock, std::function<void()> work) {
  return [clock, work = std::move(work)](std::int64_t times) {
    CpuStopwatch watch(clock);
    watch.Start();
    for (std::int64_t i = 0; i < times; ++i) work();
    watch.Stop();
    return watch.Seconds();
  };
}

// A side whose every run is `prepare` (not measured), then `work`, then `clear` (not measured).
inline Side Prepared(
    CpuClock clock, std::function<void()> prepare, std::function<void()> work,
    std::function<void()> clear = [] {}) {
  return [=](std::int64_t times) {
    CpuStopwatch watch(clock);
    for (std::int64_t i = 0; i < times; ++i) {
      prepare();
      watch.Start();
      work();
      watch.Stop();
      clear();
    }
    return watch.Seconds();
  };
}

struct TurnPlan {
  int rounds = 41;
  // Each side repeats its work until one turn takes at least this much CPU time, so that even
  // work of a microsecond is timed over a span the clock measures well.
  double turnSeconds = 0.005;
  // Seconds, asked for once the rounds have run, added to one run of each side before the ratios
  // are taken: a wait that both sides share and that CPU time leaves out (a disk's, say), taken
  // once for both, so that its changes from one moment to the next do not reach the ratio.
  std::function<double()> sharedWait = {};
  // The rounds are run in this many parts, each a repetition of the goal's benchmark. Where the
  // benchmarks' repetitions run in a random order, the parts of every goal are spread over the
  // whole program's run: a neighbour that loads the machine's shared caches for a second then
  // slows a few rounds of many goals, rather than every round of one.
  int parts = 1;
};

struct PairedRatio {
  double ratio = 0;              // the candidate's quickest turn over the baseline's
  double medianOfRounds = 0;     // the median of the rounds' own ratios, for comparison
  double low = 0;                // the least of the rounds' ratios
  double high = 0;               // the most
  double candidateSeconds = 0;   // the CPU time of one run of the candidate, in its quickest turn
  double baselineSeconds = 0;    // of the baseline
  double sharedWaitSeconds = 0;  // added to both
  int rounds = 0;
};

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// How many runs make one turn of `side`; the runs it takes to find out also warm it up.
inline std::int64_t RunsPerTurn(const Side& side, double turnSeconds) {
  std::int64_t times = 1;
  for (;;) {
    const double seconds = side(times);
    if (seconds >= turnSeconds) return times;
    const double grow = seconds > 0 ? 1.2 * turnSeconds / seconds : 10;
    times = std::max(times + 1, static_cast<std::int64_t>(static_cast<double>(times) *
                                                          std::clamp(grow, 2.0, 10.0)));
  }
}

// The turns taken so far for one goal: each side's CPU seconds a run, turn by turn.
struct Turns {
  std::int64_t candidateRuns = 0;  // runs a turn, found on the first part
  std::int64_t baselineRuns = 0;
  std::vector<double> candidate;
  std::vector<double> baseline;
};

// Takes `rounds` more rounds of turns, the candidate first in every other round, counting on from
// the rounds already taken.
inline void TakeTurns(const Side& candidate, const Side& baseline, const TurnPlan& plan, int rounds,
                      Turns& turns) {
  if (turns.candidateRuns == 0) {
    turns.candidateRuns = RunsPerTurn(candidate, plan.turnSeconds);
    turns.baselineRuns = RunsPerTurn(baseline, plan.turnSeconds);
  }
  for (int i = 0; i < rounds; ++i) {
    double a = 0, b = 0;
    if (turns.candidate.size() % 2 == 0) {
      a = candidate(turns.candidateRuns);
      b = baseline(turns.baselineRuns);
    } else {
      b = baseline(turns.baselineRuns);
      a = candidate(turns.candidateRuns);
    }
    turns.candidate.push_back(a / static_cast<double>(turns.candidateRuns));
    turns.baseline.push_back(b / static_cast<double>(turns.baselineRuns));
  }
}

// The goal's figures from the turns taken.
inline PairedRatio RatioOf(const Turns& turns, double sharedWaitSeconds) {
  PairedRatio result;
  result.sharedWaitSeconds = sharedWaitSeconds;
  std::vector<double> ratios;
  for (std::size_t i = 0; i < turns.candidate.size(); ++i) {
    const double a = turns.candidate[i] + result.sharedWaitSeconds;
    const double b = turns.baseline[i] + result.sharedWaitSeconds;
    if (b > 0) ratios.push_back(a / b);
  }
  result.rounds = static_cast<int>(ratios.size());
  result.medianOfRounds = Median(ratios);
  if (!ratios.empty()) {
    result.low = *std::min_element(ratios.begin(), ratios.end());
    result.high = *std::max_element(ratios.begin(), ratios.end());
    result.candidateSeconds = *std::min_element(turns.candidate.begin(), turns.candidate.end());
    result.baselineSeconds = *std::min_element(turns.baseline.begin(), turns.baseline.end());
    const double quickestBaseline = result.baselineSeconds + result.sharedWaitSeconds;
    if (quickestBaseline > 0)
      result.ratio = (result.candidateSeconds + result.sharedWaitSeconds) / quickestBaseline;
  }
  return result;
}

// The goals of one benchmark program, each registered as a benchmark of its own, "goal/NAME", so
// that --benchmark_filter chooses among them as among the others. Its one iteration runs the
// rounds; its time is the candidate's median CPU time per run, and its counters the ratio and its
// spread.
class PairedGoals {
 public:
  void Add(const std::string& name, Side candidate, Side baseline, double limit,
           TurnPlan plan = {}) {
    order_.push_back(name);
    limits_[name] = limit;
    const int parts = std::clamp(plan.parts, 1, plan.rounds);
    auto* benchmark = benchmark::RegisterBenchmark(
        ("goal/" + name).c_str(), [this, name, parts, candidate = std::move(candidate),
                                   baseline = std::move(baseline), plan](benchmark::State& state) {
          Turns& turns = turns_[name];
          // This part's share of the rounds; the parts before it took theirs.
          const int done = static_cast<int>(turns.candidate.size());
          const int part = static_cast<int>(static_cast<std::int64_t>(done) * parts / plan.rounds);
          const int rounds =
              static_cast<int>(static_cast<std::int64_t>(part + 1) * plan.rounds / parts) - done;
          PairedRatio measured;
          for (auto _ : state) {
            TakeTurns(candidate, baseline, plan, std::max(rounds, 0), turns);
            const bool last = static_cast<int>(turns.candidate.size()) >= plan.rounds;
            measured = RatioOf(turns, last && plan.sharedWait ? plan.sharedWait() : 0);
            state.SetIterationTime(measured.candidateSeconds);
          }
          state.counters["ratio"] = measured.ratio;
          state.counters["median"] = measured.medianOfRounds;
          state.counters["low"] = measured.low;
          state.counters["high"] = measured.high;
          state.counters["baseline ms"] = measured.baselineSeconds * 1e3;
          results_[name] = measured;
        });
    benchmark->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
    if (parts > 1) benchmark->Repetitions(parts)->ReportAggregatesOnly(true);
  }

  static std::string Duration(double seconds) {
    char text[32];
    if (seconds >= 1e-3)
      std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
    else
      std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
    return text;
  }

  // The measured pair of `name`; null when it did not run.
  const PairedRatio* Find(const std::string& name) const {
    const auto found = results_.find(name);
    return found == results_.end() ? nullptr : &found->second;
  }

  // The goal lines of every goal that ran, in the order they were added, then the spread of each.
  void Print() const {
    std::vector<Goal> goals;
    for (const std::string& name : order_)
      if (const PairedRatio* r = Find(name)) goals.push_back({name, r->ratio, limits_.at(name)});
    PrintGoalLines(goals);
    if (goals.empty()) return;
    std::printf(
        "\nspread of each goal's rounds (CPU time, candidate and baseline taking turns; the goal "
        "takes each side's quickest turn):\n");
    for (const std::string& name : order_)
      if (const PairedRatio* r = Find(name))
        std::printf(
            "  %s: %.2fx to %.2fx over %d rounds, median %.2fx (quickest %s against %s a run%s)\n",
            name.c_str(), r->low, r->high, r->rounds, r->medianOfRounds,
            Duration(r->candidateSeconds).c_str(), Duration(r->baselineSeconds).c_str(),
            r->sharedWaitSeconds > 0
                ? (", each with " + Duration(r->sharedWaitSeconds) + " of shared wait").c_str()
                : "");
    std::fflush(stdout);
  }

 private:
  std::vector<std::string> order_;
  std::map<std::string, double> limits_;
  std::map<std::string, PairedRatio> results_;
  std::map<std::string, Turns> turns_;
};

}  // namespace quillory::bench
