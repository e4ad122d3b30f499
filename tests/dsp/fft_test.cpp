#include "dsp/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "dsp/aligned_vector.h"
#include "dsp/sample_types.h"
#include "support/expect_near.h"

namespace zv {
namespace {

constexpr double kEps = 1.0 / (1 << 24);  // float unit round-off

// Error model: a float FFT adds relative rounding error of about eps per radix-2 stage, so
// the error vector of one transform has 2-norm <= c log2(N) eps ||X||, c ~ 1 for FFTW
// (accurate twiddles). That bounds every element, and is what structured signals (a
// tone's energy in one bin) are held to. For random signals the error spreads evenly:
// each element's rms is c log2(N) eps rms(X), errors are close to Gaussian, and the
// largest of up to 2^17 elements stays below 6 rms.
double NormBound(int order, double norm, int transforms) {
  return transforms * order * kEps * norm;
}

constexpr double kGaussianMaxOverRms = 6.0;

double ElementTolerance(int order, double rms, int transforms) {
  return kGaussianMaxOverRms * transforms * order * kEps * rms;
}

AlignedVector<cf32> RandomComplex(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  AlignedVector<cf32> v(n);
  for (cf32& x : v) x = cf32(uniform(rng), uniform(rng));
  return v;
}

AlignedVector<float> RandomReal(std::size_t n, unsigned seed, float low = -1.0f,
                                float high = 1.0f) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> uniform(low, high);
  AlignedVector<float> v(n);
  for (float& x : v) x = uniform(rng);
  return v;
}

// e^{j 2 pi bin n / N}, argument reduced exactly (integer bin n mod N) before the float cast.
AlignedVector<cf32> ComplexTone(std::size_t n, std::size_t bin) {
  AlignedVector<cf32> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double phase = 2.0 * std::numbers::pi * static_cast<double>((bin * i) % n) / n;
    v[i] = cf32(static_cast<float>(std::cos(phase)), static_cast<float>(std::sin(phase)));
  }
  return v;
}

template <typename T>
std::span<const T> Span(const AlignedVector<T>& v) {
  return v.span();
}

TEST(FftComplex, BinCentredToneGivesNAtItsBinAndZeroElsewhere) {
  for (int order = kFftMinOrder; order <= kFftMaxOrder; ++order) {
    SCOPED_TRACE(order);
    ComplexFft fft(order);
    const std::size_t n = fft.Size();
    ASSERT_EQ(n, std::size_t{1} << order);
    // A positive-frequency bin and a negative one (stored at N - 5).
    for (std::size_t bin : {n / 8 + 3, n - 5}) {
      AlignedVector<cf32> tone = ComplexTone(n, bin);
      AlignedVector<cf32> spectrum(n);
      fft.Forward(tone.data(), spectrum.data());
      AlignedVector<cf32> expected(n);
      expected[bin] = cf32(static_cast<float>(n), 0.0f);
      // ||X|| = N for a unit tone (N at one bin).
      EXPECT_TRUE(test::AllNear(Span(spectrum), Span(expected), NormBound(order, double(n), 1)));
    }
  }
}

TEST(FftComplex, InverseOfForwardRestoresTheSignalInPlaceAndOutOfPlace) {
  for (int order = kFftMinOrder; order <= kFftMaxOrder; ++order) {
    SCOPED_TRACE(order);
    ComplexFft fft(order);
    const std::size_t n = fft.Size();
    const AlignedVector<cf32> x = RandomComplex(n, 100 + order);
    // rms of a sample with both parts uniform in [-1, 1]: sqrt(2/3).
    const double tol = ElementTolerance(order, std::sqrt(2.0 / 3.0), 2);

    AlignedVector<cf32> source(n);
    std::memcpy(source.data(), x.data(), n * sizeof(cf32));
    AlignedVector<cf32> outOfPlace(n);
    fft.Forward(source.data(), outOfPlace.data());
    EXPECT_EQ(std::memcmp(source.data(), x.data(), n * sizeof(cf32)), 0) << "source modified";

    AlignedVector<cf32> inPlace(n);
    std::memcpy(inPlace.data(), x.data(), n * sizeof(cf32));
    fft.Forward(inPlace.data());
    EXPECT_TRUE(test::AllNear(Span(inPlace), Span(outOfPlace),
                              ElementTolerance(order, std::sqrt(2.0 / 3.0 * n), 2)));

    fft.Inverse(outOfPlace.data());
    fft.Inverse(inPlace.data());
    EXPECT_TRUE(test::AllNear(Span(outOfPlace), Span(x), tol));
    EXPECT_TRUE(test::AllNear(Span(inPlace), Span(x), tol));
  }
}

