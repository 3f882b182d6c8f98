// Compiling a map text file and converting it to the code page, against a plain copy of the same
// number of output bytes: large descriptions and long entry lists must cost no more than a few
// copies of the file they produce.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "AnsiCodePage.h"
#include "BenchmarkMain.h"
#include "Generators.h"
#include "MapText.h"
#include "PairedGoals.h"
#include "SummaryReporter.h"

namespace quillory {
namespace {

constexpr double kGoal = 4.0;
constexpr std::u16string_view kDate = u"06/15/1999";
constexpr std::u16string_view kHomePage = u"https://quillory.example.org/";

// What WriteMapTextFile writes: the file compiled straight into the code page.
AnsiBytes Compile(const MapInfo& info) {
  return std::move(CompileAnsiMapText(info, kDate, ProgramVersion, kHomePage).bytes);
}

// The file in UTF-8, every character kept, as Compile writes it once the user chose UTF-8.
AnsiBytes CompileUtf8(const MapInfo& info) {
  return std::move(CompileUtf8MapText(info, kDate, ProgramVersion, kHomePage).bytes);
}

// The same bytes by way of the UTF-16 text, for comparison.
AnsiBytes CompileThenConvert(const MapInfo& info) {
  return std::move(ToAnsiCodePage(CompileMapText(info, kDate, ProgramVersion, kHomePage)).bytes);
}

struct Case {
  std::string name;
  MapInfo info;
  // The list a list case fills; null for a description.
  EntryList MapInfo::*list = nullptr;
  std::size_t outputBytes = 0;
  // The pieces the compile copies: the entries of the list, or the description's lines.
  std::vector<std::u16string_view> pieces;
};

std::vector<std::u16string_view> Pieces(const Case& c) {
  std::vector<std::u16string_view> pieces;
  if (c.list) {
    for (const Text& entry : c.info.*c.list) pieces.push_back(entry);
    return pieces;
  }
  const std::u16string_view text = c.info.Description;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find(u"\r\n", start), text.size());
    pieces.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return pieces;
}

// A form as New leaves it: the layout's fixed lines, the default legal text and no entries.
constexpr std::string_view kFreshForm = "FreshForm";

std::vector<Case> Cases() {
  std::vector<Case> cases;
  cases.push_back({std::string(kFreshForm), MapInfo{}, nullptr, 0, {}});
  for (testsupport::BenchmarkForm& form : testsupport::BenchmarkForms())
    cases.push_back({std::move(form.name), std::move(form.info), form.list, 0, {}});
  for (Case& c : cases) {
    c.outputBytes = Compile(c.info).size();
    c.pieces = Pieces(c);
  }
  return cases;
}

// The goals' sides: one compile, and one plain copy of as many bytes as it writes.
template <AnsiBytes (*kCompile)(const MapInfo&)>
bench::Side CompileSide(const Case& c) {
  return bench::Repeat(bench::CpuClock::kThread, [&c] {
    AnsiBytes bytes = kCompile(c.info);
    benchmark::DoNotOptimize(bytes.data());
    benchmark::ClobberMemory();
  });
}

// The plain copy's source bytes, placed against each destination half a page away. On this
// machine a copy whose destination stands at the same offset in its page as its source, or a few
// bytes past it, runs two fifths slower at 1 MiB and ten times slower at 94 KiB; where the
// allocator puts a new buffer depends on what ran before, so that alone moved the baseline of the
// same goal between runs. Placed this way, every copy runs as an ordinary one.
class CopySource {
 public:
  explicit CopySource(std::size_t bytes) : bytes_(bytes), buffer_(bytes + kPage, 'x') {}
  std::size_t size() const { return bytes_; }
  // Where the copy to `to` reads from.
  const char* For(const char* to) const {
    const auto base = reinterpret_cast<std::uintptr_t>(buffer_.data());
    const std::uintptr_t wanted = (reinterpret_cast<std::uintptr_t>(to) + kPage / 2) % kPage;
    std::uintptr_t from = base - base % kPage + wanted;
    if (from < base) from += kPage;
    return buffer_.data() + (from - base);
  }

