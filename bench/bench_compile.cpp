// Compiling a map text file and converting it to the code page, against a plain copy of the same
// number of output bytes: large descriptions and long entry lists must cost no more than a few
// copies of the file they produce.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "AnsiCodePage.h"
#include "Generators.h"
#include "MapText.h"
#include "SummaryReporter.h"

namespace quillory {
namespace {

constexpr std::u16string_view kDate = u"06/15/1999";
constexpr std::u16string_view kHomePage = u"https://quillory.example.org/";

using testsupport::WithDescription;
using testsupport::WithEntries;

// What WriteMapTextFile writes: the file compiled straight into the code page.
std::string Compile(const MapInfo& info) {
  return CompileAnsiMapText(info, kDate, ProgramVersion, kHomePage).bytes;
}

// The same bytes by way of the UTF-16 text, for comparison.
std::string CompileThenConvert(const MapInfo& info) {
  return ToAnsiCodePage(CompileMapText(info, kDate, ProgramVersion, kHomePage)).bytes;
}

struct Case {
  std::string name;
  MapInfo info;
  std::size_t outputBytes = 0;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (auto [name, size] : {std::pair{"Description/1KiB", std::size_t{1} << 10},
                            {"Description/64KiB", std::size_t{64} << 10},
                            {"Description/1MiB", std::size_t{1} << 20},
                            {"Description/16MiB", std::size_t{16} << 20}})
    cases.push_back({name, WithDescription(size)});
  for (const std::size_t count : {std::size_t{32767}, std::size_t{100000}}) {
    const std::string n = std::to_string(count);
    cases.push_back(
        {std::string("Credits/") + n, WithEntries(&MapInfo::Credits, u"Credit", count)});
    cases.push_back(
        {std::string("KnownBugs/") + n, WithEntries(&MapInfo::KnownBugs, u"Known bug", count)});
    cases.push_back(
        {std::string("OtherMaps/") + n, WithEntries(&MapInfo::OtherMaps, u"Other map", count)});
  }
  for (Case& c : cases) c.outputBytes = Compile(c.info).size();
  return cases;
}

template <std::string (*kCompile)(const MapInfo&)>
void CompileCase(benchmark::State& state, const Case& c) {
  for (auto _ : state) {
    std::string bytes = kCompile(c.info);
    benchmark::DoNotOptimize(bytes.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(c.outputBytes));
}

// The yardstick: a new std::string built from the same number of source bytes (one allocation
// and one memcpy), as the compile also builds a new string for its output.
void PlainCopy(benchmark::State& state, const Case& c) {
  const std::string source(c.outputBytes, 'x');
  for (auto _ : state) {
    std::string copy = source;
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(c.outputBytes));
}

class CompileSummary : public SummaryReporter {
 public:
  void PrintSummary(const std::vector<Case>& cases) const {
    std::printf("\n%-20s %12s %14s %14s %12s %11s\n", "case", "output bytes", "one pass",
                "plain copy", "pass / copy", "two steps");
    double worst = 0;
    for (const Case& c : cases) {
      const double onePass = Seconds("compile/" + c.name);
      const double twoSteps = Seconds("twosteps/" + c.name);
      const double copy = Seconds("copy/" + c.name);
      if (onePass <= 0 || copy <= 0) continue;
      const double bytes = static_cast<double>(c.outputBytes);
      std::printf("%-20s %12zu %9.0f MB/s %9.0f MB/s %11.2fx", c.name.c_str(), c.outputBytes,
                  bytes / onePass / 1e6, bytes / copy / 1e6, onePass / copy);
      if (twoSteps > 0) std::printf(" %10.2fx", twoSteps / copy);
      std::printf("\n");
      worst = std::max(worst, onePass / copy);
    }
    if (worst > 0)
      std::printf("\nGoal, one pass within 4x of the copy at every size: %s (worst %.2fx)\n",
                  worst <= 4 ? "met" : "not met", worst);
  }

 private:
  double Seconds(const std::string& name) const {
    const Run* run = Find(name);
    return run ? CpuSeconds(*run) : 0;
  }
};

}  // namespace
}  // namespace quillory

int main(int argc, char** argv) {
  using namespace quillory;
  const std::vector<Case> cases = Cases();
  const auto add = [](const std::string& name, auto run) {
    benchmark::RegisterBenchmark(name.c_str(), run)->Unit(benchmark::kMicrosecond);
  };
  for (const Case& c : cases) {
    add("compile/" + c.name, [&c](benchmark::State& s) { CompileCase<Compile>(s, c); });
    add("twosteps/" + c.name, [&c](benchmark::State& s) { CompileCase<CompileThenConvert>(s, c); });
    add("copy/" + c.name, [&c](benchmark::State& s) { PlainCopy(s, c); });
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CompileSummary reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary(cases);
  benchmark::Shutdown();
  return 0;
}
