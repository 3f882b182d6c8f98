// Start-up: how long a process takes from its start to the first paint of its window, and its peak
// memory up to then, for Quillory against two yardsticks: an empty window of the same size (the
// least a window costs) and the floor of a form (the same window showing one line of text in the
// form's font). Each program ends itself at its first paint the same way (see
// startup/QuitAtFirstPaint.cpp) and reports when that paint happened.
//
// The programs are measured in pairs taking turns, A B A B, and each ratio is taken pair by pair,
// so that the load of a shared machine falls on both sides of a ratio alike; the summary gives the
// median and the range of those ratios. Always on the offscreen platform; also under a real X
// server (Xvfb, on the xcb platform) when one can be started, which this program does itself.
// Each program also reports when it had connected to the display and when its first paint began,
// so the summary shows where each one's time goes: connecting, building the window, painting it.
//
// Goals: Quillory within 1.3 times the one-line window in time and in memory on the offscreen
// platform, and within 1.1 times in time under the X server.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BenchmarkMain.h"
#include "SummaryReporter.h"

extern char** environ;

namespace {

constexpr double kOffscreenLimit = 1.3;
constexpr double kXServerLimit = 1.1;
constexpr int kPairs = 60;
// The descriptor a measured program reports the time of its first paint on.
constexpr int kPaintFd = 3;

struct Program {
  const char* name;
  const char* path;
};

const Program kQuillory{"quillory", QUILLORY_STARTUP_QUILLORY};
const Program kOneLine{"one-line window", QUILLORY_STARTUP_ONELINE};
const Program kEmpty{"empty window", QUILLORY_STARTUP_BARE};

struct Platform {
  std::string name;     // as the goal lines and the summary name it
  std::string qpa;      // QT_QPA_PLATFORM
  std::string display;  // DISPLAY, for the X server
};

struct RunResult {
  double connectedSeconds = 0;  // the application made, the display connected
  double paintBeganSeconds = 0;
  double paintSeconds = 0;
  double cpuSeconds = 0;
  double peakMiB = 0;
  std::string error;
};

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

std::int64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// This process's environment with the platform's variables in place of any it had.
std::vector<std::string> ChildEnvironment(const Platform& platform) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.starts_with("QT_QPA_PLATFORM=") || entry.starts_with("DISPLAY=") ||
        entry.starts_with("QUILLORY_PAINT_FD="))
      continue;
    env.push_back(entry);
  }
  env.push_back("QT_QPA_PLATFORM=" + platform.qpa);
  if (!platform.display.empty()) env.push_back("DISPLAY=" + platform.display);
  env.push_back("QUILLORY_PAINT_FD=" + std::to_string(kPaintFd));
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Starts the program with its output silenced and waits for it. The times to its connection, to
// the start and to the end of its first paint are what the program reports on its paint pipe;
// wait4 gives the CPU time and the peak memory of exactly that child.
RunResult RunOnce(const Program& program, const Platform& platform) {
  RunResult result;
  int paintPipe[2];
  if (pipe2(paintPipe, O_CLOEXEC) != 0) {
    result.error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, paintPipe[1], kPaintFd);
  std::vector<std::string> env = ChildEnvironment(platform);
  std::vector<char*> envp = Pointers(env);
  std::string path = program.path;
  char* const argv[] = {path.data(), nullptr};

  const std::int64_t start = MonotonicNanoseconds();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(paintPipe[1]);
  if (spawned != 0) {
    close(paintPipe[0]);
    result.error = "cannot start " + path + ": " + std::strerror(spawned);
    return result;
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  std::int64_t times[3] = {};
  const ssize_t got = read(paintPipe[0], times, sizeof times);
  close(paintPipe[0]);
  result.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  result.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got != sizeof times) {
    result.error = path + " did not report its first paint on " + platform.name;
    return result;
  }
  const auto since = [start](std::int64_t t) { return static_cast<double>(t - start) / 1e9; };
  result.connectedSeconds = since(times[0]);
  result.paintBeganSeconds = since(times[1]);
  result.paintSeconds = since(times[2]);
  return result;
}

