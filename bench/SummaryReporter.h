#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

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
  static double CounterValue(const Run& run, const char* counter) {
    const auto found = run.counters.find(counter);
    return found == run.counters.end() ? 0.0 : found->second.value;
  }

 private:
  std::map<std::string, Run> quoted_;
  std::map<std::string, bool> fromMedian_;
};
