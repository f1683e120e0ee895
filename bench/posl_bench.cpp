// Times the complement step beside a plain copy of the same string, the least that the step
// costs: it takes its argument by value.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "sequence/inv_posl.h"

namespace {

std::string sample(std::int64_t size) {
  std::string s;
  for (std::int64_t i = 0; i < size; ++i) s += (i * 7 % 5 < 2) ? '1' : '0';
  return s;
}

void BM_Copy(benchmark::State& state) {
  const std::string posl = sample(state.range(0));
  for (auto _ : state) {
    std::string copy = posl;
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_InvPosl(benchmark::State& state) {
  const std::string posl = sample(state.range(0));
  for (auto _ : state) {
    std::string complement = inv_posl(posl);
    benchmark::DoNotOptimize(complement.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_Copy)->Arg(32)->Arg(4 << 10)->Arg(1 << 20);
BENCHMARK(BM_InvPosl)->Arg(32)->Arg(4 << 10)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
