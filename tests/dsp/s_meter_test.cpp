#include "dsp/s_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/signals.h"

namespace zv {
namespace {

constexpr std::size_t kBlock = SMeter::kBlock;

TEST(SMeter, SilenceReadsMinusFifteenPlusCalibration) {
  SMeter meter(12000.0);
  const std::vector<cf32> zero(kBlock);
  for (int i = 0; i < 5; ++i) meter.Measure(zero.data(), 0.85f, true);
  for (double c : {-100.0, 0.0, 10.0, 100.0}) {
    EXPECT_DOUBLE_EQ(meter.Level(true, c), -15.0 + c * 0.05);
    EXPECT_DOUBLE_EQ(meter.Level(false, c), -15.0 + c * 0.05);
  }
  EXPECT_NEAR(SMeterDbm(meter.Level(false, 10.0)), 20.0 * -14.5 - 12.18, 1e-12);
}

TEST(SMeter, RmsOfACarrierSettlesToItsAmplitude) {
  struct Case {
    double fv;
    double amplitude;
  };
  for (const Case& c : {Case{8000, 0.5}, Case{12000, 0.01}, Case{48000, 1e-4}}) {
    SCOPED_TRACE(c.fv);
    SMeter meter(c.fv);
    const std::vector<cf32> tone = test::ComplexTone(1234.0, c.fv, c.amplitude, kBlock);
    // First block: the average moves 1/L of the way from 0, L = Fv / 12000 · 8.688 blocks.
    meter.Measure(tone.data(), 0.85f, false);
    const double blocks = c.fv * 0.000083333 * 8.688;
    const double power = c.amplitude * c.amplitude;
    // |x|² of the float tone differs from A² by a few float roundings (1e-7 relative).
    EXPECT_NEAR(meter.Level(false, 0.0), std::log10(std::sqrt(power / blocks) * 0.8912505), 1e-6);
    // The error shrinks by (L - 1) / L per block: 0.89 at 12000, 0.97 at 48000; 800
    // blocks leave under 1e-10.
    for (int i = 0; i < 800; ++i) meter.Measure(tone.data(), 0.85f, false);
    EXPECT_NEAR(meter.Level(false, 10.0), std::log10(c.amplitude * 0.8912505) + 0.5, 1e-6);
    // The peak detector converged to the same amplitude.
    EXPECT_NEAR(meter.Level(true, 10.0), std::log10(c.amplitude * 0.8912505) + 0.5, 1e-6);
  }
}

TEST(SMeter, PeakRisesAQuarterOfTheWayPerBlock) {
  SMeter meter(12000.0);
  std::vector<cf32> block(kBlock);
  block[100] = cf32(0.0f, -0.8f);  // one sample: the block peak is 0.8
  // The block peak comes from |x|² in float: one rounding, 3e-8 relative in |x|.
  const double k = 0.8;
  meter.Measure(block.data(), 0.85f, true);
  EXPECT_NEAR(meter.HeldPeak(), k / 4, 1e-7 * k);
  meter.Measure(block.data(), 0.85f, true);
  EXPECT_NEAR(meter.HeldPeak(), (k + 3 * k / 4) / 4, 1e-7 * k);
}

TEST(SMeter, PeakHoldsForFvOverThousandBlocksThenDecays) {
  struct Case {
    double fv;
    int holdBlocks;  // round(Fv / 1000)
  };
  for (const Case& c : {Case{8000, 8}, Case{11025, 11}, Case{12000, 12}, Case{48000, 48}}) {
    for (bool hold : {true, false}) {
      SCOPED_TRACE(testing::Message() << "Fv " << c.fv << " hold " << hold);
      SMeter meter(c.fv);
      const std::vector<cf32> loud(kBlock, cf32(0.6f, 0.8f));  // peak 1
      const std::vector<cf32> quiet(kBlock, cf32(0.01f, 0.0f));
      for (int i = 0; i < 200; ++i) meter.Measure(loud.data(), 0.945f, hold);
      const double held = meter.HeldPeak();
      EXPECT_NEAR(held, 1.0, 1e-6);
      const int expectedHold = hold ? c.holdBlocks : 0;
      for (int i = 0; i < expectedHold; ++i) {
        meter.Measure(quiet.data(), 0.945f, hold);
        ASSERT_EQ(meter.HeldPeak(), held) << "block " << i;
      }
      double expected = held;
      for (int i = 0; i < 10; ++i) {
        meter.Measure(quiet.data(), 0.945f, hold);
        expected *= 0.945f;  // the float decay factor, as passed
        ASSERT_NEAR(meter.HeldPeak(), expected, 1e-12) << "decay block " << i;
      }
    }
  }
}

TEST(SMeter, ResetClearsTheMeasurement) {
  SMeter meter(12000.0);
  const std::vector<cf32> loud(kBlock, cf32(0.5f, 0.0f));
  for (int i = 0; i < 20; ++i) meter.Measure(loud.data(), 0.85f, true);
  EXPECT_GT(meter.Level(false, 0.0), -1.0);
  meter.Reset(24000.0);
  EXPECT_DOUBLE_EQ(meter.Level(true, 0.0), -15.0);
  EXPECT_DOUBLE_EQ(meter.Level(false, 0.0), -15.0);
}

}  // namespace
}  // namespace zv
