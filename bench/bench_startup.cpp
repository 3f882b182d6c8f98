// Start-up: the wall time and the peak memory of a process that starts, shows its window and quits
// at the first paint, for Quillory and for a bare Qt Widgets program showing one empty window of
// the same size, both on the offscreen platform. Quillory should stay within 1.3 times the bare
// program on both. The processes' CPU time is shown beside them: on a busy machine it varies less
// than the wall time does.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "SummaryReporter.h"

extern char** environ;

namespace {

constexpr double kGoal = 1.3;
const char* const kRssCounter = "peak_rss_MiB";
const char* const kCpuCounter = "cpu_ms";

struct Program {
  const char* name;
  const char* path;
};

const Program kPrograms[] = {
    {"startup/bare", QUILLORY_STARTUP_BARE},
    {"startup/quillory", QUILLORY_STARTUP_QUILLORY},
};

struct RunResult {
  double seconds = 0;
  double cpuSeconds = 0;
  long peakRssKiB = 0;
  std::string error;
};

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Starts the program with its output silenced and waits for it; wait4 gives the CPU time and the
// peak memory of exactly that child.
RunResult RunOnce(const char* path) {
  RunResult result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char* const argv[] = {const_cast<char*>(path), nullptr};

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, path, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    result.error = std::string("cannot start ") + path + ": " + std::strerror(spawned);
    return result;
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  result.peakRssKiB = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    result.error = std::string(path) + " did not exit cleanly";
  return result;
}

void StartUp(benchmark::State& state, const Program& program) {
  double cpuSeconds = 0;
  long rssKiB = 0;
  for (auto _ : state) {
    const RunResult run = RunOnce(program.path);
    if (!run.error.empty()) {
      state.SkipWithError(run.error.c_str());
      return;
    }
    state.SetIterationTime(run.seconds);
    cpuSeconds += run.cpuSeconds;
    rssKiB += run.peakRssKiB;
  }
  state.counters[kCpuCounter] =
      benchmark::Counter(cpuSeconds * 1e3, benchmark::Counter::kAvgIterations);
  state.counters[kRssCounter] =
      benchmark::Counter(static_cast<double>(rssKiB) / 1024, benchmark::Counter::kAvgIterations);
}

class StartUpSummary : public SummaryReporter {
 public:
  void PrintSummary() const {
    const Run* bare = Find(kPrograms[0].name);
    const Run* quillory = Find(kPrograms[1].name);
    if (!bare || !quillory) {
      std::printf("\nstart-up: no figures to compare\n");
      return;
    }
    const Figures q = FiguresOf(*quillory);
    const Figures b = FiguresOf(*bare);
    const double time = q.seconds / b.seconds;
    const double rss = q.rssMiB / b.rssMiB;
    std::printf("\n%-18s %10s %10s %14s\n", "start to paint", "wall ms", "CPU ms", "peak RSS MiB");
    for (const auto& [name, run] : Quoted()) {
      const Figures f = FiguresOf(run);
      std::printf("%-18s %10.1f %10.1f %14.1f\n", name.c_str(), f.seconds * 1e3, f.cpuMs, f.rssMiB);
    }
    std::printf("%-18s %9.2fx %9.2fx %13.2fx   goal: wall time and memory within %.1fx: %s\n",
                "quillory / bare", time, q.cpuMs / b.cpuMs, rss, kGoal,
                time <= kGoal && rss <= kGoal ? "met" : "MISSED");
  }

 private:
  struct Figures {
    double seconds = 0;
    double cpuMs = 0;
    double rssMiB = 0;
  };
  static Figures FiguresOf(const Run& run) {
    return {RealSeconds(run), CounterValue(run, kCpuCounter), CounterValue(run, kRssCounter)};
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The window is measured without a display, the same way on every machine.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  for (const Program& program : kPrograms)
    benchmark::RegisterBenchmark(program.name,
                                 [&program](benchmark::State& state) { StartUp(state, program); })
        ->UseManualTime()
        ->MinTime(0.5)
        ->Repetitions(8)
        ->ReportAggregatesOnly()
        ->Unit(benchmark::kMillisecond);
  // The two programs' repetitions take turns, so that the load of a shared machine falls on both
  // alike. A flag given on the command line still wins, as it comes later.
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  StartUpSummary reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  return 0;
}
