// Noise blanker (512 complex samples: magnitude, running average, gate), noise reducer
// (512 audio samples through the 32-tap LMS line enhancer) and the squelch gain, per
// block. "xRealTime" is how many receivers one core could run at the given rate.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "bench_signals.h"
#include "dsp/aligned_vector.h"
#include "dsp/modes.h"
#include "dsp/noise_blanker.h"
#include "dsp/noise_reducer.h"
#include "dsp/squelch.h"

namespace zv {
namespace {

constexpr std::size_t kBlock = 512;

void ReportRealTime(benchmark::State& state, double rateSps) {
  const double seconds = static_cast<double>(state.iterations()) * kBlock / rateSps;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBlock));
  state.counters["xRealTime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

// Wide band at a 192 kHz input: the rate where the blanker costs most.
void BlankWide(benchmark::State& state) {
  NoiseBlanker nb;
  const AlignedVector<cf32> input = bench::RandomBlock(kBlock, 1);
  AlignedVector<cf32> block(kBlock);
  for (auto _ : state) {
    std::copy(input.begin(), input.end(), block.begin());
    nb.Blank(block.data(), NoiseBlanker::AveragingWeight(192000.0), 0.5f);
    benchmark::DoNotOptimize(block.data());
  }
  ReportRealTime(state, 192000.0);
}
BENCHMARK(BlankWide);

void ReduceAudio(benchmark::State& state) {
  NoiseReducer nr;
  std::mt19937 rng(2);
  std::uniform_real_distribution<float> uniform(-0.2f, 0.2f);
  AlignedVector<float> input(kBlock);
  for (float& x : input) x = uniform(rng);
  AlignedVector<float> block(kBlock);
  for (auto _ : state) {
    std::copy(input.begin(), input.end(), block.begin());
    nr.Reduce(block.data(), true, 100.0f, static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(block.data());
  }
  ReportRealTime(state, 12000.0);
}
BENCHMARK(ReduceAudio)->Arg(kModeUsb)->Arg(kModeCw);

void SquelchGain(benchmark::State& state) {
  Squelch sq;
  sq.Reset();
  AlignedVector<float> block(kBlock);
  for (auto _ : state) {
    sq.Decide(1e-3, true, -80.0f, kModeUsb);
    sq.ApplyGain(block.data(), kBlock);
    benchmark::DoNotOptimize(block.data());
  }
  ReportRealTime(state, 12000.0);
}
BENCHMARK(SquelchGain);

}  // namespace
}  // namespace zv
