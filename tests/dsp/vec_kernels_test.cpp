#include "dsp/vec_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <random>
#include <span>
#include <type_traits>
#include <vector>

#include "dsp/aligned_vector.h"
#include "dsp/sample_types.h"
#include "support/expect_near.h"

namespace zv {
namespace {

using test::AllNear;

// Unit roundoff of float: one rounding moves a result by at most kU relative.
constexpr double kU = 0x1p-24;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Higham's γ_k = k u / (1 - k u): the relative error bound of k chained float roundings,
// e.g. a sum of k products in any order.
double Gamma(double k) { return k * kU / (1.0 - k * kU); }

// Sizes around the SIMD widths: 0, odd tails, one block, a block plus an odd tail.
constexpr std::size_t kSizes[] = {0, 1, 3, 7, 512, 1001};

// Byte offsets from a 64-byte boundary for the first input (and the outputs) and for the
// second input. Together they make VOLK's dispatcher run its aligned and its unaligned
// implementations, with 32-byte (AVX) but not 64-byte (AVX-512) alignment, and with one
// operand aligned and the other not, as a FIR's sliding signal pointer and fixed taps are.
struct Placement {
  std::size_t firstBytes;
  std::size_t secondBytes;
};
constexpr Placement kPlacements[] = {{0, 0}, {8, 8}, {32, 32}, {8, 0}, {0, 8}};

// Per-sample relative error bound of the oscillator against exact arithmetic. A segment's
// start phasor carries one rounding of cos and sin (≤ u); each later sample is one complex
// product further along, and each product adds the step phasor's own rounding (≤ u) plus the
// product's rounding (≤ √2 γ_2 ≈ 2.83 u): < 4 u per sample over at most
// kOscillatorSegment - 1 samples. Applying it to the input is one more product, and VOLK's
// four-lane recurrence builds its lanes with up to three extra products: 8 u covers both.
const double kOscillatorRelTol = (4.0 * kOscillatorSegment + 8.0) * kU;

template <typename T>
void FillRandom(std::mt19937& rng, std::span<T> out) {
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  for (T& x : out) {
    if constexpr (std::is_same_v<T, cf32>) {
      x = {dist(rng), dist(rng)};
    } else {
      x = dist(rng);
    }
  }
}

// n random elements starting `offsetBytes` past the start of a 64-byte aligned buffer.
template <typename T>
struct OffsetVector {
  OffsetVector(std::mt19937& rng, std::size_t n, std::size_t offsetBytes)
      : storage(n + offsetBytes / sizeof(T)),
        data(storage.data() + offsetBytes / sizeof(T)),
        size(n) {
    FillRandom(rng, span());
  }
  std::span<T> span() { return {data, size}; }
  std::span<const T> view() const { return {data, size}; }
  AlignedVector<T> storage;
  T* data;
  std::size_t size;
};

template <typename T>
std::span<const T> Span(const std::vector<T>& v) {
  return {v.data(), v.size()};
}

TEST(VecKernelsElementwise, MatchReferencesAtEverySizeAndPlacement) {
  // Tolerances, relative to |expected|:
  //  - a complex product: each part is two products and a sum, ≤ γ_2 (|ar br| + |ai bi|)
  //    ≤ γ_2 |a||b| from exact, so ≤ √2 γ_2 |ab| as a complex number; two implementations
  //    (the SIMD one may fuse a multiply-add) differ by at most twice that, < 6 u.
  //  - complex × real: each part is one correctly rounded product; ≤ u each, 2 u apart.
  //  - |z|² of non-negative terms: ≤ 2 u from exact; |z| halves that under the square root
  //    and adds the root's own rounding: ≤ 2 u. Two implementations: 4 u, plus second-order
  //    terms: 5 u.
  std::mt19937 rng(20240611);
  for (std::size_t n : kSizes) {
    for (const Placement& at : kPlacements) {
      SCOPED_TRACE(testing::Message() << "n = " << n << ", offsets " << at.firstBytes << "/"
                                      << at.secondBytes << " bytes");
      OffsetVector<cf32> a(rng, n, at.firstBytes);
      OffsetVector<cf32> b(rng, n, at.secondBytes);
      OffsetVector<float> r(rng, n, at.secondBytes);
      OffsetVector<cf32> fast(rng, n, at.firstBytes);
      OffsetVector<float> fastReal(rng, n, at.firstBytes);
      std::vector<cf32> ref(n);
      std::vector<float> refReal(n);

      ComplexMultiply(a.data, b.data, fast.data, n);
      ComplexMultiplyReference(a.data, b.data, ref.data(), n);
      EXPECT_TRUE(AllNear(fast.view(), Span(ref), 0.0, 6 * kU)) << "ComplexMultiply";

      ComplexMultiplyConjugate(a.data, b.data, fast.data, n);
      ComplexMultiplyConjugateReference(a.data, b.data, ref.data(), n);
      EXPECT_TRUE(AllNear(fast.view(), Span(ref), 0.0, 6 * kU)) << "ComplexMultiplyConjugate";

      ComplexMultiplyReal(a.data, r.data, fast.data, n);
      ComplexMultiplyRealReference(a.data, r.data, ref.data(), n);
      EXPECT_TRUE(AllNear(fast.view(), Span(ref), 0.0, 2 * kU)) << "ComplexMultiplyReal";

      Magnitude(a.data, fastReal.data, n);
      MagnitudeReference(a.data, refReal.data(), n);
      EXPECT_TRUE(AllNear(fastReal.view(), Span(refReal), 0.0, 5 * kU)) << "Magnitude";

      MagnitudeSquared(a.data, fastReal.data, n);
      MagnitudeSquaredReference(a.data, refReal.data(), n);
      EXPECT_TRUE(AllNear(fastReal.view(), Span(refReal), 0.0, 5 * kU)) << "MagnitudeSquared";
    }
  }
}

TEST(VecKernelsElementwise, ReferencesFollowTheDefinitions) {
  // Small integers multiply exactly in float, so these are exact.
  const std::vector<cf32> a = {{1, 2}, {-3, 4}, {0, -1}};
  const std::vector<cf32> b = {{3, 4}, {2, -1}, {0, -1}};
  const std::vector<float> r = {2, -0.5f, 3};
  std::vector<cf32> out(3);
  std::vector<float> outReal(3);

  ComplexMultiplyReference(a.data(), b.data(), out.data(), 3);
  EXPECT_TRUE(AllNear(Span(out), Span(std::vector<cf32>{{-5, 10}, {-2, 11}, {-1, 0}}), 0.0));
  ComplexMultiplyConjugateReference(a.data(), b.data(), out.data(), 3);
  EXPECT_TRUE(AllNear(Span(out), Span(std::vector<cf32>{{11, 2}, {-10, 5}, {1, 0}}), 0.0));
  ComplexMultiplyRealReference(a.data(), r.data(), out.data(), 3);
  EXPECT_TRUE(AllNear(Span(out), Span(std::vector<cf32>{{2, 4}, {1.5f, -2}, {0, -3}}), 0.0));
  MagnitudeSquaredReference(b.data(), outReal.data(), 3);
  EXPECT_TRUE(AllNear(Span(outReal), Span(std::vector<float>{25, 5, 1}), 0.0));
  MagnitudeReference(b.data(), outReal.data(), 3);
  EXPECT_TRUE(AllNear(Span(outReal), Span(std::vector<double>{5, std::sqrt(5.0), 1}), 0.0, kU));
}

TEST(VecKernelsElementwise, InPlaceEqualsOutOfPlace) {
  std::mt19937 rng(7);
  for (const Placement& at : kPlacements) {
    SCOPED_TRACE(testing::Message() << "offsets " << at.firstBytes << "/" << at.secondBytes);
    constexpr std::size_t kN = 1001;
    OffsetVector<cf32> a(rng, kN, at.firstBytes);
    OffsetVector<cf32> b(rng, kN, at.secondBytes);
    OffsetVector<float> r(rng, kN, at.secondBytes);
    OffsetVector<cf32> outOfPlace(rng, kN, at.firstBytes);
    OffsetVector<cf32> io(rng, kN, at.firstBytes);

    const auto check = [&](const char* what) {
      EXPECT_TRUE(AllNear(io.view(), outOfPlace.view(), 0.0)) << what;
    };
    ComplexMultiply(a.data, b.data, outOfPlace.data, kN);
    std::copy(a.data, a.data + kN, io.data);
    ComplexMultiply(io.data, b.data, io.data, kN);
    check("ComplexMultiply");

    ComplexMultiplyConjugate(a.data, b.data, outOfPlace.data, kN);
    std::copy(a.data, a.data + kN, io.data);
    ComplexMultiplyConjugate(io.data, b.data, io.data, kN);
    check("ComplexMultiplyConjugate");

    ComplexMultiplyReal(a.data, r.data, outOfPlace.data, kN);
    std::copy(a.data, a.data + kN, io.data);
    ComplexMultiplyReal(io.data, r.data, io.data, kN);
    check("ComplexMultiplyReal");

    Rotate(a.data, 0.3, 1.0, outOfPlace.data, kN);
    std::copy(a.data, a.data + kN, io.data);
    Rotate(io.data, 0.3, 1.0, io.data, kN);
    check("Rotate");
  }
}

TEST(VecKernelsDotProduct, MatchReferencesWithinTheSummationBound) {
  // Each version sums n products (2n for complex × complex, per part) in its own order, so
  // each lies within γ_n S of the exact value, where S sums the magnitudes of the terms; two
  // versions differ by at most 2 γ_n S. For complex results the two parts' bounds combine to
  // ≤ √2 times that, with S = Σ|a||b|, which bounds each part's own sum.
  std::mt19937 rng(99);
  for (std::size_t n : kSizes) {
    for (const Placement& at : kPlacements) {
      SCOPED_TRACE(testing::Message() << "n = " << n << ", offsets " << at.firstBytes << "/"
                                      << at.secondBytes << " bytes");
      OffsetVector<float> a(rng, n, at.firstBytes);
      OffsetVector<float> b(rng, n, at.secondBytes);
      OffsetVector<cf32> x(rng, n, at.firstBytes);
      OffsetVector<cf32> y(rng, n, at.secondBytes);
      double sRealReal = 0.0;
      double sComplexReal = 0.0;
      double sComplexComplex = 0.0;
      for (std::size_t i = 0; i < n; ++i) {
        const double xAbs = std::abs(std::complex<double>(x.data[i]));
        sRealReal += std::abs(double(a.data[i]) * b.data[i]);
        sComplexReal += xAbs * std::abs(b.data[i]);
        sComplexComplex += xAbs * std::abs(std::complex<double>(y.data[i]));
      }

      EXPECT_NEAR(DotProduct(a.data, b.data, n), DotProductReference(a.data, b.data, n),
                  2 * Gamma(n) * sRealReal);
      EXPECT_LE(std::abs(DotProduct(x.data, b.data, n) - DotProductReference(x.data, b.data, n)),
                2 * std::numbers::sqrt2 * Gamma(n) * sComplexReal);
      EXPECT_LE(std::abs(DotProduct(x.data, y.data, n) - DotProductReference(x.data, y.data, n)),
                2 * std::numbers::sqrt2 * Gamma(2 * n) * sComplexComplex);
      EXPECT_EQ(DotProduct(b.data, x.data, n), DotProduct(x.data, b.data, n))
          << "the real-first form is the same product";
    }
  }
}

TEST(VecKernelsDotProduct, AnalyticSums) {
  // Σ 1·1 = n exactly. Σ e^{jθi}·e^{-jθi} = n, which holds only without conjugation: each
  // float phasor has |z|² = 1 within 2 u, and the sum of 2n part-products is within
  // γ_2n · 2n, so both together stay under γ_2n · 3n.
  constexpr std::size_t kN = 1001;
  std::vector<float> ones(kN, 1.0f);
  std::vector<cf32> up(kN);
  std::vector<cf32> down(kN);
  for (std::size_t i = 0; i < kN; ++i) {
    up[i] = std::polar(1.0f, 0.37f * static_cast<float>(i));
    down[i] = std::conj(up[i]);
  }
  EXPECT_EQ(DotProduct(ones.data(), ones.data(), kN), float(kN));
  EXPECT_EQ(DotProductReference(ones.data(), ones.data(), kN), float(kN));
  const double tol = Gamma(2 * kN) * 3 * kN;
  for (cf32 r : {DotProduct(up.data(), down.data(), kN),
                 DotProductReference(up.data(), down.data(), kN)}) {
    EXPECT_NEAR(r.real(), double(kN), tol);
    EXPECT_NEAR(r.imag(), 0.0, tol);
  }
}

// Exact tone sample k of a stream starting at phase0.
std::complex<double> ExactTone(double magnitude, double relFreq, double phase0, std::size_t k) {
  return std::polar(magnitude, phase0 + kTwoPi * relFreq * static_cast<double>(k));
}

double WrapTo2Pi(double x) {
  const double r = std::fmod(x, kTwoPi);
  return r < 0 ? r + kTwoPi : r;
}

TEST(VecKernelsOscillator, ToneFollowsTheClosedFormAndStepsByTheFrequency) {
  struct Case {
    double relFreq;
    double phase0;
  };
  const Case cases[] = {{0.0, 0.0},     {0.125, 0.0}, {0.25, 1.0},    {0.5, -2.5},
                        {0.9, 0.3},     {-0.1, 0.3},  {1e-4, 6.0},    {0.318309886, 100.0},
                        {0.999, -0.01}};
  constexpr float kMagnitude = 0.75f;
  constexpr std::size_t kN = 3 * kOscillatorSegment + 77;
  std::vector<cf32> out(kN);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "relFreq = " << c.relFreq << ", phase0 = " << c.phase0);
    const double next = Tone(kMagnitude, c.relFreq, c.phase0, out.data(), kN);