 private:
  static constexpr std::size_t kPage = 4096;
  std::size_t bytes_;
  std::string buffer_;
};

// One allocation of the compile's size and one copy into it, as the compile builds new bytes.
void CopyOnce(const CopySource& source) {
  auto copy = std::make_unique_for_overwrite<char[]>(source.size());
  std::memcpy(copy.get(), source.For(copy.get()), source.size());
  benchmark::DoNotOptimize(copy.get());
  benchmark::ClobberMemory();
}

bench::Side CopySide(const Case& c) {
  auto source = std::make_shared<const CopySource>(c.outputBytes);
  return bench::Repeat(bench::CpuClock::kThread, [source] { CopyOnce(*source); });
}

template <AnsiBytes (*kCompile)(const MapInfo&)>
void CompileCase(benchmark::State& state, const Case& c) {
  for (auto _ : state) {
    AnsiBytes bytes = kCompile(c.info);
    benchmark::DoNotOptimize(bytes.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(c.outputBytes));
}

// The yardstick: new bytes copied from the same number of source bytes (one allocation and one
// memcpy), as the compile also builds new bytes for its output.
void PlainCopy(benchmark::State& state, const Case& c) {
  const CopySource source(c.outputBytes);
  for (auto _ : state) CopyOnce(source);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(c.outputBytes));
}

// Floors that no compile from the form's UTF-16 can go below, measured beside it.

// The bytes of `n` code units from `in`, narrowed at `out` with no checks, 16 at a time where
// they fill a block (the last block overlapping the one before).
void NarrowUnits(const char16_t* in, std::size_t n, char* out) {
#if defined(__SSE2__)
  constexpr std::size_t kBlock = 16;
  if (n >= kBlock) {
    const auto block = [&](std::size_t at) {
      const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
      const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at + 8));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_packus_epi16(low, high));
    };
    std::size_t i = 0;
    for (; i + kBlock <= n; i += kBlock) block(i);
    if (i != n) block(n - kBlock);
    return;
  }
#endif
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>(in[i]);
}

// Narrowing: as many code units as the file has bytes, in one flat buffer, narrowed into a new
// buffer that is not zero-filled first.
void Narrow(benchmark::State& state, const Case& c) {
  const std::u16string source(c.outputBytes, u'x');
  for (auto _ : state) {
    auto bytes = std::make_unique_for_overwrite<char[]>(c.outputBytes);
    NarrowUnits(source.data(), source.size(), bytes.get());
    benchmark::DoNotOptimize(bytes.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(c.outputBytes));
}

// Checking: the same narrowing, with what the compile must also learn of every character: whether
// it is plain ASCII, and where the CRs are. A bit per unit for each block, gathered so that the
// work is not optimised away; no branch on it. The least a conversion that looks at each character
// and finds the line breaks costs.
void Check(benchmark::State& state, const Case& c) {
  const std::u16string source(c.outputBytes, u'x');
  for (auto _ : state) {
    auto bytes = std::make_unique_for_overwrite<char[]>(c.outputBytes);
    unsigned stops = 0;
#if defined(__SSE2__)
    const char16_t* const in = source.data();
    char* const out = bytes.get();
    const std::size_t n = source.size();
    const __m128i zero = _mm_setzero_si128();
    const __m128i cr = _mm_set1_epi8('\r');
    for (std::size_t i = 0; i + 16 <= n; i += 16) {
      const __m128i packed =
          _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 8)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
      const __m128i ok = _mm_andnot_si128(_mm_cmpeq_epi8(packed, cr), _mm_cmpgt_epi8(packed, zero));
      stops |= ~static_cast<unsigned>(_mm_movemask_epi8(ok)) & 0xFFFF;
    }
#else
    NarrowUnits(source.data(), source.size(), bytes.get());
#endif
    benchmark::DoNotOptimize(stops);
    benchmark::DoNotOptimize(bytes.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(c.outputBytes));
}

// Gathering the pieces: each entry of the list, or each line of the description (found
// beforehand), narrowed one after the other into a buffer of the file's size; no separators, no
// search for line breaks and no checks. The least a case of many pieces costs, as each is a
// separate allocation or a copy of its own length.
void Gather(benchmark::State& state, const Case& c) {
  for (auto _ : state) {
    auto bytes = std::make_unique_for_overwrite<char[]>(c.outputBytes);
    char* out = bytes.get();
    for (const std::u16string_view piece : c.pieces) {
      NarrowUnits(piece.data(), piece.size(), out);
      out += piece.size();
    }
    benchmark::DoNotOptimize(bytes.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(c.outputBytes));
}

class CompileSummary : public SummaryReporter {
 public:
  void PrintSummary(const std::vector<Case>& cases, const bench::PairedGoals& goals) const {
    std::printf("\n%-20s %12s %11s %11s %12s %10s %10s %10s %10s %10s %10s\n", "case",
                "output bytes", "one pass", "plain copy", "pass / copy", "two steps", "narrowing",
                "checking", "gathering", "UTF-8", "layout");
    // The fixed part of every file: a fresh form's compile, the same in every case.
    const double layout = CpuSecondsOf("compile/" + std::string(kFreshForm));
    for (const Case& c : cases) {
      const double onePass = CpuSecondsOf("compile/" + c.name);
      const double copy = CpuSecondsOf("copy/" + c.name);
      if (onePass <= 0 || copy <= 0) continue;
      const double bytes = static_cast<double>(c.outputBytes);
      std::printf("%-20s %12zu %6.0f MB/s %6.0f MB/s %11.2fx", c.name.c_str(), c.outputBytes,
                  bytes / onePass / 1e6, bytes / copy / 1e6, onePass / copy);
      // The other columns, as multiples of the copy too.
      for (const char* other : {"twosteps/", "narrow/", "check/", "gather/", "utf8/"}) {
        if (const double seconds = CpuSecondsOf(other + c.name); seconds > 0)
          std::printf(" %9.2fx", seconds / copy);
        else
          std::printf(" %10s", "");
      }
      if (layout > 0 && c.name != kFreshForm) std::printf(" %9.2fx", layout / copy);
      std::printf("\n");
    }
    goals.Print();
  }
};

}  // namespace
}  // namespace quillory