// Buffers inside a history or a struct need not be 64-byte aligned; FFTW's new-array
// execution would be undefined on them, so the plan must detour through its work buffer.
TEST(FftComplex, MisalignedBuffersGiveTheSameTransform) {
  const int order = 11;
  ComplexFft fft(order);
  const std::size_t n = fft.Size();
  const AlignedVector<cf32> x = RandomComplex(n, 7);
  AlignedVector<cf32> reference(n);
  fft.Forward(x.data(), reference.data());

  AlignedVector<cf32> srcStore(n + 1);
  AlignedVector<cf32> dstStore(n + 1);
  std::memcpy(srcStore.data() + 1, x.data(), n * sizeof(cf32));
  fft.Forward(srcStore.data() + 1, dstStore.data() + 1);
  const double tol = ElementTolerance(order, std::sqrt(2.0 / 3.0 * n), 2);
  EXPECT_TRUE(test::AllNear(std::span<const cf32>(dstStore.data() + 1, n), Span(reference), tol));

  fft.Forward(srcStore.data() + 1);
  EXPECT_TRUE(test::AllNear(std::span<const cf32>(srcStore.data() + 1, n), Span(reference), tol));
  fft.Inverse(srcStore.data() + 1);
  EXPECT_TRUE(test::AllNear(std::span<const cf32>(srcStore.data() + 1, n), Span(x),
                            ElementTolerance(order, std::sqrt(2.0 / 3.0), 2)));
}

TEST(FftComplex, OrdersOutsideNineToSeventeenAreRejected) {
  EXPECT_THROW(ComplexFft(kFftMinOrder - 1), std::invalid_argument);
  EXPECT_THROW(ComplexFft(kFftMaxOrder + 1), std::invalid_argument);
  EXPECT_THROW(RealFft(kFftMinOrder - 1), std::invalid_argument);
  EXPECT_THROW(RealFft(kFftMaxOrder + 1), std::invalid_argument);
}

// The packed layout, pinned by signals whose spectra are known exactly.
TEST(FftReal, PackedLayoutHoldsDcNyquistAndBinsWhereDocumented) {
  const int order = 9;
  RealFft fft(order);
  const std::size_t n = fft.Size();
  const std::size_t bin = 37;
  AlignedVector<float> x(n);
  // 0.25 + 0.5 (-1)^i + cos(2 pi bin i / N) - 0.75 sin(2 pi bin i / N):
  // X[0] = 0.25 N, X[N/2] = 0.5 N, X[bin] = N/2 (1 + 0.75 j).
  for (std::size_t i = 0; i < n; ++i) {
    const double phase = 2.0 * std::numbers::pi * static_cast<double>((bin * i) % n) / n;
    x[i] = static_cast<float>(0.25 + ((i % 2) ? -0.5 : 0.5) + std::cos(phase) -
                              0.75 * std::sin(phase));
  }
  AlignedVector<float> packed(n);
  fft.Forward(x.data(), packed.data());
  AlignedVector<float> expected(n);
  expected[0] = 0.25f * n;
  expected[1] = 0.5f * n;
  expected[2 * bin] = 0.5f * n;
  expected[2 * bin + 1] = 0.375f * n;
  // ||X||^2 = N^2 (0.25^2 + 0.5^2 + 2 x 0.5^2 x (1 + 0.75^2)) < (1.1 N)^2.
  EXPECT_TRUE(test::AllNear(Span(packed), Span(expected), NormBound(order, 1.1 * n, 1)));
}

// Every real plan against the (independently tested) complex plan on the same signal.
TEST(FftReal, PackedSpectrumMatchesTheComplexTransformAtAllOrders) {
  for (int order = kFftMinOrder; order <= kFftMaxOrder; ++order) {
    SCOPED_TRACE(order);
    RealFft real(order);
    ComplexFft complex(order);
    const std::size_t n = real.Size();
    const AlignedVector<float> x = RandomReal(n, 200 + order);
    AlignedVector<cf32> asComplex(n);
    for (std::size_t i = 0; i < n; ++i) asComplex[i] = cf32(x[i], 0.0f);
    complex.Forward(asComplex.data());
    AlignedVector<float> expected(n);
    expected[0] = asComplex[0].real();
    expected[1] = asComplex[n / 2].real();
    for (std::size_t k = 1; k < n / 2; ++k) {
      expected[2 * k] = asComplex[k].real();
      expected[2 * k + 1] = asComplex[k].imag();
    }
    AlignedVector<float> packed(n);
    real.Forward(x.data(), packed.data());
    // rms(x) = 1/sqrt(3), so rms(X) = sqrt(N/3); two transforms' errors.
    EXPECT_TRUE(test::AllNear(Span(packed), Span(expected),
                              ElementTolerance(order, std::sqrt(n / 3.0), 2)));
  }
}

