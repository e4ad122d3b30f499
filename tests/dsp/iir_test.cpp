#include "dsp/iir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <span>
#include <stdexcept>
#include <vector>

#include "dsp/sample_types.h"
#include "support/expect_near.h"

namespace zv {
namespace {

using cd = std::complex<double>;
constexpr double kPi = std::numbers::pi;
constexpr double kHalfSqrt2 = std::numbers::sqrt2 / 2.0;

// H(e^{j 2 pi f}) of one section with the documented sign convention.
cd Response(const BiquadCoeffs& c, double f) {
  const cd z1 = std::polar(1.0, -2.0 * kPi * f);
  const cd z2 = z1 * z1;
  return (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
}

cd CascadeResponse(const std::vector<double>& taps, double f) {
  cd h = 1.0;
  for (std::size_t s = 0; s < taps.size(); s += 5) {
    h *= Response({taps[s], taps[s + 1], taps[s + 2], taps[s + 3], taps[s + 4]}, f);
  }
  return h;
}

// The analog prototype s^2 / (s^2 + s/q + 1) seen through the pre-warped bilinear map:
// digital frequency f corresponds to analog w = tan(pi f) / tan(pi fc).
double PrototypeMagnitude(double f, double cutoff, double q) {
  const double w = std::tan(kPi * f) / std::tan(kPi * cutoff);
  return w * w / std::sqrt((1.0 - w * w) * (1.0 - w * w) + (w / q) * (w / q));
}

TEST(IirDesign, ButterworthHighPassIsMinus3dBAtCutoffZeroAtDcUnityAtNyquist) {
  // From the 10 Hz-at-48 kHz audio high-pass up to a wide one.
  for (double cutoff : {10.0 / 48000.0, 0.001, 0.01, 0.1, 0.3, 0.45}) {
    SCOPED_TRACE(cutoff);
    const BiquadCoeffs c = DesignButterworthHighPass(cutoff);
    EXPECT_NEAR(20.0 * std::log10(std::abs(Response(c, cutoff))), -3.0103, 1e-4);
    EXPECT_EQ(std::abs(Response(c, 0.0)), 0.0);  // b0 + b1 + b2 = n - 2n + n exactly
    EXPECT_NEAR(std::abs(Response(c, 0.5)), 1.0, 1e-12);
    // Second order: 40 dB per decade below the cutoff (within the warping).
    EXPECT_NEAR(std::abs(Response(c, cutoff / 10.0)),
                PrototypeMagnitude(cutoff / 10.0, cutoff, kHalfSqrt2), 1e-9);
  }
}

// The whole response equals the warped analog prototype, for Butterworth and for the
// quality factors the notch cascades use (gain exactly q at the cutoff).
TEST(IirDesign, HighPassBiquadFollowsTheWarpedPrototypeForAnyQ) {
  for (double q : {0.51, 0.61, kHalfSqrt2, 1.02, 3.0}) {
    for (double cutoff : {0.0005, 0.02, 0.2}) {
      SCOPED_TRACE(::testing::Message() << "q " << q << ", cutoff " << cutoff);
      const BiquadCoeffs c = DesignHighPassBiquad(cutoff, q);
      EXPECT_NEAR(std::abs(Response(c, cutoff)), q, 1e-9 * q);
      for (int i = 1; i < 100; ++i) {
        const double f = 0.5 * i / 100.0;
        EXPECT_NEAR(std::abs(Response(c, f)), PrototypeMagnitude(f, cutoff, q), 1e-9) << f;
      }
    }
  }
  EXPECT_THROW(DesignHighPassBiquad(0.0, 0.7), std::invalid_argument);
  EXPECT_THROW(DesignHighPassBiquad(0.5, 0.7), std::invalid_argument);
  EXPECT_THROW(DesignHighPassBiquad(0.1, 0.0), std::invalid_argument);
}

// ---------------------------------------------------------------------------------------

std::vector<double> CascadeTaps(std::size_t sections, unsigned seed) {
  // Stable sections with poles of radius 0.5 to 0.97 and assorted zeros.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::vector<double> taps;
  for (std::size_t s = 0; s < sections; ++s) {
    const double radius = 0.5 + 0.47 * uniform(rng);
    const double angle = kPi * uniform(rng);
    taps.push_back(uniform(rng) + 0.2);
    taps.push_back(2.0 * uniform(rng) - 1.0);
    taps.push_back(uniform(rng) - 0.5);
    taps.push_back(-2.0 * radius * std::cos(angle));
    taps.push_back(radius * radius);
  }
  return taps;
}

// The textbook recursion, one section after another over the whole signal, with the taps
// switching to `after` from sample `switchAt` on while the past inputs and outputs stay.
std::vector<cd> DirectRecursion(const std::vector<cd>& x, const std::vector<double>& before,
                                const std::vector<double>& after, std::size_t switchAt) {
  std::vector<cd> signal = x;
  for (std::size_t s = 0; s < before.size() / 5; ++s) {
    std::vector<cd> y(signal.size());
    for (std::size_t n = 0; n < signal.size(); ++n) {
      const double* t = (n < switchAt ? before.data() : after.data()) + 5 * s;
      const cd x1 = n >= 1 ? signal[n - 1] : 0.0;
      const cd x2 = n >= 2 ? signal[n - 2] : 0.0;
      const cd y1 = n >= 1 ? y[n - 1] : 0.0;
      const cd y2 = n >= 2 ? y[n - 2] : 0.0;
      y[n] = t[0] * signal[n] + t[1] * x1 + t[2] * x2 - t[3] * y1 - t[4] * y2;
    }
    signal = y;
  }
  return signal;
}

std::vector<cf64> RandomCf64(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::vector<cf64> v(n);
  for (cf64& x : v) x = cf64(uniform(rng), uniform(rng));
  return v;
}

// Both paths compute in double with different groupings; the differences stay at the
// order of eps_double times the output size times the cascade's noise gain (< 1e3 here).
constexpr double kDoubleTolerance = 1e-10;

TEST(IirCascadeCf64, MatchesTheDirectRecursionOverSectionsAndLengths) {
  for (std::size_t sections : {1u, 2u, 3u}) {
    const std::vector<double> taps = CascadeTaps(sections, 7 + sections);
    for (std::size_t length : {0u, 1u, 2u, 3u, 1000u}) {
      SCOPED_TRACE(::testing::Message() << sections << " sections, " << length << " samples");
      const std::vector<cf64> x = RandomCf64(length, 100 + length);
      BiquadCascadeCf64 iir(taps);
      EXPECT_EQ(iir.SectionCount(), sections);
      std::vector<cf64> y(length);
      iir.Filter(x.data(), y.data(), length);
      const auto expected = DirectRecursion(x, taps, taps, length);
      EXPECT_TRUE(
          test::AllNear(std::span<const cf64>(y), std::span<const cd>(expected), kDoubleTolerance));
    }
  }
}

TEST(IirCascadeCf64, RandomChunksAndInPlaceGiveTheOneCallOutputExactly) {
  const std::vector<double> taps = CascadeTaps(3, 31);
  const std::size_t length = 3000;
  const std::vector<cf64> x = RandomCf64(length, 32);
  BiquadCascadeCf64 whole(taps);
  std::vector<cf64> expected(length);
  whole.Filter(x.data(), expected.data(), length);

  BiquadCascadeCf64 chunked(taps);
  std::vector<cf64> inPlace = x;
  std::mt19937 rng(33);
  std::uniform_int_distribution<std::size_t> chunkSize(0, 200);
  for (std::size_t done = 0; done < length;) {
    const std::size_t n = std::min(chunkSize(rng), length - done);
    chunked.Filter(inPlace.data() + done, n);
    done += n;
  }
  EXPECT_EQ(std::memcmp(inPlace.data(), expected.data(), length * sizeof(cf64)), 0);
}

// A notch retuned while audio runs: the new taps continue on the real signal history,
// exactly as the recursion with switched coefficients does, and unlike a restart. The
// sections are the notch's three high-pass sections, cutoffs raised by 5 %.
TEST(IirCascadeCf64, SetTapsContinuesFromTheSignalHistoryWithoutRestart) {
  std::vector<double> before(15);
  std::vector<double> after(15);
  const double cutoffs[3][2] = {{0.019, 0.01995}, {0.0169, 0.017745}, {0.016, 0.0168}};
  const double qs[3] = {1.02, 0.61, 0.51};
  for (int s = 0; s < 3; ++s) {
    StoreSectionTaps(DesignHighPassBiquad(cutoffs[s][0], qs[s]), before.data() + 5 * s);
    StoreSectionTaps(DesignHighPassBiquad(cutoffs[s][1], qs[s]), after.data() + 5 * s);
  }
  const std::size_t length = 2048;
  const std::size_t split = 700;
  std::vector<cf64> x(length);
  for (std::size_t n = 0; n < length; ++n) x[n] = std::polar(1.0, 2.0 * kPi * 0.1 * n);

  BiquadCascadeCf64 iir(before);
  std::vector<cf64> y(length);
  iir.Filter(x.data(), y.data(), split);
  iir.SetTaps(after);
  iir.Filter(x.data() + split, y.data() + split, length - split);
  const std::vector<cd> continued = DirectRecursion({x.begin(), x.end()}, before, after, split);
  EXPECT_TRUE(
      test::AllNear(std::span<const cf64>(y), std::span<const cd>(continued), kDoubleTolerance));

  // A small retune (5 %, one step of a width control) disturbs the continued output by a
  // few per cent of the new steady state (measured: 0.054); a restart from an empty history
  // disturbs it by most of the tone (0.71).
  const cd gainAfter = CascadeResponse(after, 0.1);
  BiquadCascadeCf64 restarted(after);
  std::vector<cf64> fresh(length - split);
  restarted.Filter(x.data() + split, fresh.data(), fresh.size());
  double continuedDeviation = 0.0;
  double restartDeviation = 0.0;
  for (std::size_t n = split; n < split + 100; ++n) {
    continuedDeviation = std::max(continuedDeviation, std::abs(y[n] - gainAfter * x[n]));
    restartDeviation = std::max(restartDeviation, std::abs(fresh[n - split] - gainAfter * x[n]));
  }
  EXPECT_LT(continuedDeviation, 0.2 * restartDeviation);

  // Another section count rebuilds from zero; Reset clears.
  iir.SetTaps(std::span<const double>(before.data(), 5));
  EXPECT_EQ(iir.SectionCount(), 1u);
  BiquadCascadeCf64 single(std::span<const double>(before.data(), 5));
  std::vector<cf64> a(100);
  std::vector<cf64> b(100);
  iir.Filter(x.data(), a.data(), 100);
  single.Filter(x.data(), b.data(), 100);
  EXPECT_EQ(std::memcmp(a.data(), b.data(), sizeof(cf64) * 100), 0);
  iir.Reset();
  single.Reset();
  iir.Filter(x.data() + 5, a.data(), 100);
  single.Filter(x.data() + 5, b.data(), 100);
  EXPECT_EQ(std::memcmp(a.data(), b.data(), sizeof(cf64) * 100), 0);

  EXPECT_THROW(iir.SetTaps(std::span<const double>(before.data(), 4)), std::invalid_argument);
  EXPECT_THROW(BiquadCascadeCf64(std::span<const double>()), std::invalid_argument);
}

// ---------------------------------------------------------------------------------------

// Float signal, float taps, double arithmetic: the output is the double recursion on the
// float-rounded taps, rounded once to float (relative error <= 2^-24, plus double noise).
TEST(IirCascadeReal, MatchesTheDirectRecursionChunkedAndInPlace) {
  const std::vector<double> wide = CascadeTaps(2, 41);
  std::vector<float> taps(wide.begin(), wide.end());
  const std::vector<double> rounded(taps.begin(), taps.end());
  const std::size_t length = 2500;
  std::mt19937 rng(42);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<float> x(length);
  for (float& v : x) v = uniform(rng);

  BiquadCascadeReal iir(taps);
  std::vector<float> y(length);
  iir.Filter(x.data(), y.data(), length);
  const auto expected = DirectRecursion({x.begin(), x.end()}, rounded, rounded, length);
  EXPECT_TRUE(test::AllNear(std::span<const float>(y), std::span<const cd>(expected),
                            kDoubleTolerance, 1.0 / (1 << 24)));

  BiquadCascadeReal chunked(taps);
  std::vector<float> inPlace = x;
  std::uniform_int_distribution<std::size_t> chunkSize(0, 100);
  for (std::size_t done = 0; done < length;) {
    const std::size_t n = std::min(chunkSize(rng), length - done);
    chunked.Filter(inPlace.data() + done, n);
    done += n;
  }
  EXPECT_EQ(std::memcmp(inPlace.data(), y.data(), length * sizeof(float)), 0);
}

// The designed Butterworth high-pass running in a float state: steady-state tone gains
// equal the design's response, which ties the state's sign convention to the design's.
TEST(IirCascadeReal, ButterworthStateRejectsDcAndPassesTonesAsDesigned) {
  const double cutoff = 0.01;
  const BiquadCoeffs design = DesignButterworthHighPass(cutoff);
  std::array<float, 5> taps;
  StoreSectionTaps(design, taps.data());
  // The gain measured over whole periods after the transient (poles at radius ~0.956 decay
  // by 1e-9 within 500 samples), by projection on the tone.
  struct ToneCase {
    double freq;  // fraction of the rate; 1000 samples hold whole periods of each
    double expectedGain;
  };
  const ToneCase cases[] = {{0.0, 0.0},
                            {cutoff, kHalfSqrt2},
                            {0.002, std::abs(Response(design, 0.002))},
                            {0.49, 1.0}};  // design gain 1 - 4e-13 there
  for (const ToneCase& c : cases) {
    SCOPED_TRACE(c.freq);
    BiquadCascadeReal iir(taps);
    const std::size_t settle = 2000;
    const std::size_t measure = 1000;
    std::vector<float> x(settle + measure);
    for (std::size_t n = 0; n < x.size(); ++n) x[n] = float(std::cos(2.0 * kPi * c.freq * n));
    std::vector<float> y(x.size());
    iir.Filter(x.data(), y.data(), x.size());
    cd projection = 0.0;
    for (std::size_t n = settle; n < x.size(); ++n) {
      projection += double(y[n]) * std::polar(1.0, -2.0 * kPi * c.freq * n);
    }
    const double gain = std::abs(projection) / (c.freq == 0.0 ? measure : measure / 2.0);
    // Float input and output rounding (2^-24 relative) and the tabled 0.49 ~ Nyquist gain
    // (1 - 2e-5 from the design) bound the error.
    EXPECT_NEAR(gain, c.expectedGain, 1e-4);
  }
}

}  // namespace
}  // namespace zv
