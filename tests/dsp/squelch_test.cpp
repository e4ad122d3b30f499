#include "dsp/squelch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

#include "dsp/modes.h"
#include "support/expect_near.h"

namespace zv {
namespace {

constexpr std::size_t kBlock = Squelch::kBlock;
constexpr float kThresholdDb = -80.0f;

// Σ|x|² of a block whose level reads levelDb: rms · 0.707945 = 10^(levelDb / 20).
double PowerForLevel(double levelDb) {
  const double rms = std::pow(10.0, levelDb / 20.0) / 0.707945;
  return rms * rms * kBlock;
}

TEST(Squelch, LevelFromSlider) {
  EXPECT_FLOAT_EQ(Squelch::LevelFromSlider(0), -130.0f);
  EXPECT_FLOAT_EQ(Squelch::LevelFromSlider(109), -80.0f);
  EXPECT_FLOAT_EQ(Squelch::LevelFromSlider(218), -30.0f);
}

// Closing time in blocks after the level drops more than 3 dB under the threshold: the
// hang count of the mode. The squelch reads the level, not the mode's detector, so any
// level well below works.
TEST(Squelch, ClosesAfterTheHangOfTheMode) {
  struct Case {
    int mode;
    int hangBlocks;
  };
  const Case cases[] = {{kModeUsb, 3}, {kModeLsb, 3}, {kModeAm, 3}, {kModeCw, 3}, {kModeFm, 1}};
  for (const Case& c : cases) {
    for (const double belowDb : {3.01, 20.0, 200.0}) {
      SCOPED_TRACE(::testing::Message() << "mode " << c.mode << ", " << belowDb << " dB below");
      Squelch sq;
      sq.Reset();
      sq.Decide(PowerForLevel(kThresholdDb + 10.0), true, kThresholdDb, c.mode);
      EXPECT_FALSE(sq.Closed());
      const double low = belowDb > 150.0 ? 0.0 : PowerForLevel(kThresholdDb - belowDb);
      for (int b = 1; b < c.hangBlocks; ++b) {
        sq.Decide(low, true, kThresholdDb, c.mode);
        EXPECT_FALSE(sq.Closed()) << "closed after " << b << " blocks";
      }
      sq.Decide(low, true, kThresholdDb, c.mode);
      EXPECT_TRUE(sq.Closed());
      sq.Decide(low, true, kThresholdDb, c.mode);
      EXPECT_TRUE(sq.Closed());
      // The threshold itself reopens it, at once.
      sq.Decide(PowerForLevel(kThresholdDb + 0.01), true, kThresholdDb, c.mode);
      EXPECT_FALSE(sq.Closed());
    }
  }
}

// Hysteresis: between the threshold and 3 dB under it nothing changes. An open squelch
// stays open indefinitely, and does not reload its hang there either (two dips, a long
// stay in the band, a third dip closes in SSB); a closed one stays closed.
TEST(Squelch, HoldsItsStateInsideTheHysteresisBand) {
  Squelch sq;
  sq.Reset();
  const double band = PowerForLevel(kThresholdDb - 2.9);
  const double low = PowerForLevel(kThresholdDb - 3.1);
  sq.Decide(PowerForLevel(kThresholdDb), true, kThresholdDb, kModeUsb);
  for (int b = 0; b < 1000; ++b) sq.Decide(band, true, kThresholdDb, kModeUsb);
  EXPECT_FALSE(sq.Closed());
  sq.Decide(low, true, kThresholdDb, kModeUsb);
  sq.Decide(low, true, kThresholdDb, kModeUsb);
  for (int b = 0; b < 1000; ++b) sq.Decide(band, true, kThresholdDb, kModeUsb);
  EXPECT_FALSE(sq.Closed());
  sq.Decide(low, true, kThresholdDb, kModeUsb);
  EXPECT_TRUE(sq.Closed());
  for (int b = 0; b < 1000; ++b) sq.Decide(PowerForLevel(kThresholdDb - 0.01), true, kThresholdDb, kModeUsb);
  EXPECT_TRUE(sq.Closed());
}

// Off, the squelch is open whatever the level, and switching it off opens a closed one.
TEST(Squelch, OffIsAlwaysOpen) {
  Squelch sq;
  sq.Reset();
  for (int b = 0; b < 10; ++b) {
    sq.Decide(0.0, false, kThresholdDb, kModeFm);
    EXPECT_FALSE(sq.Closed());
  }
  sq.Decide(0.0, true, kThresholdDb, kModeFm);
  EXPECT_TRUE(sq.Closed());
  sq.Decide(0.0, false, kThresholdDb, kModeFm);
  EXPECT_FALSE(sq.Closed());
}

// The gain against its closed forms: from 0, open, w_n = 1 − 0.9875^n; then closed,
// w falls by 0.995 per sample. Audio of ones shows the per-sample factor w_n + 1e-6, and
// AdvanceGain (the stereo path) follows the same curve. Tolerances: each float step
// rounds by at most 6e-8; open, errors decay by 0.9875 per step, so they stay below
// 6e-8 / 0.0125 = 5e-6; closed, relative errors add up to 512 · 6e-8 = 3e-5.
TEST(Squelch, GainRisesAndFallsOnItsCurves) {
  Squelch sq;
  sq.Reset();
  sq.Decide(PowerForLevel(kThresholdDb + 10.0), true, kThresholdDb, kModeUsb);
  std::vector<float> audio(kBlock, 1.0f);
  sq.ApplyGain(audio.data(), kBlock);
  std::vector<double> expected(kBlock);
  for (std::size_t n = 0; n < kBlock; ++n) expected[n] = 1.0 - std::pow(0.9875, n + 1.0) + 1e-6;
  EXPECT_TRUE(test::AllNear(std::span<const float>(audio), std::span<const double>(expected), 5e-6));
  const double wOpen = sq.Gain();
  EXPECT_NEAR(wOpen, 1.0 - std::pow(0.9875, 512.0), 5e-6);

  Squelch stereo;
  stereo.Reset();
  stereo.Decide(PowerForLevel(kThresholdDb + 10.0), true, kThresholdDb, kModeUsb);
  EXPECT_EQ(stereo.AdvanceGain(kBlock), sq.Gain());

  for (int b = 0; b < 3; ++b) sq.Decide(0.0, true, kThresholdDb, kModeUsb);
  ASSERT_TRUE(sq.Closed());
  std::fill(audio.begin(), audio.end(), 1.0f);
  sq.ApplyGain(audio.data(), kBlock);
  for (std::size_t n = 0; n < kBlock; ++n) expected[n] = wOpen * std::pow(0.995, n + 1.0) + 1e-6;
  EXPECT_TRUE(test::AllNear(std::span<const float>(audio), std::span<const double>(expected), 1e-7, 3e-5));
  // Long closed, only the floor is left: −120 dB.
  sq.AdvanceGain(20 * kBlock);
  std::fill(audio.begin(), audio.end(), 1.0f);
  sq.ApplyGain(audio.data(), kBlock);
  EXPECT_NEAR(audio.back(), 1e-6, 1e-7);
}

}  // namespace
}  // namespace zv
