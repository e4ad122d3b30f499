// Per-block cost of the channel branch after downconversion, on 512-sample blocks at the
// VRX rate: SAM carrier recovery (carrier overlap-save filter, PLL AGC, per-sample loop with
// sin/cos), and the demodulator with its heaviest option set in each family (AM with the soft
// low-pass, CW with the peak resonators, NFM with de-emphasis and the 512-tap band-pass).
//
// "xRealTime" is how many VRXs at that rate one core could run through the stage
// (samples per second / Fv).

#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>

#include "dsp/aligned_vector.h"
#include "dsp/cx_agc.h"
#include "dsp/demodulator.h"
#include "dsp/modes.h"
#include "dsp/overlap_save_filter.h"
#include "dsp/sam_carrier.h"
#include "dsp/sample_types.h"
#include "bench_signals.h"

namespace zv {
namespace {

constexpr std::size_t kBlock = 512;

void Report(benchmark::State& state, double fvSps) {
  const double samples = static_cast<double>(state.iterations()) * kBlock;
  state.SetItemsProcessed(static_cast<std::int64_t>(samples));
  state.counters["xRealTime"] = benchmark::Counter(samples / fvSps, benchmark::Counter::kIsRate);
}

void SamCarrierBlock(benchmark::State& state) {
  constexpr double kRate = 12000.0;
  ChannelResponseDesigner designer;
  SamCarrierRecovery sam;
  sam.Reset(kRate);
  sam.Redesign(500.0, kRate, designer);
  CxAGC agc(kRate);
  const AlignedVector<cf32> input = bench::RandomBlock(kBlock, 1);
  AlignedVector<cf32> output(kBlock);
  for (auto _ : state) {
    sam.Process(input.data(), agc, output.data());
    benchmark::DoNotOptimize(output.data());
  }
  Report(state, kRate);
}
BENCHMARK(SamCarrierBlock);

void DemodulateBlock(benchmark::State& state, DemodSettings settings, double fvSps) {
  Demodulator demod;
  demod.Setup(fvSps, settings.mode, settings.fmSubMode);
  const AlignedVector<cf32> input = bench::RandomBlock(kBlock, 2);
  AlignedVector<float> audio(kBlock);
  for (auto _ : state) {
    demod.Process(input.data(), audio.data(), settings);
    benchmark::DoNotOptimize(audio.data());
  }
  Report(state, fvSps);
}

DemodSettings AmSoft() {
  DemodSettings s;
  s.mode = kModeAm;
  s.amSoftOn = true;
  return s;
}
DemodSettings CwPeak() {
  DemodSettings s;
  s.mode = kModeCw;
  s.cwPeakOn = true;
  return s;
}
DemodSettings NfmFiltered() {
  DemodSettings s;
  s.mode = kModeFm;
  s.fmSubMode = kNfm;
  s.deemphOn = true;
  s.pdbpfOn = true;
  return s;
}

BENCHMARK_CAPTURE(DemodulateBlock, AmSoft12k, AmSoft(), 12000.0);
BENCHMARK_CAPTURE(DemodulateBlock, CwPeak12k, CwPeak(), 12000.0);
BENCHMARK_CAPTURE(DemodulateBlock, NfmDeemphBandPass24k, NfmFiltered(), 24000.0);

}  // namespace
}  // namespace zv
