// Reading a map text file back into a form, against compiling the same form in the same run: the
// files bench_compile writes (large descriptions and long entry lists) must read in at most twice
// the time they take to compile, at every size.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "BenchmarkMain.h"
#include "Generators.h"
#include "LargeBuffer.h"
#include "MapText.h"
#include "MapTextReader.h"
#include "SummaryReporter.h"

namespace quillory {
namespace {

constexpr std::u16string_view kDate = u"06/15/1999";
constexpr std::u16string_view kHomePage = u"https://quillory.example.org/";
constexpr double kGoal = 2.0;

std::string Compile(const MapInfo& info) {
  return CompileAnsiMapText(info, kDate, ProgramVersion, kHomePage).bytes;
}

struct Case {
  std::string name;
  MapInfo info;
  std::string bytes = {};
  // Where each entry of the list, or each line of the description, lies in `bytes`.
  std::vector<std::string_view> pieces = {};
  // The list a list case fills; null for a description.
  EntryList MapInfo::*list = nullptr;
};

// The pieces of `values` found one after the other in `bytes` (they are ASCII here).
std::vector<std::string_view> FindPieces(std::string_view bytes, const std::vector<Text>& values) {
  std::vector<std::string_view> pieces;
  pieces.reserve(values.size());
  std::size_t from = 0;
  for (const Text& value : values) {
    const std::string narrow(value.begin(), value.end());
    const std::size_t at = bytes.find(narrow, from);
    if (at == std::string_view::npos) {
      std::fprintf(stderr, "a value is missing from the compiled bytes\n");
      std::exit(1);
    }
    pieces.push_back(bytes.substr(at, narrow.size()));
    from = at + narrow.size();
  }
  return pieces;
}

std::vector<Text> DescriptionLines(const Text& description) {
  std::vector<Text> lines;
  for (std::size_t from = 0;;) {
    const std::size_t at = description.find(u"\r\n", from);
    lines.push_back(description.substr(from, at - from));
    if (at == Text::npos) return lines;
    from = at + 2;
  }
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (testsupport::BenchmarkForm& form : testsupport::BenchmarkForms())
    cases.push_back({std::move(form.name), std::move(form.info), {}, {}, form.list});
  for (Case& c : cases) {
    c.bytes = Compile(c.info);
    c.pieces = FindPieces(c.bytes, c.list ? c.info.*c.list : DescriptionLines(c.info.Description));
    // A reading that lost anything would make the comparison meaningless.
    if (!(ReadMapText(c.bytes).info == c.info)) {
      std::fprintf(stderr, "%s does not read back as the form it was compiled from\n",
                   c.name.c_str());
      std::exit(1);
    }
  }
  return cases;
}

void CompileCase(benchmark::State& state, const Case& c) {
  for (auto _ : state) {
    std::string bytes = Compile(c.info);
    benchmark::DoNotOptimize(bytes.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(c.bytes.size()));
}

void ReadCase(benchmark::State& state, const Case& c) {
  for (auto _ : state) {
    ReadResult read = ReadMapText(c.bytes);
    benchmark::DoNotOptimize(&read);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(c.bytes.size()));
}

// The floor under any reader that fills a form: a fresh form, and in it each entry of the list as
// a string of its own, or the description as one string, widened from the bytes of the file at
// places found beforehand; no search for lines, no checks, no code-page table.
void Fill(benchmark::State& state, const Case& c) {
  for (auto _ : state) {
    MapInfo info;
    if (c.list) {
      info.Credits.reserve(c.pieces.size());
      for (const std::string_view piece : c.pieces)
        info.Credits.emplace_back(piece.begin(), piece.end());
    } else {
      std::size_t size = 2 * (c.pieces.size() - 1);
      for (const std::string_view piece : c.pieces) size += piece.size();
      // Sized once, on huge pages where the system offers them, as a reader of one value does.
      info.Description.reserve(size);
      AdviseHugePages(info.Description.data(), size * sizeof(char16_t));
      info.Description.resize(size);
      char16_t* out = info.Description.data();
      for (std::size_t k = 0; k < c.pieces.size(); ++k) {
        if (k > 0) {
          *out++ = u'\r';
          *out++ = u'\n';
        }
        out = std::copy(c.pieces[k].begin(), c.pieces[k].end(), out);
      }
    }
    benchmark::DoNotOptimize(&info);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(c.bytes.size()));
}

class ReadSummary : public SummaryReporter {
 public:
  void PrintSummary(const std::vector<Case>& cases) const {
    std::printf("\n%-20s %12s %14s %14s %12s %12s\n", "case", "file bytes", "read", "compile",
                "read/compile", "fill/compile");
    std::vector<Goal> goals;
    std::vector<std::pair<std::string, double>> floors;
    for (const Case& c : cases) {
      const double read = CpuSecondsOf("read/" + c.name);
      const double compile = CpuSecondsOf("compile/" + c.name);
      if (read <= 0 || compile <= 0) continue;
      const double bytes = static_cast<double>(c.bytes.size());
      const double fill = CpuSecondsOf("fill/" + c.name);
      std::printf("%-20s %12zu %9.0f MB/s %9.0f MB/s %11.2fx %11.2fx\n", c.name.c_str(),
                  c.bytes.size(), bytes / read / 1e6, bytes / compile / 1e6, read / compile,
                  fill / compile);
      goals.push_back({"read vs compile, " + c.name, read / compile, kGoal});
      floors.push_back({c.name, fill / compile});
    }
    PrintGoalLines(goals);
    // Beside each goal, the floor: filling the form alone, from bytes found beforehand.
    for (const auto& [name, floor] : floors)
      std::printf("floor fill vs compile, %s: %.2fx\n", name.c_str(), floor);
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
    add("read/" + c.name, [&c](benchmark::State& s) { ReadCase(s, c); });
    add("compile/" + c.name, [&c](benchmark::State& s) { CompileCase(s, c); });
    add("fill/" + c.name, [&c](benchmark::State& s) { Fill(s, c); });
  }
  ReadSummary reporter;
  return RunBenchmarks(argc, argv, &reporter, [&] { reporter.PrintSummary(cases); });
}
