// The downconversion path of one receiver, stage by stage and whole, on 512-sample blocks.
//
// - Mixer: one block shifted by the receiver's offset (VOLK rotator).
// - HalfRateStage: one decimate-by-2 stage on a 512-sample block, the polyphase/symmetric
//   kernel against the plain convolution (HalfRateStageReference) and against the general
//   polyphase FirMultirate (a VOLK dot product per output) with the same taps.
// - TDnSample: the fractional decimator on one block at R1 for the three kernels.
// - Downconverter: the whole path, Fin → 12000 (SSB rates), input blocks fed one after the
//   other as the receiver does.
//
// One iteration is one 512-sample input block, so the Time column is the time per block.
// "xRealTime" is how many streams at the stage's own input rate one core could run through it
// (input samples per second / that rate).

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "dsp/aligned_vector.h"
#include "dsp/band_limiter.h"
#include "dsp/dn_sample.h"
#include "dsp/downconverter.h"
#include "dsp/fir_filter.h"
#include "dsp/half_rate_stage.h"
#include "dsp/mixer.h"
#include "dsp/sample_types.h"
#include "bench_signals.h"

namespace zv {
namespace {

constexpr std::size_t kBlock = 512;

void Report(benchmark::State& state, double inputRateSps) {
  const double samples = static_cast<double>(state.iterations()) * kBlock;
  state.SetItemsProcessed(static_cast<std::int64_t>(samples));
  state.counters["xRealTime"] =
      benchmark::Counter(samples / inputRateSps, benchmark::Counter::kIsRate);
}

void MixerBlock(benchmark::State& state) {
  constexpr double kRate = 2048000.0;
  Mixer mixer;
  const AlignedVector<cf32> input = bench::RandomBlock(kBlock, 1);
  AlignedVector<cf32> output(kBlock);
  for (auto _ : state) {
    mixer.Process(input.data(), output.data(), 412345.0, 1.5, kRate, false);
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  Report(state, kRate);
}

// Every variant restores its 512 inputs before each call (the stage works in place), so the
// copy is in all figures alike. Stage A's rate, 2.048 MS/s, is the reference for xRealTime.
template <typename Stage>
void HalfRate(benchmark::State& state) {
  const HalfRateFilter filter = state.range(0) == 62 ? HalfRateFilter::kTaps62 : HalfRateFilter::kTaps34;
  Stage stage(filter);
  const AlignedVector<cf32> input = bench::RandomBlock(kBlock, 2);
  AlignedVector<cf32> work(kBlock);
  for (auto _ : state) {
    std::memcpy(work.data(), input.data(), kBlock * sizeof(cf32));
    benchmark::DoNotOptimize(stage.Process(work.data(), kBlock));
    benchmark::ClobberMemory();
  }
  Report(state, 2048000.0);
}

void HalfRateFirMultirate(benchmark::State& state) {
  const HalfRateFilter filter = state.range(0) == 62 ? HalfRateFilter::kTaps62 : HalfRateFilter::kTaps34;
  FirMultirateRealTapsComplex stage(HalfRateTaps(filter), 1, 0, 2, 0);
  const AlignedVector<cf32> input = bench::RandomBlock(kBlock, 2);
  AlignedVector<cf32> work(kBlock);
  for (auto _ : state) {
    std::memcpy(work.data(), input.data(), kBlock * sizeof(cf32));
    benchmark::DoNotOptimize(stage.Filter(work.data(), kBlock));
    benchmark::ClobberMemory();
  }
  Report(state, 2048000.0);
}

// Arguments: R1, Fc, kernel (0: N = 41, 1: MFM N = 35, 2: broadcast table N = 13).
void FractionalDecimator(benchmark::State& state) {
  const double r1 = static_cast<double>(state.range(0));
  const double fc = static_cast<double>(state.range(1));
  TDnSample dn;
  dn.Setup(r1 / fc, state.range(2) == 2, state.range(2) == 1);
  const AlignedVector<cf32> input = bench::RandomBlock(kBlock, 3);
  AlignedVector<cf32> output(kBlock + 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(dn.Run(input.data(), kBlock, output.data()));
    benchmark::ClobberMemory();
  }
  Report(state, r1);
}

void WholeDownconverter(benchmark::State& state) {
  const double fin = static_cast<double>(state.range(0));
  constexpr double kFc = 12000.0;
  Downconverter dc;
  dc.Setup(fin, kFc, false, false);
  ChannelResponseDesigner designer;
  const BandEdges edges = BandLimitEdges(4, 0, kFc, 200.0, 2700.0, 0.1 * fin, fin, true);
  const DownconverterParams params{0.1 * fin, 0.0, false, edges.loHz, edges.hiHz};
  const AlignedVector<cf32> input = bench::RandomBlock(kBlock, 4);
  AlignedVector<cf32> r1(kBlock);
  AlignedVector<cf32> chain(kBlock);
  for (auto _ : state) {
    if (dc.ProcessToR1(input.data(), params, designer, r1.data())) {
      dc.ProcessToChain(r1.data(), chain.data());
    }
    benchmark::ClobberMemory();
  }
  Report(state, fin);
}

BENCHMARK(MixerBlock);
BENCHMARK(HalfRate<HalfRateStage>)->Name("HalfRateStage")->Arg(34)->Arg(62);
BENCHMARK(HalfRate<HalfRateStageReference>)->Name("HalfRateStageReference")->Arg(34)->Arg(62);
BENCHMARK(HalfRateFirMultirate)->Arg(34)->Arg(62);
BENCHMARK(FractionalDecimator)
    ->Args({64000, 12000, 0})
    ->Args({88200, 48000, 1})
    ->Args({512000, 192000, 2});
BENCHMARK(WholeDownconverter)->Arg(48000)->Arg(192000)->Arg(2048000);

}  // namespace
}  // namespace zv
