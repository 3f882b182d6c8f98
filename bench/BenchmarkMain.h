#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

// How every benchmark program ends its main, once its benchmarks are registered: the benchmark
// options read from the command line (`defaults` first, so the command line can override them;
// an option it does not know ends the program with 1), the benchmarks run through `reporter` (the
// console's when null), then `summary`.
inline int RunBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter* reporter = nullptr,
                         const std::function<void()>& summary = {},
                         std::vector<char*> defaults = {}) {
  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + 1, defaults.begin(), defaults.end());
  argc = static_cast<int>(args.size());
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks(reporter);
  if (summary) summary();
  benchmark::Shutdown();
  return 0;
}
