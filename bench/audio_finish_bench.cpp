// The audio finish of one receiver per 512-sample block at Fv 12000 -> 48000 (gain,
// output limiter, interpolation by 4 through 228 taps, routing), the same to 192000
// (4 then 4), and the output resampler's Put (13 taps per output and channel, 512 outputs).
// Time per iteration is the cost of one block; "xRealTime" is how many receivers one core
// could run at Fv (block rate Fv / 512).

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "dsp/aligned_vector.h"
#include "dsp/audio_finish.h"
#include "dsp/out_resamp.h"

namespace zv {
namespace {

constexpr std::size_t kBlock = 512;

AlignedVector<float> RandomBlock(unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> uniform(-0.1f, 0.1f);
  AlignedVector<float> v(kBlock);
  for (float& x : v) x = uniform(rng);
  return v;
}

void ReportRealTime(benchmark::State& state, double fvSps) {
  const double seconds = static_cast<double>(state.iterations()) * kBlock / fvSps;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBlock));
  state.counters["xRealTime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

void FinishMono(benchmark::State& state) {
  const double fout = static_cast<double>(state.range(0));
  AudioFinisher finisher(12000.0, fout);
  const AlignedVector<float> input = RandomBlock(1);
  AlignedVector<float> left(AudioFinisher::kMaxOutput), right(AudioFinisher::kMaxOutput);
  FinishSettings settings;
  for (auto _ : state) {
    benchmark::DoNotOptimize(finisher.Finish(input.data(), settings, left.data(), right.data()));
    benchmark::ClobberMemory();
  }
  ReportRealTime(state, 12000.0);
}
BENCHMARK(FinishMono)->Arg(48000)->Arg(192000);

void OutResampPut(benchmark::State& state) {
  COutResamp resampler;
  resampler.SetNominalStep(static_cast<double>(state.range(0)) / 48000.0);
  const AlignedVector<float> left = RandomBlock(2), right = RandomBlock(3);
  AlignedVector<float> l(kBlock), r(kBlock);
  for (auto _ : state) {
    resampler.Put(left.data(), right.data());
    while (resampler.Take(l.data(), r.data())) {
    }
    benchmark::ClobberMemory();
  }
  ReportRealTime(state, 48000.0);
}
BENCHMARK(OutResampPut)->Arg(48000)->Arg(44100);

}  // namespace
}  // namespace zv
