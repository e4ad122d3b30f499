// The per-sample logarithm, exponential and arc tangent against their libm twins.

#include "dsp/approx_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace zv {
namespace {

// These compare special-value results. ApproxLog2 takes a float but returns a double, hence both
// constants.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kInfF = std::numeric_limits<float>::infinity();

TEST(ApproxLog2, EqualsLibmFromTheSmallestFloatToTheLargest) {
  // Hand-picked inputs: exact powers of two, √2 and the float just above it, the smallest
  // subnormal, the smallest normal and largest float, 1e-12, and 2^23 − 1.
  std::vector<float> xs = {1.0f, 2.0f, 0.5f, std::sqrt(2.0f), std::nextafter(std::sqrt(2.0f), 2.0f),
                           std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
                           std::numeric_limits<float>::max(), 1e-12f, 8388607.0f};
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> exponent(-149.0f, 128.0f);
  for (int i = 0; i < 200000; ++i) xs.push_back(std::exp2(exponent(rng)));
  for (float x : xs) {
    // Zero, negative, NaN and infinite inputs are left to the next test.
    if (!(x > 0.0f) || std::isinf(x)) continue;
    // An absolute 1e-9 in log2 is a relative error in x of about 7e-10 (1e-9 · ln 2).
    ASSERT_NEAR(ApproxLog2(x), std::log2(static_cast<double>(x)), 1e-9) << x;
  }
}

TEST(ApproxLog2, SpecialValuesAsLibm) {
  EXPECT_EQ(ApproxLog2(0.0f), -kInf);
  EXPECT_EQ(ApproxLog2(-0.0f), -kInf);
  EXPECT_EQ(ApproxLog2(kInfF), kInf);
  EXPECT_TRUE(std::isnan(ApproxLog2(-1.0f)));
  EXPECT_TRUE(std::isnan(ApproxLog2(-kInfF)));
  EXPECT_TRUE(std::isnan(ApproxLog2(std::numeric_limits<float>::quiet_NaN())));
}

TEST(ApproxExp2, EqualsLibmRelativelyOverTheLoopsRange) {
  // ±0.5 and 0.4999999 sit at a possible rounding point of the argument. ±1019.9 stay inside the
  // normal double range.
  std::vector<double> xs = {0.0, -0.0, 0.5, -0.5, 0.4999999, 1.0, -1.0, 127.5, -149.0, 1019.9, -1019.9};
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> anywhere(-200.0, 200.0);
  for (int i = 0; i < 200000; ++i) xs.push_back(anywhere(rng));
  for (double x : xs) {
    const double want = std::exp2(x);
    // Comparing the ratio makes the tolerance relative, so results near 2^-200 are held as tightly
    // as results near 2^200.
    ASSERT_NEAR(ApproxExp2(x) / want, 1.0, 1e-9) << x;
  }
}

TEST(ApproxExp2, OutOfRangeSaturatesAndNanStaysNan) {
  EXPECT_EQ(ApproxExp2(-1e6), 0.0);
  EXPECT_EQ(ApproxExp2(-kInf), 0.0);
  EXPECT_EQ(ApproxExp2(1e6), kInf);
  EXPECT_EQ(ApproxExp2(kInf), kInf);
  EXPECT_TRUE(std::isnan(ApproxExp2(std::numeric_limits<double>::quiet_NaN())));
}

TEST(ApproxAtan2, EqualsLibmAllRoundTheCircleAndAtEveryOctantEdge) {
  std::vector<std::pair<double, double>> points;
  // Octant edges and the reduction's switch point (tan 15°), from both sides.
  for (double angle = -std::numbers::pi; angle <= std::numbers::pi; angle += std::numbers::pi / 12.0) {
    for (double nudge : {-1e-12, 0.0, 1e-12}) points.emplace_back(std::sin(angle + nudge), std::cos(angle + nudge));
  }
  std::mt19937_64 rng(11);
  std::normal_distribution<double> gauss;
  std::uniform_real_distribution<double> scale(-40.0, 40.0);
  for (int i = 0; i < 200000; ++i) {
    // The radius spans 2^-40 to 2^40, so the result must not depend on the common scale of y and
    // x.
    const double s = std::exp2(scale(rng));
    points.emplace_back(s * gauss(rng), s * gauss(rng));
  }
  for (auto [y, x] : points) ASSERT_NEAR(ApproxAtan2(y, x), std::atan2(y, x), 1e-9) << y << ", " << x;
}

TEST(ApproxAtan2, ZerosSignsAndNonFiniteAsLibm) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Signed zeros choose among ±0 and ±π. {1e-300, 1e300} makes y/x underflow and {1e300, -1e-300}
  // makes it overflow, yet atan2 stays finite.
  const std::pair<double, double> cases[] = {{0.0, 1.0},   {-0.0, 1.0},  {0.0, -1.0}, {-0.0, -1.0},
                                             {1.0, 0.0},   {-1.0, 0.0},  {1.0, -0.0}, {0.0, 0.0},
                                             {-0.0, -0.0}, {kInf, 1.0},  {1.0, -kInf}, {nan, 1.0},
                                             {1e-300, 1e300}, {1e300, -1e-300}};
  for (auto [y, x] : cases) {
    const double want = std::atan2(y, x);
    const double got = ApproxAtan2(y, x);
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(got)) << y << ", " << x;
    } else {
      EXPECT_NEAR(got, want, 1e-15) << y << ", " << x;
      // EXPECT_NEAR cannot tell +0 from −0, so the sign bit is compared separately.
      EXPECT_EQ(std::signbit(got), std::signbit(want)) << y << ", " << x;
    }
  }
}

// Relative to libm over the whole range, including angles so small that an absolute error
// would swamp them (the kernel's sinc divides the sine by the angle).
TEST(SineCosineSeries, EqualLibmRelativelyUpToAQuarterTurn) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> angle(-std::numbers::pi / 2.0, std::numbers::pi / 2.0);
  // Angles from 2^-60 to 1, alternating in sign, test the relative accuracy of the sine near zero.
  std::uniform_real_distribution<double> exponent(-60.0, 0.0);
  std::vector<double> xs = {0.0, std::numbers::pi / 2.0, -std::numbers::pi / 2.0, 1e-300};
  for (int i = 0; i < 100000; ++i) {
    xs.push_back(angle(rng));
    xs.push_back((i % 2 ? -1.0 : 1.0) * std::exp2(exponent(rng)));
  }
  for (double x : xs) {
    const double s = std::sin(x);
    // Adding 1e-300 keeps the bound from being exactly zero at x = 0, where sin is 0.
    ASSERT_LE(std::abs(SineSeries(x) - s), 1e-15 * std::abs(s) + 1e-300) << x;
    // The cosine gets an absolute bound because it only nears zero at ±π/2, the ends of the range.
    ASSERT_NEAR(CosineSeries(x), std::cos(x), 5e-15) << x;
  }
}

}  // namespace
}  // namespace zv