TEST(FftReal, InverseOfForwardRestoresTheSignalInPlaceAndOutOfPlace) {
  for (int order = kFftMinOrder; order <= kFftMaxOrder; ++order) {
    SCOPED_TRACE(order);
    RealFft fft(order);
    const std::size_t n = fft.Size();
    const AlignedVector<float> x = RandomReal(n, 300 + order);
    const double tol = ElementTolerance(order, std::sqrt(1.0 / 3.0), 2);

    AlignedVector<float> source(n);
    std::memcpy(source.data(), x.data(), n * sizeof(float));
    AlignedVector<float> outOfPlace(n);
    fft.Forward(source.data(), outOfPlace.data());
    EXPECT_EQ(std::memcmp(source.data(), x.data(), n * sizeof(float)), 0) << "source modified";

    AlignedVector<float> inPlace(n);
    std::memcpy(inPlace.data(), x.data(), n * sizeof(float));
    fft.Forward(inPlace.data());
    EXPECT_TRUE(test::AllNear(Span(inPlace), Span(outOfPlace), 0.0));

    fft.Inverse(outOfPlace.data());
    fft.Inverse(inPlace.data());
    EXPECT_TRUE(test::AllNear(Span(outOfPlace), Span(x), tol));
    EXPECT_TRUE(test::AllNear(Span(inPlace), Span(x), tol));

    // Misaligned by one float: same numbers through the plan's work buffers.
    AlignedVector<float> shifted(n + 1);
    std::memcpy(shifted.data() + 1, x.data(), n * sizeof(float));
    fft.Forward(shifted.data() + 1);
    fft.Inverse(shifted.data() + 1);
    EXPECT_TRUE(test::AllNear(std::span<const float>(shifted.data() + 1, n), Span(x), tol));
  }
}

// The overlap-save filters rely on this: spectrum product == circular convolution. Means
// and an alternating component make DC and Nyquist carry much of the result, so a product
// that treated floats 0 and 1 as one complex bin would be far off.
TEST(FftReal, ProductOfPackedSpectraIsCircularConvolution) {
  const int order = 9;
  RealFft fft(order);
  const std::size_t n = fft.Size();
  const AlignedVector<float> a = RandomReal(n, 11, -0.5f, 1.0f);
  AlignedVector<float> b = RandomReal(n, 12, -1.0f, 1.0f);
  for (std::size_t i = 0; i < n; i += 2) b[i] += 0.6f;

  std::vector<double> expected(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = 0; k < n; ++k) expected[i] += double(a[k]) * b[(i + n - k) % n];
  }

  AlignedVector<float> spectrumA(n);
  AlignedVector<float> spectrumB(n);
  fft.Forward(a.data(), spectrumA.data());
  fft.Forward(b.data(), spectrumB.data());

  // The result is sum of N products of values up to 1.6, rms about sqrt(N) x 0.7; three
  // transforms contribute error relative to that scale.
  const double tol = ElementTolerance(order, std::sqrt(double(n)) * 1.6, 3);

  AlignedVector<float> product(n);
  MultiplyPackedSpectra(spectrumA.data(), spectrumB.data(), product.data(), n);
  fft.Inverse(product.data());
  EXPECT_TRUE(test::AllNear(Span(product), std::span<const double>(expected), tol));

  // In place, both as dst == a and through the two-argument form (src, srcDst).
  AlignedVector<float> inPlace(n);
  std::memcpy(inPlace.data(), spectrumA.data(), n * sizeof(float));
  MultiplyPackedSpectra(inPlace.data(), spectrumB.data(), inPlace.data(), n);
  fft.Inverse(inPlace.data());
  EXPECT_TRUE(test::AllNear(Span(inPlace), std::span<const double>(expected), tol));

  std::memcpy(inPlace.data(), spectrumB.data(), n * sizeof(float));
  MultiplyPackedSpectra(spectrumA.data(), inPlace.data(), n);
  fft.Inverse(inPlace.data());
  EXPECT_TRUE(test::AllNear(Span(inPlace), std::span<const double>(expected), tol));
}

// Receivers build their plans on their own threads; FFTW's planner is not re-entrant.
TEST(FftThreads, PlansBuiltConcurrentlyAllTransformCorrectly) {
  constexpr int kThreads = 4;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      for (int round = 0; round < 3; ++round) {
        const int order = 13 + (t + round) % 3;
        ComplexFft complex(order);
        RealFft real(order);
        const std::size_t n = complex.Size();
        AlignedVector<float> x = RandomReal(n, 400 + t);
        AlignedVector<float> y(n);
        real.Forward(x.data(), y.data());
        real.Inverse(y.data());
        AlignedVector<cf32> tone = ComplexTone(n, 5);
        complex.Forward(tone.data());
        if (!test::AllNear(Span(y), Span(x), ElementTolerance(order, 0.6, 2)) ||
            std::abs(tone[5] - cf32(float(n), 0.0f)) > NormBound(order, double(n), 1)) {
          ++failures[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace zv