int main(int argc, char** argv) {
  using namespace quillory;
  const std::vector<Case> cases = Cases();
  const auto add = [](const std::string& name, auto run) {
    // Medians of nine runs, taken in a random order across all the benchmarks: a shared machine's
    // load varies from one moment to the next, and this way it falls on both sides of a ratio.
    benchmark::RegisterBenchmark(name.c_str(), run)
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.1)
        ->Repetitions(9)
        ->ReportAggregatesOnly(true);
  };
  for (const Case& c : cases) {
    add("compile/" + c.name, [&c](benchmark::State& s) { CompileCase<Compile>(s, c); });
    add("twosteps/" + c.name, [&c](benchmark::State& s) { CompileCase<CompileThenConvert>(s, c); });
    add("utf8/" + c.name, [&c](benchmark::State& s) { CompileCase<CompileUtf8>(s, c); });
    add("copy/" + c.name, [&c](benchmark::State& s) { PlainCopy(s, c); });
    add("narrow/" + c.name, [&c](benchmark::State& s) { Narrow(s, c); });
    add("check/" + c.name, [&c](benchmark::State& s) { Check(s, c); });
    add("gather/" + c.name, [&c](benchmark::State& s) { Gather(s, c); });
  }
  // The goals: the compile and its plain copy taking turns, in the thread's CPU time, each round a
  // part of its own, so that every goal's rounds are spread over the whole run.
  bench::PairedGoals goals;
  bench::TurnPlan plan;
  plan.parts = plan.rounds;
  for (const Case& c : cases) {
    if (c.name == kFreshForm) continue;
    goals.Add("compile vs plain copy, " + c.name, CompileSide<Compile>(c), CopySide(c), kGoal,
              plan);
    goals.Add("UTF-8 compile vs plain copy, " + c.name, CompileSide<CompileUtf8>(c), CopySide(c),
              kGoal, plan);
  }
  // The order is random unless the command line says otherwise.
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  CompileSummary reporter;
  return RunBenchmarks(argc, argv, &reporter, [&] { reporter.PrintSummary(cases, goals); },
                       {interleave});
}
