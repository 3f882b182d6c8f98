// Start-up: how long a process takes from its start to the first paint of its window, the CPU
// time that costs, and its peak memory up to then, for Quillory against two yardsticks: an empty
// window of the same size (the least a window costs) and the floor of a form (the same window
// showing one line of text in the form's font); and, under the X server with a session bus, against
// a real Qt Widgets program of Debian's with a comparable window (qdbusviewer). Each program ends
// itself at its first paint the same way, through a library preloaded into it (see
// startup/QuitAtFirstPaint.cpp), and reports when that paint happened.
//
// The programs are measured in pairs taking turns, A B A B, and each ratio is taken pair by pair,
// so that the load of a shared machine falls on both sides of a ratio alike; the summary gives the
// median and the range of those ratios. Always on the offscreen platform; also under a real X
// server (Xvfb, on the xcb platform) when one can be started, which this program does itself, as
// it does the session bus. Each program also reports when it had connected to the display and when
// its first paint began, so the summary shows where each one's time goes: connecting, building the
// window, painting it.
//
// The goals are taken on the CPU time: the program's own (all its threads, user and system) and
// that of the servers it talks to, the X server's and the bus's, while it runs. The time to the
// first paint also counts every moment the program waited for a processor, which on a busy machine
// is most of the difference between the programs (the paint hands pieces to a pool of threads and
// waits for them); the CPU time barely moves with the load. Goals: Quillory within 1.3 times the
// one-line window in CPU time and in memory on the offscreen platform, within 1.15 times in CPU
// time under the X server, and no more than qdbusviewer there.

#include <benchmark/benchmark.h>
#include <dirent.h>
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
constexpr double kXServerLimit = 1.15;
// Quillory should start no slower than a real Qt Widgets program with a comparable window.
constexpr double kRealProgramLimit = 1.0;
constexpr int kDefaultPairs = 60;
// The descriptor a measured program reports the time of its first paint on.
constexpr int kPaintFd = 3;

struct Program {
  const char* name;
  const char* path;
};

const Program kQuillory{"quillory", QUILLORY_STARTUP_QUILLORY};
const Program kOneLine{"one-line window", QUILLORY_STARTUP_ONELINE};
const Program kEmpty{"empty window", QUILLORY_STARTUP_BARE};
// Qt's D-Bus browser, from Debian's qt6-tools-dev-tools: a main window with a tab per bus, a tree
// of its services and a log pane, shown at about Quillory's size.
const Program kQDBusViewer{"qdbusviewer", QUILLORY_STARTUP_QDBUSVIEWER};

// A process the measured programs talk to (the X server, the session bus) whose work for them is
// counted with theirs.
struct Server {
  pid_t pid = 0;
};

struct Platform {
  std::string name;     // as the goal lines and the summary name it
  std::string qpa;      // QT_QPA_PLATFORM
  std::string display;  // DISPLAY, for the X server
  std::string bus;      // DBUS_SESSION_BUS_ADDRESS, when the platform has a session bus
  std::vector<pid_t> servers;
};

struct RunResult {
  double connectedSeconds = 0;  // the application made, the display connected
  double paintBeganSeconds = 0;
  double paintSeconds = 0;
  double cpuSeconds = 0;  // the program's own up to the end of its first paint, all its threads
  double mainThreadCpuSeconds = 0;
  double paintBeganCpuSeconds = 0;  // the program's own when its first paint began
  double serverCpuSeconds = 0;      // the platform's servers' while the program ran
  double peakMiB = 0;
  std::string error;
};

std::int64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// The CPU time a process has had so far, all its threads, in seconds: the scheduler's own count
// in nanoseconds (/proc/PID/task/*/schedstat), not the clock ticks of /proc/PID/stat.
double ProcessCpuSeconds(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::int64_t total = 0;
  if (DIR* dir = opendir(tasks.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      if (FILE* f = std::fopen((tasks + "/" + entry->d_name + "/schedstat").c_str(), "r")) {
        long long ns = 0;
        if (std::fscanf(f, "%lld", &ns) == 1) total += ns;
        std::fclose(f);
      }
    }
    closedir(dir);
  }
  return static_cast<double>(total) / 1e9;
}

double ServersCpuSeconds(const Platform& platform) {
  double total = 0;
  for (const pid_t pid : platform.servers) total += ProcessCpuSeconds(pid);
  return total;
}

