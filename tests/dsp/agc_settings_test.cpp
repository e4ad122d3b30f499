/*
 * Checks AgcTimingFromSliders, which turns a mode and three slider positions from 0 to 150 into
 * attack, hold and release times in milliseconds. It also checks the PLL release and the
 * slider-to-exponent mapping. The expected values spell out each formula: attack is 1 + 39·a/150
 * in every mode, and the release base and span depend on the mode.
 */
#include "dsp/agc_settings.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(AgcSettings, SliderFormulas) {
  // The stored defaults: FAST 35/93/19, MED 35/0/90, SLOW 35/0/100.
  const struct { int mode, a, h, r; double attack, hold, release; } cases[] = {
      {kAgcFast, 35, 93, 19, 1 + 39 * 35 / 150.0, 800 * 93 / 150.0, 400 + 1600 * 19 / 150.0},
      {kAgcMed, 35, 0, 90, 1 + 39 * 35 / 150.0, 0, 1000 + 2000 * 90 / 150.0},
      {kAgcSlow, 35, 0, 100, 1 + 39 * 35 / 150.0, 0, 2000 + 3000 * 100 / 150.0},
      {kAgcSlow, 0, 0, 0, 1, 0, 2000},
      {kAgcFast, 150, 150, 150, 40, 800, 2000},
      {kAgcMed, 999, -5, 150, 40, 0, 3000},  // positions outside the slider are clamped
  };
  for (const auto& c : cases) {
    // Worked trace for FAST 35/93/19: attack 1 + 1365/150 ≈ 10.1 ms, hold 800·93/150 = 496 ms,
    // release 400 + 1600·19/150 ≈ 602.7 ms.
    const AgcTiming t = AgcTimingFromSliders(c.mode, c.a, c.h, c.r);
    EXPECT_DOUBLE_EQ(t.attackMs, c.attack) << c.mode;
    EXPECT_DOUBLE_EQ(t.holdMs, c.hold) << c.mode;
    EXPECT_DOUBLE_EQ(t.releaseMs, c.release) << c.mode;
  }
  // Slider 38 gives 300 + 1200·38/150 = 300 + 304 = 604 ms.
  EXPECT_DOUBLE_EQ(PllAgcReleaseMs(38), 300 + 1200 * 38 / 150.0);
  EXPECT_DOUBLE_EQ(AgcSliderExponent(0), 1.0);   // leftmost: fixed gain 10
  EXPECT_DOUBLE_EQ(AgcSliderExponent(200), 6.0);
}

}  // namespace
}  // namespace zv