// A real X server of our own for the measuring, on a display number it picks itself. It does not
// reset when its last client leaves, as a desktop's server never does: resetting, Xvfb compiles
// its keyboard map again (about 30 ms), and each program would wait for that before it could
// connect, time that belongs to neither program's start-up.
class XServer {
 public:
  XServer() {
    int displayPipe[2];
    if (pipe2(displayPipe, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, displayPipe[1], kPaintFd);
    std::vector<std::string> args = {"Xvfb",     "-displayfd", std::to_string(kPaintFd),
                                     "-noreset", "-nolisten",  "tcp",
                                     "-screen",  "0",          "1280x1024x24"};
    std::vector<char*> argv = Pointers(args);
    const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(displayPipe[1]);
    if (spawned != 0) {
      pid_ = 0;
      why_ = "Xvfb cannot be started (install the xvfb package)";
      close(displayPipe[0]);
      return;
    }
    // The server writes its display number once it accepts connections.
    std::string number;
    pollfd ready{displayPipe[0], POLLIN, 0};
    char c = 0;
    while (poll(&ready, 1, 10000) > 0 && read(displayPipe[0], &c, 1) == 1 && c != '\n') number += c;
    close(displayPipe[0]);
    if (number.empty())
      why_ = "Xvfb did not start";
    else
      display_ = ":" + number;
  }
  ~XServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& Display() const { return display_; }
  const std::string& WhyNot() const { return why_; }

 private:
  pid_t pid_ = 0;
  std::string display_;
  std::string why_;
};

struct Pair {
  RunResult a;
  RunResult b;
};

struct Comparison {
  Platform platform;
  Program a;
  Program b;
  std::vector<Pair> pairs;
  std::string error;
};

// One iteration is one pair: A, then B. Pairs follow each other, so the runs go A B A B.
void MeasurePairs(benchmark::State& state, Comparison& comparison) {
  // A first pair that is not counted brings the programs and their libraries into the caches.
  RunOnce(comparison.a, comparison.platform);
  RunOnce(comparison.b, comparison.platform);
  for (auto _ : state) {
    Pair pair{RunOnce(comparison.a, comparison.platform),
              RunOnce(comparison.b, comparison.platform)};
    for (const RunResult* run : {&pair.a, &pair.b}) {
      if (!run->error.empty()) {
        comparison.error = run->error;
        state.SkipWithError(run->error.c_str());
        return;
      }
    }
    state.SetIterationTime(pair.a.paintSeconds);
    comparison.pairs.push_back(pair);
  }
}

struct Spread {
  double median = 0;
  double low = 0;
  double high = 0;
};

template <class Figure>
Spread RatioSpread(const std::vector<Pair>& pairs, Figure figure) {
  std::vector<double> ratios;
  for (const Pair& pair : pairs) ratios.push_back(figure(pair.a) / figure(pair.b));
  std::sort(ratios.begin(), ratios.end());
  const std::size_t n = ratios.size();
  const double median = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
  return {median, ratios.front(), ratios.back()};
}

template <class Figure>
double Median(const std::vector<Pair>& pairs, const RunResult Pair::*side, Figure figure) {
  std::vector<double> values;
  for (const Pair& pair : pairs) values.push_back(figure(pair.*side));
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double PaintMs(const RunResult& r) { return r.paintSeconds * 1e3; }
double CpuMs(const RunResult& r) { return r.cpuSeconds * 1e3; }
double PeakMiB(const RunResult& r) { return r.peakMiB; }
double ConnectMs(const RunResult& r) { return r.connectedSeconds * 1e3; }
double BuildMs(const RunResult& r) { return (r.paintBeganSeconds - r.connectedSeconds) * 1e3; }
double DrawMs(const RunResult& r) { return (r.paintSeconds - r.paintBeganSeconds) * 1e3; }

double MedianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Where each program's time to its first paint goes on one platform, the medians over every run
// of it there: loading and connecting to the display, building and showing the window until its
// first paint begins, and that paint. The floor line is the least Quillory's ratio to the
// one-line window could be if everything but painting cost it no more than the one-line window:
// the paint of what its first tab shows, added to the one-line window's whole start-up.
void PrintPhases(const std::vector<Comparison>& comparisons, const std::string& platform) {
  std::map<std::string, std::vector<const RunResult*>> runs;
  for (const Comparison& c : comparisons) {
    if (c.platform.name != platform) continue;
    for (const Pair& pair : c.pairs) {
      runs[c.a.name].push_back(&pair.a);
      runs[c.b.name].push_back(&pair.b);
    }
  }
  const auto median = [&runs](const char* name, double (*figure)(const RunResult&)) {
    std::vector<double> values;
    for (const RunResult* r : runs[name]) values.push_back(figure(*r));
    return MedianOf(values);
  };
  std::printf("%-32s %10s %10s %10s\n", "where the time goes, medians", "connect", "build",
              "paint");
  for (const Program* p : {&kQuillory, &kOneLine, &kEmpty}) {
    if (runs[p->name].empty()) continue;
    std::printf("%-32s %7.1f ms %7.1f ms %7.1f ms\n", p->name, median(p->name, ConnectMs),
                median(p->name, BuildMs), median(p->name, DrawMs));
  }
  if (runs[kQuillory.name].empty() || runs[kOneLine.name].empty()) return;
  const double oneLine = median(kOneLine.name, PaintMs);
  const double extraPaint = median(kQuillory.name, DrawMs) - median(kOneLine.name, DrawMs);
  std::printf("floor from painting the first tab alone: %.2fx (%.1f ms more paint on %.1f ms)\n",
              (oneLine + extraPaint) / oneLine, extraPaint, oneLine);
}

// Prints every ratio of every comparison, then the goal lines.
void PrintSummary(const std::vector<Comparison>& comparisons, const std::string& xServerNote) {
  std::vector<Goal> goals;
  std::string platform;
  for (const Comparison& c : comparisons) {
    if (c.platform.name != platform) {
      if (!platform.empty()) PrintPhases(comparisons, platform);
      platform = c.platform.name;
      std::printf(
          "\nstart to first paint, %s; medians, and the ratios pair by pair: median [range]\n",
          platform.c_str());
      std::printf("%-32s %6s %6s %7s %7s %21s %21s %21s\n", "A / B", "A ms", "B ms", "A MiB",
                  "B MiB", "time A/B", "CPU time A/B", "peak memory A/B");
    }
    const std::string title = std::string(c.a.name) + " / " + c.b.name;
    if (c.pairs.empty()) {
      std::printf("%-32s not measured: %s\n", title.c_str(), c.error.c_str());
      continue;
    }
    const Spread time = RatioSpread(c.pairs, PaintMs);
    const Spread cpu = RatioSpread(c.pairs, CpuMs);
    const Spread memory = RatioSpread(c.pairs, PeakMiB);
    const auto cell = [](const Spread& s) {
      char text[64];
      std::snprintf(text, sizeof text, "%.2fx [%.2f-%.2f]", s.median, s.low, s.high);
      return std::string(text);
    };
    std::printf("%-32s %6.1f %6.1f %7.1f %7.1f %21s %21s %21s\n", title.c_str(),
                Median(c.pairs, &Pair::a, PaintMs), Median(c.pairs, &Pair::b, PaintMs),
                Median(c.pairs, &Pair::a, PeakMiB), Median(c.pairs, &Pair::b, PeakMiB),
                cell(time).c_str(), cell(cpu).c_str(), cell(memory).c_str());
    if (c.a.path == std::string_view(kQuillory.path) &&
        c.b.path == std::string_view(kOneLine.path)) {
      if (c.platform.qpa == "offscreen") {
        goals.push_back({"start-up vs one-line window, offscreen", time.median, kOffscreenLimit});
        goals.push_back(
            {"start-up memory vs one-line window, offscreen", memory.median, kOffscreenLimit});
      } else {
        goals.push_back({"start-up vs one-line window, X server", time.median, kXServerLimit});
      }
    }
  }
  if (!platform.empty()) PrintPhases(comparisons, platform);
  if (!xServerNote.empty()) std::printf("\nX server: not measured: %s\n", xServerNote.c_str());
  PrintGoalLines(goals);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Platform> platforms = {{"offscreen", "offscreen", ""}};
  XServer xServer;
  if (!xServer.Display().empty())
    platforms.push_back({"X server (Xvfb " + xServer.Display() + ")", "xcb", xServer.Display()});

  // Stable addresses: the benchmarks fill these in as they run.
  std::vector<Comparison> comparisons;
  comparisons.reserve(platforms.size() * 3);
  for (const Platform& platform : platforms)
    for (const auto& [a, b] : {std::pair{kQuillory, kOneLine}, std::pair{kQuillory, kEmpty},
                               std::pair{kOneLine, kEmpty}})
      comparisons.push_back({platform, a, b, {}, {}});
  for (Comparison& c : comparisons) {
    const std::string name = "startup/" + c.platform.qpa + "/" + c.a.name + " vs " + c.b.name;
    benchmark::RegisterBenchmark(name.c_str(),
                                 [&c](benchmark::State& state) { MeasurePairs(state, c); })
        ->UseManualTime()
        ->Iterations(kPairs)
        ->Unit(benchmark::kMillisecond);
  }
  return RunBenchmarks(argc, argv, nullptr, [&] {
    // Comparisons a filter left out are not reported.
    std::erase_if(comparisons,
                  [](const Comparison& c) { return c.pairs.empty() && c.error.empty(); });
    PrintSummary(comparisons, xServer.WhyNot());
  });
}
