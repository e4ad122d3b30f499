/*
 * Checks the main and aux spectrum refresh periods in milliseconds for slider positions. Position
 * 90 gives 59 and 114 ms, and the slow flag turns these into 5900 and 11400. Positions below 0 or
 * above 200 give the end values.
 */
#include "vrx/process_ff.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(SpectrumPeriods, FollowTheRefreshRateSlider) {
  const struct { int position; bool slow; int mainMs; int auxMs; } cases[] = {
      {0, false, 104, 204},   {1, false, 104, 203},   {90, false, 59, 114},
      {110, false, 49, 94},   {200, false, 4, 4},     {90, true, 5900, 11400},
      {-5, false, 104, 204},  {250, false, 4, 4},     // out-of-range positions are clamped
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MainSpectrumPeriodMs(c.position, c.slow), c.mainMs) << c.position << " " << c.slow;
    EXPECT_EQ(AuxSpectrumPeriodMs(c.position, c.slow), c.auxMs) << c.position << " " << c.slow;
  }
}

}  // namespace
}  // namespace zv