// This process's environment with the platform's variables in place of any it had, and the
// library that ends the program at its first paint preloaded.
std::vector<std::string> ChildEnvironment(const Platform& platform) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.starts_with("QT_QPA_PLATFORM=") || entry.starts_with("DISPLAY=") ||
        entry.starts_with("QUILLORY_PAINT_FD=") || entry.starts_with("LD_PRELOAD=") ||
        entry.starts_with("DBUS_SESSION_BUS_ADDRESS="))
      continue;
    env.push_back(entry);
  }
  env.push_back("QT_QPA_PLATFORM=" + platform.qpa);
  if (!platform.display.empty()) env.push_back("DISPLAY=" + platform.display);
  if (!platform.bus.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + platform.bus);
  env.push_back("QUILLORY_PAINT_FD=" + std::to_string(kPaintFd));
  env.push_back(std::string("LD_PRELOAD=") + QUILLORY_STARTUP_QUIT_AT_FIRST_PAINT);
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Starts the program with its output silenced and waits for it. The times to its connection, to
// the start and to the end of its first paint, and its CPU time by then, are what the program
// reports on its paint pipe; wait4 gives the peak memory of exactly that child, and the servers'
// counts before and after give their CPU time for it (they are idle between runs).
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

  const double serversBefore = ServersCpuSeconds(platform);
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
  std::int64_t times[6] = {};
  const ssize_t got = read(paintPipe[0], times, sizeof times);
  close(paintPipe[0]);
  result.serverCpuSeconds = ServersCpuSeconds(platform) - serversBefore;
  result.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got != sizeof times) {
    result.error = path + " did not report its first paint on " + platform.name;
    return result;
  }
  const auto since = [start](std::int64_t t) { return static_cast<double>(t - start) / 1e9; };
  result.connectedSeconds = since(times[0]);
  result.paintBeganSeconds = since(times[1]);
  result.paintSeconds = since(times[2]);
  result.cpuSeconds = static_cast<double>(times[3]) / 1e9;
  result.mainThreadCpuSeconds = static_cast<double>(times[4]) / 1e9;
  result.paintBeganCpuSeconds = static_cast<double>(times[5]) / 1e9;
  return result;
}

