// FFT throughput at orders 9 to 15: one forward and one inverse transform per iteration,
// the pair every overlap-save block and every spectrum line costs. Items are points, so
// "items_per_second" compares sizes directly; orders up to 12 run FFTW_MEASURE plans, the
// larger ones FFTW_ESTIMATE plans (see fft.h).

#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>

#include "dsp/aligned_vector.h"
#include "dsp/fft.h"
#include "dsp/sample_types.h"

namespace zv {
namespace {

void ComplexForwardInverse(benchmark::State& state) {
  ComplexFft fft(static_cast<int>(state.range(0)));
  const std::size_t n = fft.Size();
  AlignedVector<cf32> signal(n);
  AlignedVector<cf32> spectrum(n);
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  for (cf32& x : signal) x = cf32(uniform(rng), uniform(rng));
  for (auto _ : state) {
    fft.Forward(signal.data(), spectrum.data());
    fft.Inverse(spectrum.data());
    benchmark::DoNotOptimize(spectrum.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

void RealForwardInverse(benchmark::State& state) {
  RealFft fft(static_cast<int>(state.range(0)));
  const std::size_t n = fft.Size();
  AlignedVector<float> signal(n);
  AlignedVector<float> spectrum(n);
  std::mt19937 rng(2);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  for (float& x : signal) x = uniform(rng);
  for (auto _ : state) {
    fft.Forward(signal.data(), spectrum.data());
    fft.Inverse(spectrum.data());
    benchmark::DoNotOptimize(spectrum.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

BENCHMARK(ComplexForwardInverse)->DenseRange(9, 15);
BENCHMARK(RealForwardInverse)->DenseRange(9, 15);

}  // namespace
}  // namespace zv
