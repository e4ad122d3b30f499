// The receiver's notch pool on one 512-sample block at 12000 Hz, with 0 to 4 notches
// enabled: the cost per notch is the oscillator, two complex products and three biquad
// sections in double precision per sample. With none enabled the pool only checks the flags.
//
// One iteration is one block, so the Time column is the time per block; "xRealTime" is how
// many 12 kHz receivers one core could run through the pool.

#include <benchmark/benchmark.h>

#include "dsp/notch.h"
#include "bench_signals.h"

namespace zv {
namespace {

constexpr double kRateSps = 12000.0;

void BM_NotchPool(benchmark::State& state) {
  const int enabled = static_cast<int>(state.range(0));
  CNotchPool pool(kRateSps);
  NotchSettings settings[CNotchPool::kNotches];
  const float freqsHz[CNotchPool::kNotches] = {-2200.0f, -400.0f, 1000.0f, 2700.0f};
  for (int k = 0; k < CNotchPool::kNotches; ++k) {
    settings[k] = {k < enabled, freqsHz[k], 100.0f};
  }
  AlignedVector<cf32> block = bench::RandomBlock(CNotchPool::kBlock, 1);
  for (auto _ : state) {
    pool.Process(block.data(), settings);
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
  const double samples = static_cast<double>(state.iterations()) * CNotchPool::kBlock;
  state.SetItemsProcessed(static_cast<std::int64_t>(samples));
  state.counters["xRealTime"] = benchmark::Counter(samples / kRateSps, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NotchPool)->DenseRange(0, 4);

}  // namespace
}  // namespace zv