    std::vector<std::complex<double>> exact(kN);
    for (std::size_t k = 0; k < kN; ++k) exact[k] = ExactTone(kMagnitude, c.relFreq, c.phase0, k);
    EXPECT_TRUE(AllNear(Span(out), Span(exact), kMagnitude * kOscillatorRelTol));

    // Frequency from the phase step between neighbours, with no FFT: each sample's phase is
    // within kOscillatorRelTol radians of exact, so each step within twice that.
    const double expectedStep = std::arg(std::polar(1.0, kTwoPi * c.relFreq));
    double worst = 0.0;
    for (std::size_t k = 1; k < kN; ++k) {
      const double step =
          std::arg(std::complex<double>(out[k]) * std::conj(std::complex<double>(out[k - 1])));
      worst = std::max(worst, std::abs(std::remainder(step - expectedStep, kTwoPi)));
    }
    EXPECT_LE(worst, 2 * kOscillatorRelTol);

    EXPECT_GE(next, 0.0);
    EXPECT_LT(next, kTwoPi);
    EXPECT_NEAR(std::remainder(next - (c.phase0 + kTwoPi * c.relFreq * kN), kTwoPi), 0.0, 1e-9);
  }
}

TEST(VecKernelsOscillator, ChunkedCallsContinueTheWaveform) {
  // Cut at random places (empty calls included), the stream must match one long call: each
  // is within kOscillatorRelTol of exact, so within twice that of each other, and the phase
  // handed on must be the same.
  constexpr std::size_t kN = 20000;
  constexpr double kRelFreq = 0.0731;
  constexpr double kPhase0 = 0.4;
  std::mt19937 rng(5);
  OffsetVector<cf32> src(rng, kN, 0);

  for (bool tone : {true, false}) {
    SCOPED_TRACE(tone ? "Tone" : "Rotate");
    std::vector<cf32> whole(kN);
    std::vector<cf32> pieces(kN);
    const auto run = [&](std::size_t at, std::size_t count, double phase, cf32* dst) {
      return tone ? Tone(1.0f, kRelFreq, phase, dst + at, count)
                  : Rotate(src.data + at, kRelFreq, phase, dst + at, count);
    };
    const double wholePhase = run(0, kN, kPhase0, whole.data());

    std::uniform_int_distribution<std::size_t> chunk(0, 700);
    double phase = kPhase0;
    for (std::size_t at = 0; at < kN;) {
      const std::size_t count = std::min(chunk(rng), kN - at);
      phase = run(at, count, phase, pieces.data());
      at += count;
    }
    EXPECT_TRUE(AllNear(Span(pieces), Span(whole), 0.0, 2 * kOscillatorRelTol));
    EXPECT_NEAR(std::remainder(phase - wholePhase, kTwoPi), 0.0, 1e-9);
  }
}

