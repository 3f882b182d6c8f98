#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

// The goal lines every benchmark ends its output with, one per goal, so that a script can check
// them all: "goal NAME: R.RRx (limit L.LLx)", met when the ratio is at most the limit.
struct Goal {
  std::string name;
  double ratio = 0;
  double limit = 0;
};

inline void PrintGoalLines(const std::vector<Goal>& goals) {
  if (!goals.empty()) std::printf("\n");
  for (const Goal& goal : goals)
    std::printf("goal %s: %.2fx (limit %.2fx)\n", goal.name.c_str(), goal.ratio, goal.limit);
  std::fflush(stdout);
}

// Passes every run on to the console and keeps, per benchmark, the run a summary table quotes: the
// median when repetitions were asked for, the single run otherwise.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string& name = run.run_name.function_name;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!median && (run.run_type != Run::RT_Iteration || fromMedian_[name])) continue;
      fromMedian_[name] = median;
      quoted_.insert_or_assign(name, run);
    }
  }

 protected:
  // The quoted run of each benchmark, by name.
  const std::map<std::string, Run>& Quoted() const { return quoted_; }
  const Run* Find(const std::string& name) const {
    const auto found = quoted_.find(name);
    return found == quoted_.end() ? nullptr : &found->second;
  }

  static double RealSeconds(const Run& run) {
    return run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
  }
  static double CpuSeconds(const Run& run) {
    return run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
  }
  // The CPU time of the quoted run of `name`; 0 when it did not run.
  double CpuSecondsOf(const std::string& name) const {
    const Run* run = Find(name);
    return run ? CpuSeconds(*run) : 0;
  }
  static double CounterValue(const Run& run, const char* counter) {
    const auto found = run.counters.find(counter);
    return found == run.counters.end() ? 0.0 : found->second.value;
  }

 private:
  std::map<std::string, Run> quoted_;
  std::map<std::string, bool> fromMedian_;
};
