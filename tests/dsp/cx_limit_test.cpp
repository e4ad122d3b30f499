#include "dsp/cx_limit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <span>
#include <vector>

#include "support/expect_near.h"
#include "support/signals.h"

namespace zv {
namespace {

constexpr std::size_t kBlock = CxLimit::kBlock;

// The limiter written plainly over a whole stream: x[i - 40] divided by the smoothed peak
// of the undelayed magnitudes.
std::vector<cf32> ReferenceLimit(const std::vector<cf32>& x, double rateSps) {
  const double decay = std::pow(0.5, 1.0 / (rateSps * 0.01));
  const int holdSamples = static_cast<int>(rateSps * 0.00725 + 0.5);
  double peak = 1.0, smoothed = 1.0;
  int hold = 0;
  std::vector<cf32> y(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double m = std::abs(x[i]);
    if (m > 1.41) {
      peak = std::max(peak, m / 1.41);
      hold = holdSamples;
    }
    smoothed = (9.0 * smoothed + peak) / 10.0;
    const cf32 delayed = i >= 40 ? x[i - 40] : cf32();
    y[i] = cf32(static_cast<float>(delayed.real() / smoothed),
                static_cast<float>(delayed.imag() / smoothed));
    if (hold < 1) {
      peak = std::max(1.0, peak * decay);
    } else {
      --hold;
    }
  }
  return y;
}

std::vector<cf32> RunBlocks(CxLimit& limiter, const std::vector<cf32>& x) {
  std::vector<cf32> y(x);
  for (std::size_t b = 0; b + kBlock <= y.size(); b += kBlock) limiter.Process(y.data() + b);
  return y;
}

// Noise with loud bursts (magnitudes to 30) of random lengths: crosses the threshold at
// every phase of the hold and decay and across block boundaries.
std::vector<cf32> BurstySignal(std::size_t n, unsigned seed) {
  std::vector<cf32> x = test::ComplexNoise(0.4, n, seed);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<std::size_t> start(0, n - 1), length(1, 900);
  std::uniform_real_distribution<float> gain(2.0f, 30.0f);
  for (int burst = 0; burst < 12; ++burst) {
    const std::size_t s = start(rng);
    const std::size_t e = std::min(n, s + length(rng));
    const float g = gain(rng);
    for (std::size_t i = s; i < e; ++i) x[i] *= g;
  }
  return x;
}

TEST(CxLimit, MatchesThePlainStreamLimiter) {
  for (double rate : {8000.0, 11025.0, 12000.0, 24000.0, 48000.0}) {
    SCOPED_TRACE(rate);
    const std::vector<cf32> x = BurstySignal(kBlock * 40, static_cast<unsigned>(rate));
    CxLimit limiter(rate);
    const std::vector<cf32> y = RunBlocks(limiter, x);
    const std::vector<cf32> ref = ReferenceLimit(x, rate);
    // Same operations in the same order except the magnitude (SIMD float sqrt against
    // std::abs): a difference of one float rounding in m moves the divisor by ~1e-7
    // relative, well inside 1e-5.
    EXPECT_TRUE(test::AllNear(std::span<const cf32>(y), std::span<const cf32>(ref), 1e-6, 1e-5));
  }
}

TEST(CxLimit, QuietBlocksPassUnchangedApartFromTheDelay) {
  CxLimit limiter(12000.0);
  // A loud burst first, so the test also covers the way back to unity.
  std::vector<cf32> loud(kBlock, cf32(20.0f, 0.0f));
  limiter.Process(loud.data());
  EXPECT_GT(limiter.Divisor(), 10.0);
  // Quiet signal with magnitudes up to exactly 1.41 (the threshold does not trigger at it).
  std::vector<cf32> quiet = test::ComplexNoise(0.6, kBlock * 40, 7);
  for (cf32& v : quiet) {
    if (std::abs(v) > 1.41f) v *= 1.41f / std::abs(v) * (1.0f - 1e-6f);
  }
  quiet[3000] = cf32(1.41f, 0.0f);
  std::vector<cf32> out(quiet);
  for (std::size_t b = 0; b < out.size(); b += kBlock) limiter.Process(out.data() + b);
  // Hold 87 samples, then 10 ms half-lives from 20 down to 1: under 60 ms, 720 samples;
  // by the fourth block the divisor has settled within a few double roundings of 1 (the
  // fixed point of (9 s + 1) · 0.1 in double), far below half a float ulp (6e-8), so every
  // sample comes out bit for bit.
  EXPECT_NEAR(limiter.Divisor(), 1.0, 1e-14);
  for (std::size_t i = 4 * kBlock; i < out.size(); ++i) {
    ASSERT_EQ(out[i], quiet[i - CxLimit::kLookAhead]) << "sample " << i;
  }
}

TEST(CxLimit, HoldsALoudBurstAtTheThresholdFromItsFirstSample) {
  for (double rate : {8000.0, 12000.0, 48000.0}) {
    for (float level : {2.0f, 10.0f, 1000.0f}) {
      SCOPED_TRACE(testing::Message() << "rate " << rate << " level " << level);
      CxLimit limiter(rate);
      std::vector<cf32> x(kBlock * 8);
      // Silence, then a carrier at `level` for four blocks, then silence.
      const std::vector<cf32> tone = test::ComplexTone(700.0, rate, level, kBlock * 4);
      std::copy(tone.begin(), tone.end(), x.begin() + kBlock + 100);
      const std::vector<cf32> y = RunBlocks(limiter, x);
      // The 40-sample look-ahead lets the 10-sample smoothing reach 1 - 0.9^40 = 98.5 %
      // of the step before the first loud sample comes out: no output above
      // 1.41 / 0.985 = 1.4315, and after a few more time constants the carrier sits at
      // 1.41 (the hold, at least 58 samples, outlasts the look-ahead at every rate).
      float largest = 0.0f;
      for (const cf32& v : y) largest = std::max(largest, std::abs(v));
      EXPECT_LE(largest, 1.4315f);
      const std::size_t firstOut = kBlock + 100 + CxLimit::kLookAhead;
      for (std::size_t i = firstOut + 200; i < firstOut + tone.size(); ++i) {
        ASSERT_NEAR(std::abs(y[i]), 1.41f, 1.41f * 1e-4f) << "sample " << i;
      }
    }
  }
}

TEST(CxLimit, HoldsThenDecaysWithTenMillisecondHalfLife) {
  for (double rate : {8000.0, 12000.0, 48000.0}) {
    SCOPED_TRACE(rate);
    const int hold = static_cast<int>(rate * 0.00725 + 0.5);  // 58, 87, 348
    const double halfLife = rate * 0.01;                       // samples
    // 300 samples at 4 × 1.41 (peak 4), then a probe of magnitude 1 that never triggers:
    // its output is 1 / divisor, 40 samples later.
    std::vector<cf32> x(kBlock * 4, cf32(1.0f, 0.0f));
    for (std::size_t i = 0; i < 300; ++i) x[i] = cf32(4.0f * 1.41f, 0.0f);
    CxLimit limiter(rate);
    const std::vector<cf32> y = RunBlocks(limiter, x);
    auto divisor = [&](double i) { return 1.0 / std::abs(y[static_cast<std::size_t>(i)]); };
    const double last = 299.0;  // last loud sample: the hold starts there
    // Held: the divisor has converged to 4 and stays there through the last held sample;
    // on the next sample the decay has begun and the smoothing starts to follow.
    EXPECT_NEAR(divisor(340), 4.0, 4e-6);
    EXPECT_NEAR(divisor(last + hold), 4.0, 4e-6);
    EXPECT_LT(divisor(last + hold + 1), 4.0 - 1e-4);
    // Decay: the peak halves every halfLife samples (4 -> 2 -> 1). The smoothed divisor
    // trails it by a constant ratio once its 10-sample transient has gone (0.9^58 < 3e-3),
    // so the divisor also halves between one half-life and two.
    const double ratio = divisor(last + hold + halfLife) / divisor(last + hold + 2 * halfLife);
    EXPECT_NEAR(ratio, 2.0, 2e-3);
    // Then, floored at 1, the divisor returns to 1 and the probe passes unchanged.
    EXPECT_EQ(std::abs(y.back()), 1.0f);
  }
}

TEST(CxLimit, RejectsANonPositiveRate) {
  EXPECT_THROW(CxLimit(0.0), std::invalid_argument);
  CxLimit limiter;
  EXPECT_THROW(limiter.SetRate(-1.0), std::invalid_argument);
}

}  // namespace
}  // namespace zv
