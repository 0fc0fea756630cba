// Decimal text of huge serial numbers and OID arcs, as a downloaded issuer
// certificate may carry them. Goal: a 1 MB serial number in under 0.5 s,
// and time growing no faster than n log^2 n with the length.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "asn1/der.h"
#include "asn1/oid.h"
#include "base/bytes.h"

namespace {

// INTEGER content of `size` bytes: positive, no redundant leading byte.
varquil::Bytes SerialOf(size_t size) {
  varquil::Bytes content(size);
  uint32_t state = 12345;
  for (uint8_t& byte : content) {
    state = state * 1103515245 + 12345;
    byte = static_cast<uint8_t>(state >> 16);
  }
  content[0] = 0x5a;
  return content;
}

void BM_SerialToDecimal(benchmark::State& state) {
  const varquil::Bytes content = SerialOf(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(varquil::asn1::IntegerToDecimal(content));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SerialToDecimal)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 20)
    ->Unit(benchmark::kMillisecond);

// OID content: "1.2." and one arc of `size` septets.
void BM_OidArcToDecimal(benchmark::State& state) {
  varquil::Bytes content = {0x2a};
  for (int64_t i = 0; i < state.range(0); ++i) {
    content.push_back(static_cast<uint8_t>(0x80 | (i * 37 % 128)));
  }
  content[1] |= 0x01;  // a minimal encoding: no leading 0x80
  content.back() &= 0x7f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(varquil::asn1::OidToString(content));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OidArcToDecimal)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 20)
    ->Unit(benchmark::kMillisecond);

// Many short arcs: the common shape, kept on the fast path.
void BM_OidManyShortArcs(benchmark::State& state) {
  varquil::Bytes content = {0x2a};
  for (int64_t i = 0; i < state.range(0); ++i) {
    content.push_back(static_cast<uint8_t>(i % 128));
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(varquil::asn1::OidToString(content));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OidManyShortArcs)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
