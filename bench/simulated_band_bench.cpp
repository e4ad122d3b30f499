// The simulated band (the driver simulator's whole workload) rendered in blocks of 4096
// samples. "xRealTime" is how many seconds of band one second of one core renders;
// 1 / xRealTime is the share of a core the simulator takes at that rate.

#include <benchmark/benchmark.h>

#include <complex>
#include <cstdint>
#include <vector>

#include "signals/simulated_band.h"

namespace zv {
namespace {

constexpr std::size_t kBlock = 4096;

// Arguments: sample rate, LO (Hz). At 250000: the six HF stations around 7.1 MHz, none
// around 7.4 MHz (the empty band's floor: noise only). At 2048000 both LOs take in all
// seven, the FM broadcast included.
void RenderBand(benchmark::State& state) {
  const double rateSps = static_cast<double>(state.range(0));
  signals::SimulatedBand band(rateSps, static_cast<double>(state.range(1)));
  std::vector<std::complex<float>> block(kBlock);
  for (auto _ : state) {
    band.Generate(block.data(), kBlock);
    benchmark::DoNotOptimize(block.data());
  }
  const double seconds = static_cast<double>(state.iterations()) * kBlock / rateSps;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBlock));
  state.counters["xRealTime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(RenderBand)
    ->ArgNames({"rate", "lo"})
    ->Args({250000, 7100000})
    ->Args({250000, 7400000})
    ->Args({2048000, 7100000})
    ->Args({2048000, 7400000});

}  // namespace
}  // namespace zv
