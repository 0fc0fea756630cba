// Rendering speed of report trees of realistic shape, and, with
// --peak_memory[=ITEMS], the peak resident memory of building and rendering
// one tree against the size of its text.
//
// A large output buffer is fresh memory from the kernel on every run, and
// the first touch of each page can cost more than rendering into it; a small
// one is reused from the heap. So that both sizes are timed alike:
//   --heap=warm  keeps freed memory in the heap: no page faults in the loop;
//   --heap=cold  maps every buffer above 128 KiB afresh: faults on each run.
// Without the flag the C library decides, which mixes the two.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "report/report_tree.h"

namespace varquil::report {
namespace {

// Texts of 12 to 48 bytes, about 30 on average, like the lines of a
// certificate report; a few span two lines or carry colour sequences.
constexpr std::array<std::string_view, 16> kTexts = {
    "Version: 3",
    "Serial Number: 0x0a1b2c3d4e5f",
    "Subject: CN=www.example.test,O=Example Ltd,C=GB",
    "Is CA: false",
    "Not Before: 2024-01-01 00:00:00 UTC",
    "\x1b[32mCurrently Valid\x1b[0m",
    "Signature Algorithm: SHA256-RSA",
    "Public Key Algorithm: ECDSA",
    "DNS: mail.example.test",
    "http://crl.example.test/ca.crl",
    "http://ocsp.example.test",
    "Policy: 2.23.140.1.2.1",
    "Issuer: CN=Example Issuing CA 2",
    "\x1b[41mNot trusted by system root CAs\x1b[0m",
    "Subject Alternative Names\n(none listed)",
    "Misc",
};

// A tree whose levels take a pseudo-random walk between 0 and 8.
ReportTree MakeTree(std::int64_t items) {
  ReportTree tree;
  std::uint64_t state = 0x9e3779b97f4a7c15u;
  const auto next = [&state] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::uint32_t>(state >> 33);
  };
  int level = 0;
  for (std::int64_t i = 0; i < items; ++i) {
    tree.Append(kTexts[next() % kTexts.size()]);
    const std::uint32_t move = next() % 8;
    if (move < 3 && level < 8) {
      tree.Indent();
      ++level;
    } else if (move < 5) {
      for (std::uint32_t k = next() % 3; k < 3 && level > 0; ++k) {
        tree.Outdent();
        --level;
      }
    }
  }
  return tree;
}

void BM_Render(benchmark::State& state) {
  const ReportTree tree = MakeTree(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = tree.Render();
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
  state.counters["bytes/item"] =
      static_cast<double>(bytes) / static_cast<double>(state.range(0));
  state.counters["time/item"] =
      benchmark::Counter(static_cast<double>(state.range(0)),
                         benchmark::Counter::kIsIterationInvariantRate |
                             benchmark::Counter::kInvert);
}
BENCHMARK(BM_Render)->Arg(10'000)->Arg(1'000'000)->Unit(
    benchmark::kMillisecond);

void BM_Build(benchmark::State& state) {
  for (auto _ : state) {
    ReportTree tree = MakeTree(state.range(0));
    benchmark::DoNotOptimize(&tree);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Build)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

long MaxRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Builds and renders one tree, then prints the peak resident set at each
// stage beside the size of the rendered text.
int PeakMemory(std::int64_t items) {
  const long start_kib = MaxRssKiB();
  const ReportTree tree = MakeTree(items);
  const long built_kib = MaxRssKiB();
  const std::string text = tree.Render();
  const long rendered_kib = MaxRssKiB();
  const double text_kib = static_cast<double>(text.size()) / 1024.0;
  std::printf("items:                  %lld\n", static_cast<long long>(items));
  std::printf(
      "rendered text:          %.0f KiB (buffer reserved: %.2fx)\n", text_kib,
      static_cast<double>(text.capacity()) / static_cast<double>(text.size()));
  std::printf("peak RSS at start:      %ld KiB\n", start_kib);
  std::printf("peak RSS after build:   %ld KiB\n", built_kib);
  std::printf("peak RSS after render:  %ld KiB (%.2fx the text)\n",
              rendered_kib, static_cast<double>(rendered_kib) / text_kib);
  std::printf("added by the tree:      %ld KiB (%.2fx the text)\n",
              built_kib - start_kib,
              static_cast<double>(built_kib - start_kib) / text_kib);
  std::printf("added by Render:        %ld KiB (%.2fx the text)\n",
              rendered_kib - built_kib,
              static_cast<double>(rendered_kib - built_kib) / text_kib);
  return 0;
}

}  // namespace
}  // namespace varquil::report

int main(int argc, char** argv) {
  constexpr std::string_view kPeakFlag = "--peak_memory";
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == kPeakFlag) return varquil::report::PeakMemory(1'000'000);
    if (arg.starts_with(kPeakFlag) && arg.size() > kPeakFlag.size() &&
        arg[kPeakFlag.size()] == '=') {
      return varquil::report::PeakMemory(
          std::atoll(argv[i] + kPeakFlag.size() + 1));
    }
    if (arg == "--heap=warm") {
      mallopt(M_MMAP_THRESHOLD, 1 << 30);
      mallopt(M_TRIM_THRESHOLD, 1 << 30);
    } else if (arg == "--heap=cold") {
      mallopt(M_MMAP_THRESHOLD, 128 << 10);
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