TEST(VecKernelsOscillator, MagnitudeStaysConstantOverAMillionSamples) {
  // A rotator that only multiplies by its step phasor drifts in magnitude by about one
  // rounding per sample; restarting each segment from the double phase keeps the error
  // inside the one-segment bound for ever.
  constexpr std::size_t kN = 1000000;
  constexpr float kMagnitude = 0.7f;
  constexpr double kRelFreq = 0.123456789;
  std::vector<cf32> block(kN);
  const auto worstRelativeDeviation = [&](std::span<const cf32> v) {
    double worst = 0.0;
    for (cf32 z : v) {
      worst = std::max(worst, std::abs(std::abs(std::complex<double>(z)) / kMagnitude - 1.0));
    }
    return worst;
  };

  Tone(kMagnitude, kRelFreq, 0.0, block.data(), kN);
  EXPECT_LE(worstRelativeDeviation(block), kOscillatorRelTol) << "one call";

  double phase = 0.0;
  for (std::size_t at = 0; at < kN; at += 512) {
    const std::size_t count = std::min<std::size_t>(512, kN - at);
    phase = Tone(kMagnitude, kRelFreq, phase, block.data() + at, count);
  }
  EXPECT_LE(worstRelativeDeviation(block), kOscillatorRelTol) << "512-sample calls";

  std::vector<cf32> constant(kN, cf32(kMagnitude, 0.0f));
  RotateReference(constant.data(), kRelFreq, 0.0, block.data(), kN);
  EXPECT_LE(worstRelativeDeviation(block), kOscillatorRelTol) << "reference";
}

