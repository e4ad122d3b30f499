#include "dsp/lowpass_design.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace zv {
namespace {

// |H(f)| of the taps relative to their DC gain, in dB, by the plain DTFT in double: the
// oracle the masks are checked with, independent of the design's own response evaluation.
double GainDb(const AlignedVector<float>& taps, double f) {
  double re = 0.0, im = 0.0, dc = 0.0;
  for (std::size_t n = 0; n < taps.size(); ++n) {
    const double w = 2.0 * std::numbers::pi * f * static_cast<double>(n);
    re += taps[n] * std::cos(w);
    im -= taps[n] * std::sin(w);
    dc += taps[n];
  }
  return 20.0 * std::log10(std::hypot(re, im) / std::abs(dc));
}

struct MaskBand {
  double fmin, fmax;  // fraction of the output rate
  double minDb, maxDb;
};

struct FilterCase {
  std::string name;
  LowPassMask mask;
  std::size_t expectedTaps;
  std::vector<MaskBand> bands;
};

// Each filter against the response it must have. Pass bands: ±0.03 dB ripple leaves room
// for the 0.029 dB peak-to-peak of the equiripple design (the first stages) and the float
// rounding of the taps (1e-7 relative, invisible at this scale). -3 dB point: the design
// puts -3.0103 dB there exactly; 0.01 dB covers the tap rounding. Stop bands: the stated
// -60 dB. The grid step (2e-5 of the rate) puts over 100 points on the narrowest side lobe
// (1 / 342 wide), so no lobe peak is missed by more than a few thousandths of a dB.
// Even lengths have an exact zero at half the rate: no lower bound in the stop band.
constexpr double kNoFloor = -HUGE_VAL;

std::vector<FilterCase> Cases() {
  return {
      {"a2", FirstStageMask(2), 114,
       {{0.0, 0.2196, -0.03, 0.03}, {0.23, 0.23, -3.02, -3.0}, {0.249, 0.5, kNoFloor, -60.0}}},
      {"a4", FirstStageMask(4), 228,
       {{0.0, 0.1098, -0.03, 0.03}, {0.115, 0.115, -3.02, -3.0}, {0.1245, 0.5, kNoFloor, -60.0}}},
      {"a6", FirstStageMask(6), 342,
       {{0.0, 0.0732, -0.03, 0.03},
        {0.46 / 6, 0.46 / 6, -3.02, -3.0},
        {0.083, 0.5, kNoFloor, -60.0}}},
      {"c2", SecondStageMask(2), 44,
       {{0.0, 0.1406, -0.01, 0.01}, {0.178, 0.178, -3.02, -3.0}, {0.241, 0.5, kNoFloor, -60.0}}},
      {"c4", SecondStageMask(4), 88,
       {{0.0, 0.0702, -0.01, 0.01}, {0.089, 0.089, -3.02, -3.0}, {0.1205, 0.5, kNoFloor, -60.0}}},
      // Broadcast FM: the decimators at 192000 and the stereo audio low-pass at 48000.
      {"fm composite", FmCompositeDecimatorMask(), 96,
       {{0.0, 0.0716, -0.01, 0.01},
        {17200.0 / 192000, 17200.0 / 192000, -3.02, -3.0},
        {22900.0 / 192000, 0.5, kNoFloor, -60.0}}},
      {"fm rds", FmRdsDecimatorMask(), 40,
       {{0.0, 0.0098, -0.01, 0.01},
        {8800.0 / 192000, 8800.0 / 192000, -3.02, -3.0},
        {22200.0 / 192000, 0.5, kNoFloor, -60.0}}},
      {"fm audio", FmAudioLowPassMask(), 103,
       {{0.0, 0.3066, -0.01, 0.01},
        {15500.0 / 48000, 15500.0 / 48000, -3.02, -3.0},
        {16800.0 / 48000, 0.5, kNoFloor, -60.0}}},
      // Factors the receiver does not use today follow the same rule.
      {"c8", SecondStageMask(8), 176,
       {{0.0, 0.035, -0.01, 0.01}, {0.0445, 0.0445, -3.02, -3.0}, {0.06025, 0.5, kNoFloor, -60.0}}},
  };
}

TEST(LowPassDesign, EachFilterMeetsItsMask) {
  for (const FilterCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.mask.tapCount, c.expectedTaps);
    const AlignedVector<float> taps = EquirippleLowPassTaps(c.mask);
    for (const MaskBand& band : c.bands) {
      const double step = 2e-5;
      for (double f = band.fmin; f <= band.fmax + 0.5 * step; f += step) {
        const double g = GainDb(taps, std::min(f, 0.5));
        ASSERT_GE(g, band.minDb) << "at f = " << f;
        ASSERT_LE(g, band.maxDb) << "at f = " << f;
      }
    }
  }
}

TEST(LowPassDesign, TapsAreSymmetricWithUnitySum) {
  for (const FilterCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const AlignedVector<float> taps = EquirippleLowPassTaps(c.mask);
    double sum = 0.0;
    for (float h : taps) sum += h;
    // Each of up to 342 taps is rounded to float once: |error| <= 342 · 2^-24 · max|h|.
    EXPECT_NEAR(sum, 1.0, 1e-6);
    for (std::size_t k = 0; k < taps.size(); ++k) {
      ASSERT_EQ(taps[k], taps[taps.size() - 1 - k]) << "tap " << k;
    }
  }
}

TEST(LowPassDesign, ReportedDesignMatchesTheTaps) {
  const LowPassMask mask = FirstStageMask(2);
  AlignedVector<float> taps(mask.tapCount);
  const LowPassDesign d = DesignEquirippleLowPass(mask, taps.data());
  EXPECT_LT(d.passEdge, mask.halfPowerFreq);
  EXPECT_LT(d.stopPeakDb, -64.0);
  // The largest stop-band gain on a fine grid is the equiripple level the design reports.
  double peak = -300.0;
  for (double f = mask.stopFreq; f <= 0.5; f += 2e-5) peak = std::max(peak, GainDb(taps, f));
  EXPECT_NEAR(peak, d.stopPeakDb, 0.2);
  EXPECT_NEAR(GainDb(taps, d.passEdge), 0.0, d.passRippleDb + 1e-3);
}

TEST(LowPassDesign, RejectsFactorsBelowTwo) {
  EXPECT_THROW(FirstStageMask(1), std::invalid_argument);
  EXPECT_THROW(SecondStageMask(0), std::invalid_argument);
  LowPassMask bad = FirstStageMask(2);
  bad.stopFreq = bad.halfPowerFreq;
  AlignedVector<float> taps(bad.tapCount);
  EXPECT_THROW(DesignEquirippleLowPass(bad, taps.data()), std::invalid_argument);
}

// Designed once and copied after: every mask, asked for again in any order and from several
// threads at once, gets exactly its own design.
TEST(LowPassDesign, RepeatedMasksGetTheirOwnTaps) {
  const LowPassMask masks[] = {FirstStageMask(2), SecondStageMask(4), FmAudioLowPassMask(), FirstStageMask(6)};
  std::vector<std::vector<float>> direct;
  for (const LowPassMask& m : masks) {
    direct.emplace_back(m.tapCount);
    DesignEquirippleLowPass(m, direct.back().data());
  }
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        for (std::size_t k = 0; k < std::size(masks); ++k) {
          const std::size_t i = (k + static_cast<std::size_t>(t)) % std::size(masks);
          const AlignedVector<float> taps = EquirippleLowPassTaps(masks[i]);
          if (!std::equal(taps.begin(), taps.end(), direct[i].begin(), direct[i].end())) ++mismatches;
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace zv