// A server of our own that the measured programs connect to, started with descriptor 3 open for
// it to write one line on once it accepts connections (the X server's display number, the bus's
// address), and ended with the benchmark.
class Daemon {
 public:
  Daemon(std::vector<std::string> args, const char* package) {
    int readyPipe[2];
    if (pipe2(readyPipe, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, readyPipe[1], kPaintFd);
    std::vector<char*> argv = Pointers(args);
    const int spawned = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(readyPipe[1]);
    if (spawned != 0) {
      pid_ = 0;
      why_ = args[0] + " cannot be started (install the " + package + " package)";
      close(readyPipe[0]);
      return;
    }
    pollfd ready{readyPipe[0], POLLIN, 0};
    char c = 0;
    while (poll(&ready, 1, 10000) > 0 && read(readyPipe[0], &c, 1) == 1 && c != '\n') line_ += c;
    close(readyPipe[0]);
    if (line_.empty()) why_ = args[0] + " did not start";
  }
  ~Daemon() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  Daemon(const Daemon&) = delete;
  Daemon& operator=(const Daemon&) = delete;

  bool Ready() const { return !line_.empty(); }
  const std::string& Line() const { return line_; }
  const std::string& WhyNot() const { return why_; }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = 0;
  std::string line_;
  std::string why_;
};

// A real X server of our own for the measuring, on a display number it picks itself. It does not
// reset when its last client leaves, as a desktop's server never does: resetting, Xvfb compiles
// its keyboard map again (about 30 ms), and each program would wait for that before it could
// connect, time that belongs to neither program's start-up.
std::vector<std::string> XServerArgs() {
  return {"Xvfb",     "-displayfd", std::to_string(kPaintFd),
          "-noreset", "-nolisten",  "tcp",
          "-screen",  "0",          "1280x1024x24"};
}

// A session bus of our own, as every desktop has, for the comparison with a program whose window
// shows the bus: a D-Bus browser given no bus shows an error instead of its window's contents.
std::vector<std::string> SessionBusArgs() {
  return {"dbus-daemon", "--session", "--nofork", "--nopidfile",
          "--print-address=" + std::to_string(kPaintFd)};
}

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
double OwnCpuMs(const RunResult& r) { return r.cpuSeconds * 1e3; }
double CpuMs(const RunResult& r) { return (r.cpuSeconds + r.serverCpuSeconds) * 1e3; }
double PeakMiB(const RunResult& r) { return r.peakMiB; }
double ConnectMs(const RunResult& r) { return r.connectedSeconds * 1e3; }
double BuildMs(const RunResult& r) { return (r.paintBeganSeconds - r.connectedSeconds) * 1e3; }
double DrawMs(const RunResult& r) { return (r.paintSeconds - r.paintBeganSeconds) * 1e3; }
// The program's own CPU time (all its threads) from the start of its first paint to its end.
double DrawCpuMs(const RunResult& r) { return (r.cpuSeconds - r.paintBeganCpuSeconds) * 1e3; }
double OtherThreadsMs(const RunResult& r) {
  // Read a moment apart, so a process with one thread can come out a hair below its thread.
  return std::max(0.0, r.cpuSeconds - r.mainThreadCpuSeconds) * 1e3;
}
double ServersMs(const RunResult& r) { return r.serverCpuSeconds * 1e3; }

double MedianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Where each program's time to its first paint goes on one platform, the medians over every run
// of it there: loading and connecting to the display, building and showing the window until its
// first paint begins, and that paint; and its CPU time, all of it, that of its threads other than
// the main one, and that of the servers for it. The floor line is the least Quillory's ratio to the
// one-line window could be if everything but painting cost it no more than the one-line window:
// the CPU time of painting what its first tab shows, added to the one-line window's whole CPU
// time, the figure the goals use. (The servers' share of the paint is not known apart from the
// rest, so the floor counts the program's own paint alone.)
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
  std::printf("%-32s %10s %10s %10s %10s %10s %10s\n", "where the time goes, medians", "connect",
              "build", "paint", "CPU", "threads", "servers");
  for (const Program* p : {&kQuillory, &kOneLine, &kEmpty, &kQDBusViewer}) {
    if (runs[p->name].empty()) continue;
    std::printf("%-32s %7.1f ms %7.1f ms %7.1f ms %7.1f ms %7.1f ms %7.1f ms\n", p->name,
                median(p->name, ConnectMs), median(p->name, BuildMs), median(p->name, DrawMs),
                median(p->name, CpuMs), median(p->name, OtherThreadsMs),
                median(p->name, ServersMs));
  }
  if (runs[kQuillory.name].empty() || runs[kOneLine.name].empty()) return;
  const double oneLine = median(kOneLine.name, CpuMs);
  const double extraPaint = median(kQuillory.name, DrawCpuMs) - median(kOneLine.name, DrawCpuMs);
  std::printf(
      "floor from painting the first tab alone: %.2fx (%.1f ms more paint CPU on %.1f ms CPU)\n",
      (oneLine + extraPaint) / oneLine, extraPaint, oneLine);
}

bool Is(const Program& program, const Program& which) {
  return program.path == std::string_view(which.path);
}

// Prints every ratio of every comparison, then the goal lines. The goals are taken on the CPU
// time, the program's own and its servers' for it: the machine's load moves it far less than the
// time to the first paint, which also counts every moment the program waited for a processor.
void PrintSummary(const std::vector<Comparison>& comparisons, const std::string& notes) {
  std::vector<Goal> goals;
  std::string platform;
  for (const Comparison& c : comparisons) {
    if (c.platform.name != platform) {
      if (!platform.empty()) PrintPhases(comparisons, platform);
      platform = c.platform.name;
      std::printf(
          "\nstart to first paint, %s; medians, and the ratios pair by pair: median [range]\n",
          platform.c_str());
      std::printf("%-32s %6s %6s %7s %7s %21s %21s %21s %21s\n", "A / B", "A ms", "B ms", "A MiB",
                  "B MiB", "time A/B", "own CPU A/B", "CPU A/B", "peak memory A/B");
    }
    const std::string title = std::string(c.a.name) + " / " + c.b.name;
    if (c.pairs.empty()) {
      std::printf("%-32s not measured: %s\n", title.c_str(), c.error.c_str());
      continue;
    }
    const Spread time = RatioSpread(c.pairs, PaintMs);
    const Spread ownCpu = RatioSpread(c.pairs, OwnCpuMs);
    const Spread cpu = RatioSpread(c.pairs, CpuMs);
    const Spread memory = RatioSpread(c.pairs, PeakMiB);
    const auto cell = [](const Spread& s) {
      char text[64];
      std::snprintf(text, sizeof text, "%.2fx [%.2f-%.2f]", s.median, s.low, s.high);
      return std::string(text);
    };
    std::printf("%-32s %6.1f %6.1f %7.1f %7.1f %21s %21s %21s %21s\n", title.c_str(),
                Median(c.pairs, &Pair::a, PaintMs), Median(c.pairs, &Pair::b, PaintMs),
                Median(c.pairs, &Pair::a, PeakMiB), Median(c.pairs, &Pair::b, PeakMiB),
                cell(time).c_str(), cell(ownCpu).c_str(), cell(cpu).c_str(), cell(memory).c_str());
    if (!Is(c.a, kQuillory)) continue;
    if (Is(c.b, kOneLine) && c.platform.qpa == "offscreen") {
      goals.push_back({"start-up vs one-line window, offscreen", cpu.median, kOffscreenLimit});
      goals.push_back(
          {"start-up memory vs one-line window, offscreen", memory.median, kOffscreenLimit});
    } else if (Is(c.b, kOneLine)) {
      goals.push_back({"start-up vs one-line window, X server", cpu.median, kXServerLimit});
    } else if (Is(c.b, kQDBusViewer)) {
      goals.push_back({"start-up vs qdbusviewer, X server", cpu.median, kRealProgramLimit});
    }
  }
  if (!platform.empty()) PrintPhases(comparisons, platform);
  if (!notes.empty()) std::printf("\n%s", notes.c_str());
  PrintGoalLines(goals);
}