TEST(VecKernelsOscillator, RotateMatchesReferenceAndShiftsToneFrequency) {
  std::mt19937 rng(31);
  for (std::size_t n : kSizes) {
    for (const Placement& at : kPlacements) {
      SCOPED_TRACE(testing::Message() << "n = " << n << ", offsets " << at.firstBytes << "/"
                                      << at.secondBytes << " bytes");
      OffsetVector<cf32> src(rng, n, at.firstBytes);
      OffsetVector<cf32> fast(rng, n, at.secondBytes);
      std::vector<cf32> ref(n);
      const double fastPhase = Rotate(src.data, 0.377, 2.0, fast.data, n);
      const double refPhase = RotateReference(src.data, 0.377, 2.0, ref.data(), n);
      // Both within kOscillatorRelTol · |src| of exact; |ref| ≈ |src|.
      EXPECT_TRUE(AllNear(fast.view(), Span(ref), 0.0, 2 * kOscillatorRelTol));
      EXPECT_EQ(fastPhase, refPhase);
    }
  }

  // Mixing a tone at 0.2 down by 0.2 leaves a constant: the downconverter's basic job.
  constexpr std::size_t kN = 2000;
  std::vector<cf32> tone(kN);
  std::vector<cf32> mixed(kN);
  Tone(1.0f, 0.2, 0.5, tone.data(), kN);
  Rotate(tone.data(), -0.2, 0.25, mixed.data(), kN);
  const std::vector<std::complex<double>> dc(kN, std::polar(1.0, 0.75));
  EXPECT_TRUE(AllNear(Span(mixed), Span(dc), 3 * kOscillatorRelTol));
}

