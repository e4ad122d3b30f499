// The table-and-Taylor sine and cosine of a loop phase against std::sin/std::cos.

#include "dsp/phase_sincos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace zv {
namespace {

constexpr double kPi = std::numbers::pi;

// Within a few units in the last place of a double (one ulp of 1 is 2.2e-16): the loops see
// the same numbers as with libm, to rounding.
constexpr double kTolerance = 1e-15;

TEST(PhaseSinCos, EqualsLibmOverTheWholeCircle) {
  std::vector<double> phases = {-kPi, kPi, 0.0, -0.0, 1e-300, -1e-300, std::nextafter(kPi, 0.0),
                                std::nextafter(-kPi, 0.0)};
  // Every table point, and the points halfway between (the largest Taylor step).
  for (int k = 0; k <= PhaseTable::kPoints; ++k) {
    const double at = -kPi + 2.0 * kPi * k / PhaseTable::kPoints;
    phases.push_back(at);
    phases.push_back(at + kPi / PhaseTable::kPoints * 0.999999);
    phases.push_back(at - kPi / PhaseTable::kPoints * 0.999999);
  }
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> anywhere(-kPi, kPi);
  for (int i = 0; i < 200000; ++i) phases.push_back(anywhere(rng));

  double worst = 0.0;
  for (double theta : phases) {
    if (theta < -kPi || theta > kPi) continue;
    const SinCos fast = PhaseSinCos(theta);
    const SinCos plain = PhaseSinCosReference(theta);
    worst = std::max({worst, std::abs(fast.s - plain.s), std::abs(fast.c - plain.c)});
    ASSERT_NEAR(fast.s, plain.s, kTolerance) << theta;
    ASSERT_NEAR(fast.c, plain.c, kTolerance) << theta;
  }
  RecordProperty("worst_error", std::to_string(worst));
}

// The loops wrap before they ask; a phase that escaped anyway gives a finite (wrong) answer
// and never a read outside the table, and NaN stays NaN.
TEST(PhaseSinCos, OutOfRangeIsBoundedAndNanStaysNan) {
  for (double theta : {-10.0, 10.0, -1e9, 1e9}) {
    const SinCos r = PhaseSinCos(theta);
    EXPECT_TRUE(std::isfinite(r.s) && std::isfinite(r.c)) << theta;
  }
  const SinCos nan = PhaseSinCos(std::numeric_limits<double>::quiet_NaN());
  EXPECT_TRUE(std::isnan(nan.s) && std::isnan(nan.c));
}

}  // namespace
}  // namespace zv
