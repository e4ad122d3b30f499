// The two FIR shapes of the receiver's per-block work, on its 512-sample block:
//
// - one decimate-by-2 stage with 34 taps on complex samples. Real taps (the low-pass as
//   designed) are compared with the same taps held as complex values with zero imaginary
//   parts, which costs twice the multiplications;
// - one 2048-point overlap-save block with hop 512 (slide the history, forward FFT,
//   multiply by the filter's response, inverse FFT, keep the last 512), complex, and the
//   4096-point real version of the broadcast-FM filters.
//
// "xRealTime48k" is how many 48 kHz streams one core could run through the stage
// (input samples per second / 48000).

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <random>
#include <vector>

#include "dsp/aligned_vector.h"
#include "dsp/fft.h"
#include "dsp/fir_design.h"
#include "dsp/fir_filter.h"
#include "dsp/sample_types.h"
#include "bench_signals.h"

namespace zv {
namespace {

constexpr std::size_t kBlock = 512;

void ReportBlocks(benchmark::State& state) {
  const double samples = static_cast<double>(state.iterations()) * kBlock;
  state.SetItemsProcessed(static_cast<std::int64_t>(samples));
  state.counters["xRealTime48k"] =
      benchmark::Counter(samples / 48000.0, benchmark::Counter::kIsRate);
}

std::vector<double> HalfBandLowPass(std::size_t taps) {
  std::vector<double> h(taps);
  DesignFirLowPass(0.25, h.data(), taps);
  return h;
}

template <typename Tap>
void Decimate2By34Taps(benchmark::State& state) {
  const std::vector<double> designed = HalfBandLowPass(34);
  std::vector<Tap> taps(designed.begin(), designed.end());
  FirMultirate<cf32, Tap> decimator(taps, 1, 0, 2, 0);
  const AlignedVector<cf32> input = bench::RandomBlock(kBlock, 3);
  AlignedVector<cf32> output(kBlock / 2);
  for (auto _ : state) {
    benchmark::DoNotOptimize(decimator.Filter(input.data(), output.data(), kBlock));
    benchmark::ClobberMemory();
  }
  ReportBlocks(state);
}

void OverlapSaveComplex2048(benchmark::State& state) {
  constexpr std::size_t kSize = 2048;
  ComplexFft fft(11);
  // Response of a 1537-tap channel filter, as the receiver builds it.
  std::vector<double> designed(1537);
  DesignFirLowPass(0.1, designed.data(), designed.size());
  AlignedVector<cf32> response(kSize);
  for (std::size_t k = 0; k < designed.size(); ++k) response[k] = cf32(float(designed[k]), 0.0f);
  fft.Forward(response.data());

  const AlignedVector<cf32> block = bench::RandomBlock(kBlock, 4);
  AlignedVector<cf32> history(kSize);
  AlignedVector<cf32> spectrum(kSize);
  AlignedVector<cf32> output(kBlock);
  for (auto _ : state) {
    std::memmove(history.data(), history.data() + kBlock, (kSize - kBlock) * sizeof(cf32));
    std::memcpy(history.data() + kSize - kBlock, block.data(), kBlock * sizeof(cf32));
    fft.Forward(history.data(), spectrum.data());
    for (std::size_t k = 0; k < kSize; ++k) spectrum[k] *= response[k];
    fft.Inverse(spectrum.data());
    std::memcpy(output.data(), spectrum.data() + kSize - kBlock, kBlock * sizeof(cf32));
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  ReportBlocks(state);
}

// One forward transform shared by two filters (pilot and RDS band-passes), two inverses.
void OverlapSaveReal4096TwoFilters(benchmark::State& state) {
  constexpr std::size_t kSize = 4096;
  RealFft fft(12);
  AlignedVector<float> pilot(kSize);
  AlignedVector<float> rds(kSize);
  std::vector<double> designed(3565);
  DesignFirBandPass(18800.0 / 192000.0, 19200.0 / 192000.0, designed.data(), designed.size());
  for (std::size_t k = 0; k < designed.size(); ++k) pilot[k] = float(designed[k]);
  designed.resize(3585);
  DesignFirBandPass(54500.0 / 192000.0, 59500.0 / 192000.0, designed.data(), designed.size());
  for (std::size_t k = 0; k < designed.size(); ++k) rds[k] = float(designed[k]);
  fft.Forward(pilot.data());
  fft.Forward(rds.data());

  std::mt19937 rng(5);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  AlignedVector<float> block(kBlock);
  for (float& x : block) x = uniform(rng);
  AlignedVector<float> history(kSize);
  AlignedVector<float> spectrum(kSize);
  AlignedVector<float> product(kSize);
  for (auto _ : state) {
    std::memmove(history.data(), history.data() + kBlock, (kSize - kBlock) * sizeof(float));
    std::memcpy(history.data() + kSize - kBlock, block.data(), kBlock * sizeof(float));
    fft.Forward(history.data(), spectrum.data());
    MultiplyPackedSpectra(spectrum.data(), pilot.data(), product.data(), kSize);
    fft.Inverse(product.data());
    benchmark::DoNotOptimize(product.data());
    MultiplyPackedSpectra(spectrum.data(), rds.data(), product.data(), kSize);
    fft.Inverse(product.data());
    benchmark::DoNotOptimize(product.data());
    benchmark::ClobberMemory();
  }
  ReportBlocks(state);
}

BENCHMARK(Decimate2By34Taps<float>)->Name("Decimate2By34Taps/realTaps");
BENCHMARK(Decimate2By34Taps<cf32>)->Name("Decimate2By34Taps/complexTaps");
BENCHMARK(OverlapSaveComplex2048);
BENCHMARK(OverlapSaveReal4096TwoFilters);

}  // namespace
}  // namespace zv
