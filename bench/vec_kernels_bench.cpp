// Each VOLK-backed kernel against its plain reference loop, at the receiver's block size
// (512) and a spectrum-sized block (4096), in samples per second. These figures decide
// which kernels stay on VOLK: compare "<kernel>/volk" with "<kernel>/plain" at the same size.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <type_traits>

#include "dsp/aligned_vector.h"
#include "dsp/sample_types.h"
#include "dsp/vec_kernels.h"

namespace zv {
namespace {

// Fills n elements with uniform draws in [-1, 1) from a seeded generator, so every run and both
// variants of a pair see the same data; a cf32 takes two draws, real then imaginary, and any other
// T takes one.
template <typename T>
AlignedVector<T> RandomVector(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  AlignedVector<T> v(n);
  for (T& x : v) {
    if constexpr (std::is_same_v<T, cf32>) {
      x = {dist(rng), dist(rng)};
    } else {
      x = dist(rng);
    }
  }
  return v;
}

// Plain function pointer type of a two-input kernel (inputs, output, element count), so any kernel
// with that shape can be a template argument.
template <typename Out, typename In1, typename In2>
using BinaryKernel = void (*)(const In1*, const In2*, Out*, std::size_t);

// Taking the kernel as a template argument makes each instantiation call it directly.
// DoNotOptimize and ClobberMemory keep the output stores from being discarded, and counting items
// as iterations times n turns the reported rate into samples per second.
template <typename Out, typename In1, typename In2, BinaryKernel<Out, In1, In2> Kernel>
void Binary(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const AlignedVector<In1> a = RandomVector<In1>(n, 1);
  const AlignedVector<In2> b = RandomVector<In2>(n, 2);
  AlignedVector<Out> out(n);
  for (auto _ : state) {
    Kernel(a.data(), b.data(), out.data(), n);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

// One cf32 input per element, written out as Out; the registrations below use float for the
// magnitude kernels.
template <typename Out, void (*Kernel)(const cf32*, Out*, std::size_t)>
void Unary(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const AlignedVector<cf32> a = RandomVector<cf32>(n, 1);
  AlignedVector<Out> out(n);
  for (auto _ : state) {
    Kernel(a.data(), out.data(), n);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

// The function pointer type decides which DotProduct overload is taken from the Result, In1 and
// In2 types; the result goes through DoNotOptimize so the sum is not dropped.
template <typename Result, typename In1, typename In2,
          Result (*Kernel)(const In1*, const In2*, std::size_t)>
void Dot(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const AlignedVector<In1> a = RandomVector<In1>(n, 1);
  const AlignedVector<In2> b = RandomVector<In2>(n, 2);
  for (auto _ : state) {
    Result r = Kernel(a.data(), b.data(), n);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

// The returned double is passed back as the next call's third argument, so each block continues
// from where the previous one ended instead of restarting at zero.
template <double (*Kernel)(const cf32*, double, double, cf32*, std::size_t)>
void Rotator(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const AlignedVector<cf32> in = RandomVector<cf32>(n, 1);
  AlignedVector<cf32> out(n);
  double phase = 0.0;
  for (auto _ : state) {
    phase = Kernel(in.data(), 0.1234, phase, out.data(), n);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

// The receiver's block size and a spectrum-sized block, applied to every registration.
void Sizes(benchmark::internal::Benchmark* b) { b->Arg(512)->Arg(4096); }

// Registers one pair, each at both sizes from Sizes. The template arguments passed in are wrapped
// in parentheses because their commas would otherwise split the macro arguments.
#define ZV_BENCH_PAIR(name, volkFn, plainFn)                         \
  BENCHMARK(volkFn)->Name(std::string(name) + "/volk")->Apply(Sizes); \
  BENCHMARK(plainFn)->Name(std::string(name) + "/plain")->Apply(Sizes)

ZV_BENCH_PAIR("ComplexMultiply", (Binary<cf32, cf32, cf32, ComplexMultiply>),
              (Binary<cf32, cf32, cf32, ComplexMultiplyReference>));
ZV_BENCH_PAIR("ComplexMultiplyConjugate", (Binary<cf32, cf32, cf32, ComplexMultiplyConjugate>),
              (Binary<cf32, cf32, cf32, ComplexMultiplyConjugateReference>));
ZV_BENCH_PAIR("ComplexMultiplyReal", (Binary<cf32, cf32, float, ComplexMultiplyReal>),
              (Binary<cf32, cf32, float, ComplexMultiplyRealReference>));
ZV_BENCH_PAIR("Magnitude", (Unary<float, Magnitude>), (Unary<float, MagnitudeReference>));
ZV_BENCH_PAIR("MagnitudeSquared", (Unary<float, MagnitudeSquared>),
              (Unary<float, MagnitudeSquaredReference>));
ZV_BENCH_PAIR("DotRealReal", (Dot<float, float, float, DotProduct>),
              (Dot<float, float, float, DotProductReference>));
ZV_BENCH_PAIR("DotComplexReal", (Dot<cf32, cf32, float, DotProduct>),
              (Dot<cf32, cf32, float, DotProductReference>));
ZV_BENCH_PAIR("DotComplexComplex", (Dot<cf32, cf32, cf32, DotProduct>),
              (Dot<cf32, cf32, cf32, DotProductReference>));
ZV_BENCH_PAIR("Rotate", (Rotator<Rotate>), (Rotator<RotateReference>));

}  // namespace
}  // namespace zv
