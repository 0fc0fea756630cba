// ParseFile on a large PEM bundle and on the same bundle wrapped in base64.
//
// The bundle is 10,000 certificates taken in turn from the system bundle,
// or from the PEM file that VARQUIL_BENCH_PEM names (leaves, say, which hold
// more extensions than roots do).
// Throughput is bytes of input per second. Memory: every allocation made
// through operator new is counted, and the peak_ratio counter gives the
// highest total live during one ParseFile call, result included, divided by
// the input size; result_ratio does the same for the certificate list that
// the call returns, and allocations_per_certificate counts the blocks one
// call allocates, divided by the certificates it finds.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <string_view>

#include "sources/parse_file.h"

namespace {

std::atomic<size_t> live_bytes{0};
std::atomic<size_t> peak_bytes{0};
std::atomic<size_t> allocations{0};

void CountAllocation(size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  const size_t now =
      live_bytes.fetch_add(size, std::memory_order_relaxed) + size;
  size_t peak = peak_bytes.load(std::memory_order_relaxed);
  while (now > peak && !peak_bytes.compare_exchange_weak(
                           peak, now, std::memory_order_relaxed)) {
  }
}

}  // namespace

// Each block keeps its size in a header in front of it, so that delete can
// count it without asking the allocator.
constexpr size_t kHeader = alignof(std::max_align_t);

void* operator new(size_t size) {
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<size_t*>(block) = size;
  CountAllocation(size);
  return static_cast<char*>(block) + kHeader;
}

// GCC takes the free below for a mismatch with new; this new is malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* pointer) noexcept {
  if (pointer == nullptr) return;
  void* block = static_cast<char*>(pointer) - kHeader;
  live_bytes.fetch_sub(*static_cast<size_t*>(block), std::memory_order_relaxed);
  std::free(block);
}
#pragma GCC diagnostic pop

void operator delete(void* pointer, size_t) noexcept {
  operator delete(pointer);
}

namespace {

constexpr int kCertificates = 10'000;

// kCertificates PEM blocks, taken in turn from the system bundle or the
// file VARQUIL_BENCH_PEM names.
const std::string& PemBundle() {
  static const std::string bundle = [] {
    const char* source = std::getenv("VARQUIL_BENCH_PEM");
    std::ifstream in(source != nullptr && *source != '\0'
                         ? source
                         : "/etc/ssl/certs/ca-certificates.crt",
                     std::ios::binary);
    const std::string system(std::istreambuf_iterator<char>(in), {});
    constexpr std::string_view kEnd = "-----END CERTIFICATE-----\n";
    std::string out;
    size_t from = 0;
    for (int i = 0; i < kCertificates;) {
      const size_t begin = system.find("-----BEGIN CERTIFICATE-----", from);
      const size_t end =
          begin == std::string::npos ? begin : system.find(kEnd, begin);
      if (end == std::string::npos) {
        if (from == 0) std::abort();  // no certificate in the source
        from = 0;
        continue;
      }
      out.append(system, begin, end + kEnd.size() - begin);
      from = end + kEnd.size();
      ++i;
    }
    return out;
  }();
  return bundle;
}

// Base64 in lines of 64 characters, as `openssl base64` writes it.
std::string Base64Lines(std::string_view data) {
  constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve(data.size() / 3 * 4 * 65 / 64 + 8);
  size_t column = 0;
  auto put = [&](char c) {
    out.push_back(c);
    if (++column == 64) {
      out.push_back('\n');
      column = 0;
    }
  };
  size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    const uint32_t v = uint32_t(uint8_t(data[i])) << 16 |
                       uint32_t(uint8_t(data[i + 1])) << 8 |
                       uint8_t(data[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6)
      put(kAlphabet[(v >> shift) & 63]);
  }
  if (i < data.size()) {
    uint32_t v = uint32_t(uint8_t(data[i])) << 16;
    if (i + 1 < data.size()) v |= uint32_t(uint8_t(data[i + 1])) << 8;
    put(kAlphabet[v >> 18]);
    put(kAlphabet[(v >> 12) & 63]);
    put(i + 1 < data.size() ? kAlphabet[(v >> 6) & 63] : '=');
    put('=');
  }
  if (column != 0) out.push_back('\n');
  return out;
}

void Run(benchmark::State& state, const std::string& input) {
  size_t found = 0;
  double peak_ratio = 0;
  double result_ratio = 0;
  double allocations_per_certificate = 0;
  for (auto _ : state) {
    const size_t before = live_bytes.load();
    const size_t allocations_before = allocations.load();
    peak_bytes.store(before);
    auto certificates =
        varquil::sources::ParseFile(varquil::AsBytes(input), "");
    if (!certificates) {
      state.SkipWithError(certificates.error().message.c_str());
      return;
    }
    found = certificates->size();
    peak_ratio = double(peak_bytes.load() - before) / double(input.size());
    result_ratio = double(live_bytes.load() - before) / double(input.size());
    allocations_per_certificate =
        double(allocations.load() - allocations_before) / double(found);
    // Freeing the list is the caller's business, not the call's.
    state.PauseTiming();
    certificates->clear();
    certificates->shrink_to_fit();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["certificates"] = double(found);
  state.counters["input_MB"] = double(input.size()) / 1e6;
  state.counters["peak_ratio"] = peak_ratio;
  state.counters["result_ratio"] = result_ratio;
  state.counters["allocations_per_certificate"] = allocations_per_certificate;
  // The whole process, input and earlier benchmarks included: run one
  // benchmark at a time (--benchmark_filter) to read it.
  state.counters["max_rss_MB"] = double(usage.ru_maxrss) / 1e3;
}

void BM_ParseFilePemBundle(benchmark::State& state) { Run(state, PemBundle()); }
BENCHMARK(BM_ParseFilePemBundle)->Unit(benchmark::kMillisecond);

void BM_ParseFileBase64OfPemBundle(benchmark::State& state) {
  static const std::string input = Base64Lines(PemBundle());
  Run(state, input);
}
BENCHMARK(BM_ParseFileBase64OfPemBundle)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