// Takes --pairs=N (how many pairs each comparison runs; 60 unless given) off the command line.
int TakePairs(int& argc, char** argv) {
  int pairs = kDefaultPairs;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--pairs=")) {
      pairs = std::max(1, std::atoi(argv[i] + 8));
      continue;
    }
    argv[kept++] = argv[i];
  }
  argc = kept;
  return pairs;
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = TakePairs(argc, argv);
  std::string notes;
  std::vector<Platform> platforms = {{"offscreen", "offscreen", "", "", {}}};
  Daemon xServer(XServerArgs(), "xvfb");
  Daemon bus(SessionBusArgs(), "dbus-daemon");
  if (xServer.Ready()) {
    const std::string display = ":" + xServer.Line();
    platforms.push_back({"X server (Xvfb " + display + ")", "xcb", display, "", {xServer.Pid()}});
    if (bus.Ready())
      platforms.push_back({"X server (Xvfb " + display + ") and a session bus",
                           "xcb",
                           display,
                           bus.Line(),
                           {xServer.Pid(), bus.Pid()}});
    else
      notes += "X server and a session bus: not measured: " + bus.WhyNot() + "\n";
  } else {
    notes += "X server: not measured: " + xServer.WhyNot() + "\n";
  }

  // Stable addresses: the benchmarks fill these in as they run.
  std::vector<Comparison> comparisons;
  comparisons.reserve(platforms.size() * 3);
  for (const Platform& platform : platforms) {
    if (!platform.bus.empty()) {
      // A real program's start-up, on the platform that gives it its whole window.
      comparisons.push_back({platform, kQuillory, kQDBusViewer, {}, {}});
      if (access(kQDBusViewer.path, X_OK) != 0)
        comparisons.back().error =
            std::string(kQDBusViewer.path) + " is missing (install qt6-tools-dev-tools)";
      continue;
    }
    for (const auto& [a, b] : {std::pair{kQuillory, kOneLine}, std::pair{kQuillory, kEmpty},
                               std::pair{kOneLine, kEmpty}})
      comparisons.push_back({platform, a, b, {}, {}});
  }
  for (Comparison& c : comparisons) {
    if (!c.error.empty()) continue;
    const std::string name = "startup/" + c.platform.qpa + (c.platform.bus.empty() ? "" : "+bus") +
                             "/" + c.a.name + " vs " + c.b.name;
    benchmark::RegisterBenchmark(name.c_str(),
                                 [&c](benchmark::State& state) { MeasurePairs(state, c); })
        ->UseManualTime()
        ->Iterations(pairs)
        ->Unit(benchmark::kMillisecond);
  }
  return RunBenchmarks(argc, argv, nullptr, [&] {
    // Comparisons a filter left out are not reported.
    std::erase_if(comparisons,
                  [](const Comparison& c) { return c.pairs.empty() && c.error.empty(); });
    PrintSummary(comparisons, notes);
  });
}