TEST(VecKernels, EmptyCallsTouchNothing) {
  // Null pointers with n = 0, as an empty AlignedVector hands out; the sanitizer build
  // catches any dereference or library call that requires valid pointers.
  ComplexMultiply(nullptr, nullptr, nullptr, 0);
  ComplexMultiplyConjugate(nullptr, nullptr, nullptr, 0);
  ComplexMultiplyReal(nullptr, nullptr, nullptr, 0);
  Magnitude(static_cast<const cf32*>(nullptr), nullptr, 0);
  MagnitudeSquared(nullptr, nullptr, 0);
  EXPECT_EQ(DotProduct(static_cast<const float*>(nullptr), static_cast<const float*>(nullptr), 0),
            0.0f);
  EXPECT_EQ(DotProduct(static_cast<const cf32*>(nullptr), static_cast<const float*>(nullptr), 0),
            cf32());
  EXPECT_EQ(DotProduct(static_cast<const cf32*>(nullptr), static_cast<const cf32*>(nullptr), 0),
            cf32());
  EXPECT_NEAR(Tone(1.0f, 0.1, 7.0, nullptr, 0), 7.0 - kTwoPi, 1e-12);
  EXPECT_NEAR(Rotate(nullptr, 0.1, -1.0, nullptr, 0), WrapTo2Pi(-1.0), 1e-12);
}

}  // namespace
}  // namespace zv
