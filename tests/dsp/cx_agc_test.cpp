#include "dsp/cx_agc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zv {
namespace {

constexpr double kRate = 12000.0;

// Runs n samples of a constant carrier of magnitude `level` and returns the log gain
// after each sample.
std::vector<float> RunCarrier(CxAGC& agc, float level, std::size_t n) {
  std::vector<float> gains;
  for (std::size_t i = 0; i < n; ++i) {
    cf32 x(level, 0.0f);
    agc.Process(&x, 1);
    gains.push_back(agc.LogGain());
  }
  return gains;
}

TEST(CxAGC, OffAppliesTheFixedGain) {
  CxAGC agc(kRate);
  agc.SetOn(false);
  agc.SetFixedGain(1.0);  // leftmost "AGC" slider: 10^1
  std::vector<cf32> block(512, cf32(0.25f, -0.5f));
  agc.Process(block.data(), block.size());
  for (const cf32& x : block) EXPECT_EQ(x, cf32(2.5f, -5.0f));
}

TEST(CxAGC, AttackHoldReleaseOnAStep) {
  CxAGC agc(kRate);
  agc.SetAttack(2.0);
  agc.SetHold(100.0);
  agc.SetRelease(500.0);
  agc.SetCeiling(5.5);
  agc.SetOn(false);
  agc.SetOn(true);  // starts at the ceiling
  // Silence: the gain sits at the ceiling, never above it.
  for (float g : RunCarrier(agc, 0.0f, 1000)) ASSERT_FLOAT_EQ(g, 5.5f);
  // A loud carrier (0 dBFS input, target 0.95): the gain falls within a few attack time
  // constants to the level that makes the output 0.95, i.e. log gain log10(0.95).
  const std::vector<float> attack = RunCarrier(agc, 1.0f, 600);  // 50 ms
  for (std::size_t i = 1; i < attack.size(); ++i) ASSERT_LE(attack[i], attack[i - 1] + 1e-6f);
  EXPECT_NEAR(attack.back(), std::log10(0.95f), 0.01f);
  // 2 ms attack: after 10 ms (5 time constants) nearly all of the 5.5 decades are gone.
  EXPECT_LT(attack[120], 0.1f);
  // One sample clearly too loud (settled, the error only dithers about zero) restarts the
  // hold; then the carrier stops: the gain holds for 100 ms (1200 samples)...
  const float settled = RunCarrier(agc, 2.0f, 1).back();
  EXPECT_LT(settled, attack.back());
  const std::vector<float> after = RunCarrier(agc, 0.0f, 12000);
  for (std::size_t i = 0; i < 1199; ++i) ASSERT_FLOAT_EQ(after[i], settled) << "sample " << i;
  // ...then rises at the release rate, monotonically, towards the ceiling.
  EXPECT_GT(after[1300], settled);
  for (std::size_t i = 1201; i < after.size(); ++i) ASSERT_GE(after[i], after[i - 1]);
  // 500 ms release: the error (5.5 + 12 decades of floor) shrinks by 10^-(t/0.5 s) in the
  // log domain; after 0.9 s of release it has reached the ceiling.
  EXPECT_FLOAT_EQ(after.back(), 5.5f);
}

TEST(CxAGC, PairFollowsTheJointMagnitude) {
  CxAGC a(kRate), b(kRate);
  std::vector<float> re(512, 0.3f), im(512, 0.4f);
  std::vector<cf32> c(512, cf32(0.3f, 0.4f));
  a.ProcessPair(re.data(), im.data(), 512);
  b.Process(c.data(), 512);
  for (int i = 0; i < 512; ++i) {
    ASSERT_FLOAT_EQ(re[i], c[i].real());
    ASSERT_FLOAT_EQ(im[i], c[i].imag());
  }
}

// A sample whose square overflows a float reads as far too loud, not as a gain of −inf that
// never comes back.
TEST(CxAGC, AnEnormousSampleLeavesTheGainFiniteAndItRecovers) {
  CxAGC agc(kRate);
  agc.SetAttack(2.0);
  agc.SetRelease(50.0);
  RunCarrier(agc, 1e20f, 100);
  EXPECT_TRUE(std::isfinite(agc.LogGain()));
  EXPECT_LT(agc.LogGain(), 0.0f);
  EXPECT_NEAR(RunCarrier(agc, 1.0f, 12000).back(), std::log10(0.95f), 0.01f);
}

}  // namespace
}  // namespace zv
