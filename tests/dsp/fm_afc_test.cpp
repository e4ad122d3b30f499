#include "dsp/fm_afc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "dsp/modes.h"

namespace zv {
namespace {

constexpr double kF0 = 145'500'000.0;

// Frequency-error average the demodulator reports for a station stationHz while the VRX
// sits at vrxHz: radians per sample.
double Average(double stationHz, double vrxHz, double fvSps) {
  return 2.0 * std::numbers::pi * (stationHz - vrxHz) / fvSps;
}

TEST(FmAfc, StepsFollowTheWeightRule) {
  // n = a S; w = 1 while |n| >= 0.32, else Fv × 0.000208333 (NFM, MFM) or 10 (WFM, SWFM).
  const struct { int sub; double fvSps; double a1, a2; double w1, w2; double s; } cases[] = {
      {kNfm, 24000.0, 0.01, 0.004, 1.0, 24000.0 * 0.000208333, 75.0},
      {kMfm, 48000.0, -0.01, 0.002, 1.0, 48000.0 * 0.000208333, 150.0},
      {kNfm, 24000.0, 0.004, 0.01, 24000.0 * 0.000208333, 1.0, 75.0},
      {kWfm, 48000.0, 0.0005, 0.01, 10.0, 1.0, 400.0},
      {kSwfm, 48000.0, 0.01, -0.0005, 1.0, 10.0, 400.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "submode " << c.sub << " a " << c.a1 << ", " << c.a2);
    FmAfc afc;
    afc.Start(kF0, -15000.0, 15000.0);
    const double first = (0.0 * c.w1 + c.a1 * c.s) / (c.w1 + 1.0);
    EXPECT_DOUBLE_EQ(afc.Update(c.a1, c.sub, c.fvSps, kF0), first);
    const double second = (first * c.w2 + c.a2 * c.s) / (c.w2 + 1.0);
    EXPECT_DOUBLE_EQ(afc.Update(c.a2, c.sub, c.fvSps, kF0), second);
    EXPECT_DOUBLE_EQ(afc.CorrectionHz(), second);
  }
}

TEST(FmAfc, DoesNothingUntilStartedAndAfterReset) {
  FmAfc afc;
  EXPECT_FALSE(afc.Started());
  EXPECT_EQ(afc.Update(0.3, kNfm, 24000.0, kF0), 0.0);
  afc.Start(kF0, -5000.0, 5000.0);
  EXPECT_DOUBLE_EQ(afc.WindowLowHz(), kF0 - 4500.0);
  EXPECT_DOUBLE_EQ(afc.WindowHighHz(), kF0 + 4500.0);
  EXPECT_GT(afc.Update(0.3, kNfm, 24000.0, kF0), 0.0);
  afc.Reset();
  EXPECT_FALSE(afc.Started());
  EXPECT_EQ(afc.CorrectionHz(), 0.0);
  EXPECT_EQ(afc.Update(0.3, kNfm, 24000.0, kF0), 0.0);
}

// Closed loop, as the owner runs it: the correction retunes the VRX after every block.
TEST(FmAfc, PullsAStationInsideTheWindowOntoTune) {
  const struct { int sub; double fvSps; double stationOffsetHz; } cases[] = {
      {kNfm, 24000.0, 3000.0}, {kNfm, 24000.0, -1200.0}, {kMfm, 48000.0, 9000.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "submode " << c.sub << " station " << c.stationOffsetHz);
    FmAfc afc;
    afc.Start(kF0, c.sub == kNfm ? -5000.0 : -15000.0, c.sub == kNfm ? 5000.0 : 15000.0);
    double vrx = kF0;
    const double station = kF0 + c.stationOffsetHz;
    // About 2 % of the error per block: 2000 blocks (40 s at NFM) bring it within a hertz.
    for (int block = 0; block < 2000; ++block) {
      vrx += afc.Update(Average(station, vrx, c.fvSps), c.sub, c.fvSps, vrx);
    }
    EXPECT_NEAR(vrx, station, 1.0);
  }
}

TEST(FmAfc, NeverPushesTheVrxOutOfItsWindow) {
  constexpr double kRate = 24000.0;
  FmAfc afc;
  afc.Start(kF0, -6000.0, 6000.0);
  const double upper = kF0 + 5400.0;
  const double lower = kF0 - 5400.0;
  // A station beyond the upper end drags the VRX up to the edge, never past it.
  double vrx = kF0;
  for (int block = 0; block < 3000; ++block) {
    vrx += afc.Update(Average(kF0 + 9000.0, vrx, kRate), kNfm, kRate, vrx);
    ASSERT_LE(vrx, upper) << "block " << block;
  }
  EXPECT_NEAR(vrx, upper, 1.0);
  // At the upper end, whatever the pull, no positive correction.
  for (double a : {0.001, 0.05, 1.0}) EXPECT_EQ(afc.Update(a, kNfm, kRate, upper), 0.0) << a;
  // Above the window (the user retuned): nothing further up, back down is allowed.
  EXPECT_EQ(afc.Update(0.5, kNfm, kRate, upper + 2000.0), 0.0);
  EXPECT_LT(afc.Update(-0.5, kNfm, kRate, upper + 2000.0), 0.0);

  // The same at the lower end.
  afc.Start(kF0, -6000.0, 6000.0);
  vrx = kF0;
  for (int block = 0; block < 3000; ++block) {
    vrx += afc.Update(Average(kF0 - 9000.0, vrx, kRate), kNfm, kRate, vrx);
    ASSERT_GE(vrx, lower) << "block " << block;
  }
  EXPECT_NEAR(vrx, lower, 1.0);
  EXPECT_EQ(afc.Update(-1.0, kNfm, kRate, lower), 0.0);
  EXPECT_GT(afc.Update(0.5, kNfm, kRate, lower - 2000.0), 0.0);
}

}  // namespace
}  // namespace zv
