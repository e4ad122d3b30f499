#include "dsp/vec_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <numeric>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "dsp/sample_types.h"
#include "support/expect_near.h"

namespace zv {
namespace {

using test::AllNear;

constexpr double kU = 0x1p-24;  // unit roundoff of float
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();

template <typename T>
std::span<const T> Span(const std::vector<T>& v) {
  return {v.data(), v.size()};
}

template <typename T>
void ExpectShiftsBothWays() {
  // A history buffer moves its tail to the front (dst below src), and the opposite
  // direction must not smear either; a forward element-by-element loop would repeat
  // samples in the second case.
  std::vector<T> buf(10);
  for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<T>(i + 1);
  Copy(buf.data() + 3, buf.data(), 7);
  EXPECT_EQ(buf, (std::vector<T>{4, 5, 6, 7, 8, 9, 10, 8, 9, 10}));
  Copy(buf.data(), buf.data() + 2, 8);
  EXPECT_EQ(buf, (std::vector<T>{4, 5, 4, 5, 6, 7, 8, 9, 10, 8}));
}

TEST(VecOpsCopy, OverlappingRangesShiftInEitherDirection) {
  ExpectShiftsBothWays<float>();
  ExpectShiftsBothWays<cf32>();
  ExpectShiftsBothWays<std::int16_t>();
  ExpectShiftsBothWays<std::int32_t>();
  ExpectShiftsBothWays<std::uint8_t>();
}

TEST(VecOpsConvert, RealToInt32RoundsToNearestEvenScalesAndSaturates) {
  struct Case {
    float in;
    int scaleShift;
    std::int32_t expected;
  };
  const Case cases[] = {
      // Round to nearest, ties to even.
      {0.5f, 0, 0},
      {1.5f, 0, 2},
      {2.5f, 0, 2},
      {-0.5f, 0, 0},
      {-1.5f, 0, -2},
      {-2.5f, 0, -2},
      {0.49999997f, 0, 0},
      {0.50000006f, 0, 1},
      {-7.3f, 0, -7},
      {1e-30f, 0, 0},
      // dst = round(src · 2^-s); the scaled value is exact, so ties stay ties.
      {3.0f, 1, 2},
      {5.0f, 1, 2},
      {7.0f, 1, 4},
      {-5.0f, 2, -1},
      {100.0f, 3, 12},
      {1.0f, -3, 8},
      {0.75f, -2, 3},
      {1.0f, -30, 1 << 30},
      {1e30f, 200, 0},
      // Saturation: everything at or beyond the int32 range, infinities included.
      {2147483520.0f, 0, 2147483520},  // the largest float below 2^31 fits
      {2147483648.0f, 0, kInt32Max},   // 2^31 does not
      {3e9f, 0, kInt32Max},
      {-2147483648.0f, 0, kInt32Min},  // -2^31 fits exactly
      {-3e9f, 0, kInt32Min},
      {1.0f, -31, kInt32Max},
      {-1.0f, -31, kInt32Min},
      {1.0f, -1000, kInt32Max},
      {kInf, 0, kInt32Max},
      {-kInf, 0, kInt32Min},
      {kInf, 1000, kInt32Max},
      {kNaN, 0, 0},
      {-kNaN, 5, 0},
  };
  for (const Case& c : cases) {
    std::int32_t out = -12345;
    RealToInt32(&c.in, c.scaleShift, &out, 1);
    EXPECT_EQ(out, c.expected) << "in = " << c.in << ", scaleShift = " << c.scaleShift;
  }
}

TEST(VecOpsConvert, Int32ToRealRoundsToNearestFloat) {
  // Above 2^24 floats are 2 apart, and ties go to the even mantissa.
  const std::vector<std::int32_t> in = {0, -1, 16777216, 16777217, 16777219, -16777219,
                                        kInt32Max, kInt32Min};
  const std::vector<float> expected = {0.0f, -1.0f, 16777216.0f, 16777216.0f, 16777220.0f,
                                       -16777220.0f, 2147483648.0f, -2147483648.0f};
  std::vector<float> out(in.size());
  Int32ToReal(in.data(), out.data(), in.size());
  EXPECT_EQ(out, expected);
}

TEST(VecOpsConvert, ComplexSplitsAndJoins) {
  const std::vector<cf32> z = {{3, 4}, {-1, 0}, {0, 2}, {0, -0.5f}, {-1, -1}, {0, 0}};
  const std::vector<float> expectedMag = {5, 1, 2, 0.5f, std::sqrt(2.0f), 0};
  const float pi = std::numbers::pi_v<float>;
  const std::vector<float> expectedPhase = {std::atan2(4.0f, 3.0f), pi, pi / 2, -pi / 2,
                                            -3 * pi / 4, 0};
  const std::size_t n = z.size();

  std::vector<float> re(n), im(n), mag(n), phase(n);
  std::vector<cf32> back(n);
  ComplexToRealImag(z.data(), re.data(), im.data(), n);
  EXPECT_EQ(re, (std::vector<float>{3, -1, 0, 0, -1, 0}));
  EXPECT_EQ(im, (std::vector<float>{4, 0, 2, -0.5f, -1, 0}));
  RealImagToComplex(re.data(), im.data(), back.data(), n);
  EXPECT_EQ(back, z);

  // Magnitude: two squares and a sum (≤ 2 u) under a correctly rounded root: ≤ 2 u. The
  // angle and the trigonometric functions are the C library's, good to a few ulp.
  ComplexToMagPhase(z.data(), mag.data(), phase.data(), n);
  EXPECT_TRUE(AllNear(Span(mag), Span(expectedMag), 0.0, 2 * kU));
  EXPECT_TRUE(AllNear(Span(phase), Span(expectedPhase), 0.0, 4 * kU));
  MagPhaseToComplex(mag.data(), phase.data(), back.data(), n);
  EXPECT_TRUE(AllNear(Span(back), Span(z), 1e-7, 8 * kU));
}

TEST(VecOpsArithmetic, RealOperationsFollowTheirFormulasAndArgumentOrder) {
  // Asymmetric inputs, so that b - a vs a - b or a / b vs b / a cannot pass by accident.
  const std::vector<float> a = {0.5f, -1.25f, 3.0f, 7.0f, -0.1f, 1e-3f, 250.0f};
  const std::vector<float> b = {2.0f, 4.0f, -6.5f, 0.3f, 9.0f, -2.0f, 1.0f};
  constexpr float c = 1.75f;
  const std::size_t n = a.size();

  using Run = std::function<void(const float* a, const float* b, float* dst, std::size_t n)>;
  using Formula = std::function<double(double a, double b)>;
  struct Case {
    const char* name;
    Run run;
    Formula formula;
  };
  // In-place operations start from b in dst.
  const auto fromB = [&](float* dst) { std::copy(b.begin(), b.end(), dst); };
  const Case cases[] = {
      {"Add", [](auto a, auto b, auto d, auto n) { Add(a, b, d, n); },
       [](double a, double b) { return a + b; }},
      {"AddInPlace", [&](auto a, auto, auto d, auto n) { fromB(d); AddInPlace(a, d, n); },
       [](double a, double b) { return b + a; }},
      {"AddConst", [](auto a, auto, auto d, auto n) { AddConst(a, c, d, n); },
       [](double a, double) { return a + c; }},
      {"MulInPlace", [&](auto a, auto, auto d, auto n) { fromB(d); MulInPlace(a, d, n); },
       [](double a, double b) { return b * a; }},
      {"MulConst", [](auto a, auto, auto d, auto n) { MulConst(a, c, d, n); },
       [](double a, double) { return a * c; }},
      {"MulConstInPlace", [&](auto, auto, auto d, auto n) { fromB(d); MulConstInPlace(c, d, n); },
       [](double, double b) { return b * c; }},
      {"DivConst", [](auto a, auto, auto d, auto n) { DivConst(a, c, d, n); },
       [](double a, double) { return a / c; }},
      {"DivInPlace", [&](auto a, auto, auto d, auto n) { fromB(d); DivInPlace(a, d, n); },
       [](double a, double b) { return b / a; }},
      {"ConstDiv", [](auto a, auto, auto d, auto n) { ConstDiv(a, c, d, n); },
       [](double a, double) { return c / a; }},
      {"Sub", [](auto a, auto b, auto d, auto n) { Sub(a, b, d, n); },
       [](double a, double b) { return b - a; }},
      {"SubInPlace", [&](auto a, auto, auto d, auto n) { fromB(d); SubInPlace(a, d, n); },
       [](double a, double b) { return b - a; }},
      {"ConstSub", [](auto a, auto, auto d, auto n) { ConstSub(a, c, d, n); },
       [](double a, double) { return c - a; }},
      {"Sqr", [](auto a, auto, auto d, auto n) { Sqr(a, d, n); },
       [](double a, double) { return a * a; }},
      {"ClipAbove", [](auto a, auto, auto d, auto n) { ClipAbove(a, c, d, n); },
       [](double a, double) { return std::min(a, double(c)); }},
  };
  for (const Case& k : cases) {
    std::vector<float> out(n);
    k.run(a.data(), b.data(), out.data(), n);
    std::vector<double> expected(n);
    for (std::size_t i = 0; i < n; ++i) expected[i] = k.formula(a[i], b[i]);
    // One IEEE operation each: the float result is the exact value correctly rounded (≤ u),
    // and the double expectation is itself within 2^-53 of exact.
    EXPECT_TRUE(AllNear(Span(out), Span(expected), 0.0, kU + 0x1p-53)) << k.name;
  }

  // Square root: exact for perfect squares; negative input is NaN, as sqrt's own domain.
  const std::vector<float> squares = {0.0f, 0.25f, 4.0f, 1e10f, -1.0f};
  std::vector<float> roots(squares.size());
  Sqrt(squares.data(), roots.data(), squares.size());
  EXPECT_EQ(std::vector<float>(roots.begin(), roots.end() - 1),
            (std::vector<float>{0.0f, 0.5f, 2.0f, 1e5f}));
  EXPECT_TRUE(std::isnan(roots.back()));

  // Clipping leaves NaN visible instead of turning it into the level.
  const float withNan[] = {kNaN, kInf, -kInf};
  float clipped[3];
  ClipAbove(withNan, 1.0f, clipped, 3);
  EXPECT_TRUE(std::isnan(clipped[0]));
  EXPECT_EQ(clipped[1], 1.0f);
  EXPECT_EQ(clipped[2], -kInf);
}

TEST(VecOpsArithmetic, ComplexOperations) {
  // Small integers: every product and sum below is exact in float and double.
  const std::vector<cf32> a = {{1, 2}, {-3, 4}, {0.5f, -1}};
  std::vector<cf32> acc = {{3, 4}, {2, -1}, {-2, 0}};
  AddInPlace(a.data(), acc.data(), a.size());
  EXPECT_EQ(acc, (std::vector<cf32>{{4, 6}, {-1, 3}, {-1.5f, -1}}));
  MulInPlace(a.data(), acc.data(), a.size());
  EXPECT_EQ(acc, (std::vector<cf32>{{-8, 14}, {-9, -13}, {-1.75f, 1}}));

  const std::vector<cf64> a64 = {{1, 2}, {-3, 4}, {0.5, -1}};
  std::vector<cf64> acc64 = {{3, 4}, {2, -1}, {-2, 0}};
  MulInPlace(a64.data(), acc64.data(), a64.size());
  EXPECT_EQ(acc64, (std::vector<cf64>{{-5, 10}, {-2, 11}, {-1, 2}}));
  Conjugate(acc64.data(), acc64.data(), acc64.size());
  EXPECT_EQ(acc64, (std::vector<cf64>{{-5, -10}, {-2, -11}, {-1, -2}}));
}

TEST(VecOpsFunctions, MatchClosedForms) {
  // The C library's float functions are within a couple of ulp: 4 u relative, plus an
  // absolute floor for results that should be 0 but come from rounded arguments like π/2.
  const float pi = std::numbers::pi_v<float>;
  const std::vector<float> x = {0.0f, pi / 6, pi / 2, pi, -pi / 4};
  const std::size_t n = x.size();
  std::vector<float> s(n), c(n), s2(n), c2(n);
  Sin(x.data(), s.data(), n);
  Cos(x.data(), c.data(), n);
  SinCos(x.data(), s2.data(), c2.data(), n);
  const double h = std::numbers::sqrt2 / 2;
  const std::vector<double> sinExact = {0, 0.5, 1, 0, -h};
  const std::vector<double> cosExact = {1, std::sqrt(3.0) / 2, 0, -1, h};
  EXPECT_TRUE(AllNear(Span(s), Span(sinExact), 1e-7, 4 * kU));
  EXPECT_TRUE(AllNear(Span(c), Span(cosExact), 1e-7, 4 * kU));
  EXPECT_EQ(s2, s);
  EXPECT_EQ(c2, c);

  const std::vector<float> positive = {1000.0f, 0.01f, 1.0f, 2.0f};
  std::vector<float> out(positive.size());
  Log10(positive.data(), out.data(), out.size());
  const std::vector<double> logs = {3, -2, 0, std::log10(2.0)};
  EXPECT_TRUE(AllNear(Span(out), Span(logs), 0.0, 4 * kU));
  const float zero = 0.0f;
  float logZero = 0.0f;
  Log10(&zero, &logZero, 1);
  EXPECT_EQ(logZero, -kInf);

  struct PowCase {
    float exponent;
    std::vector<double> expected;  // for positive = {1000, 0.01, 1, 2}
  };
  const PowCase powCases[] = {
      {2.0f, {1e6, 1e-4, 1, 4}},
      {0.5f, {std::sqrt(1000.0), 0.1, 1, std::numbers::sqrt2}},
      {-1.0f, {1e-3, 100, 1, 0.5}},
      {0.0f, {1, 1, 1, 1}},
  };
  for (const PowCase& p : powCases) {
    Pow(positive.data(), p.exponent, out.data(), out.size());
    EXPECT_TRUE(AllNear(Span(out), Span(p.expected), 0.0, 4 * kU)) << "exponent " << p.exponent;
  }

  // atan2 takes y first: the angle of the point (x, y), in every quadrant.
  const std::vector<float> y = {1, 1, -1, -1, 0, 1, 0};
  const std::vector<float> xs = {1, -1, -1, 1, -1, 0, 1};
  const std::vector<double> angle = {std::numbers::pi / 4, 3 * std::numbers::pi / 4,
                                     -3 * std::numbers::pi / 4, -std::numbers::pi / 4,
                                     std::numbers::pi, std::numbers::pi / 2, 0};
  std::vector<float> at(y.size());
  Atan2(y.data(), xs.data(), at.data(), y.size());
  EXPECT_TRUE(AllNear(Span(at), Span(angle), 0.0, 4 * kU));
}

TEST(VecOpsStatistics, SumIsAccurateWhereAFloatAccumulatorIsNot) {
  // Cancellation: a float accumulator loses the 1 entirely.
  const std::vector<float> cancel = {1e8f, 1.0f, -1e8f};
  EXPECT_EQ(Sum(cancel.data(), cancel.size()), 1.0f);

  // A million copies of 0.1f: a float accumulator ends near 100958; the exact sum of the
  // float value 0.1f (0.100000001490116…) times 10^6, rounded once, is what we must get.
  const std::vector<float> tenths(1000000, 0.1f);
  EXPECT_EQ(Sum(tenths.data(), tenths.size()), static_cast<float>(1e6 * double(0.1f)));

  // Random sweep against a long-double sum: the double accumulation is within
  // n · 2^-53 Σ|x| ≈ 1e-13 Σ|x| of exact, far below the final float rounding (≤ u |sum|).
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  for (std::size_t n : {0u, 1u, 3u, 7u, 512u, 1001u}) {
    std::vector<float> v(n);
    long double exact = 0;
    long double absSum = 0;
    for (float& x : v) {
      x = dist(rng);
      exact += x;
      absSum += std::abs(x);
    }
    const double tol = kU * std::abs(double(exact)) + 1e-12 * double(absSum);
    EXPECT_NEAR(Sum(v.data(), n), double(exact), tol)
        << "n = " << n;
  }
}

TEST(VecOpsStatistics, MaxFindsTheFirstLargestAndSkipsNaN) {
  struct Case {
    std::vector<float> v;
    float value;
    std::size_t index;
  };
  const Case cases[] = {
      {{3, 1, 3}, 3, 0},
      {{-5, -2, -7, -2}, -2, 1},
      {{kNaN, 2, kNaN, 5}, 5, 3},
      {{-kInf, -kInf}, -kInf, 0},
      {{1, kInf, 2}, kInf, 1},
      {{kNaN, kNaN}, -kInf, 2},
      {{}, -kInf, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    const IndexedMax m = MaxIndex(c.v.data(), c.v.size());
    EXPECT_EQ(m.value, c.value);
    EXPECT_EQ(m.index, c.index);
    EXPECT_EQ(Max(c.v.data(), c.v.size()), c.value);
  }

  std::mt19937 rng(11);
  std::uniform_int_distribution<int> small(-20, 20);
  for (std::size_t n : {1u, 3u, 7u, 512u, 1001u}) {
    std::vector<float> v(n);
    for (float& x : v) x = static_cast<float>(small(rng));  // many ties
    const auto it = std::max_element(v.begin(), v.end());  // first of the largest
    const IndexedMax m = MaxIndex(v.data(), n);
    EXPECT_EQ(m.value, *it);
    EXPECT_EQ(m.index, static_cast<std::size_t>(it - v.begin()));
  }
}

TEST(VecOpsStatistics, MagnitudeOfSeparateParts) {
  // Two squares and a sum of non-negative terms (≤ 2 u) under a correctly rounded square
  // root: within 2 u of the exact hypotenuse.
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> dist(-100.0f, 100.0f);
  constexpr std::size_t kN = 1001;
  std::vector<float> re(kN), im(kN), mag(kN);
  std::vector<double> exact(kN);
  for (std::size_t i = 0; i < kN; ++i) {
    re[i] = dist(rng);
    im[i] = dist(rng);
    exact[i] = std::hypot(double(re[i]), double(im[i]));
  }
  Magnitude(re.data(), im.data(), mag.data(), kN);
  EXPECT_TRUE(AllNear(Span(mag), Span(exact), 0.0, 2 * kU));
}

// Bit patterns, so NaN and -0 compare as themselves.
std::vector<std::uint32_t> Bits(const std::vector<float>& v) {
  std::vector<std::uint32_t> out;
  for (float x : v) out.push_back(std::bit_cast<std::uint32_t>(x));
  return out;
}

// The obvious stable sort: (value, position) pairs through std::stable_sort, NaN last.
void ReferenceSort(std::vector<float>& values, std::vector<std::int32_t>& positions) {
  std::vector<std::int32_t> order(values.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::int32_t i, std::int32_t j) {
    const bool iNan = std::isnan(values[i]);
    const bool jNan = std::isnan(values[j]);
    if (iNan || jNan) return !iNan && jNan;
    return values[i] < values[j];
  });
  std::vector<float> sorted(values.size());
  for (std::size_t k = 0; k < order.size(); ++k) sorted[k] = values[order[k]];
  values = sorted;
  positions = order;
}

TEST(VecOpsSort, AscendingStableWithOriginalPositions) {
  std::vector<float> v = {2.0f, -1.0f, 2.0f, kNaN, 0.0f, -0.0f, -1.0f, 5.0f, kNaN};
  std::vector<std::int32_t> pos(v.size(), -7);
  SortAscendingWithPositions(v.data(), pos.data(), v.size());
  EXPECT_EQ(pos, (std::vector<std::int32_t>{1, 6, 4, 5, 0, 2, 7, 3, 8}));
  EXPECT_EQ(Bits(v), Bits({-1.0f, -1.0f, 0.0f, -0.0f, 2.0f, 2.0f, 5.0f, kNaN, kNaN}));

  // Random data with many ties (and a sprinkling of NaN and signed zeros) against the
  // obvious stable sort, over sizes including 0, 1 and odd ones.
  std::mt19937 rng(23);
  std::uniform_int_distribution<int> pick(-6, 6);
  for (std::size_t n : {0u, 1u, 2u, 3u, 7u, 100u, 1001u}) {
    std::vector<float> values(n);
    for (float& x : values) {
      const int k = pick(rng);
      x = k == 6 ? kNaN : k == -6 ? -0.0f : 0.5f * static_cast<float>(k);
    }
    std::vector<float> expected = values;
    std::vector<std::int32_t> expectedPos;
    ReferenceSort(expected, expectedPos);
    std::vector<std::int32_t> positions(n);
    SortAscendingWithPositions(values.data(), positions.data(), n);
    EXPECT_EQ(positions, expectedPos) << "n = " << n;
    EXPECT_EQ(Bits(values), Bits(expected)) << "n = " << n;
  }
}

TEST(VecOpsDownsample, KeepsEveryFactorthSampleFromThePhase) {
  struct Case {
    std::size_t factor;
    std::size_t phaseIn;
    std::size_t n;
    std::vector<float> kept;  // input is 0, 1, 2, …
    std::size_t phaseOut;
  };
  const Case cases[] = {
      {1, 0, 4, {0, 1, 2, 3}, 0},
      {2, 0, 5, {0, 2, 4}, 1},
      {2, 1, 5, {1, 3}, 0},
      {3, 2, 7, {2, 5}, 1},
      {4, 0, 8, {0, 4}, 0},
      {5, 3, 2, {}, 1},   // block shorter than the skip: nothing kept, skip shrinks
      {5, 4, 0, {}, 4},   // empty block leaves the phase alone
      {7, 6, 7, {6}, 6},
  };
  for (const Case& c : cases) {
    std::vector<float> in(c.n);
    std::iota(in.begin(), in.end(), 0.0f);
    std::vector<float> out(c.n + 1, -1.0f);
    std::size_t phase = c.phaseIn;
    const std::size_t written = Downsample(in.data(), c.factor, out.data(), c.n, phase);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + written), c.kept)
        << "factor " << c.factor << ", phase " << c.phaseIn << ", n " << c.n;
    EXPECT_EQ(phase, c.phaseOut);
    EXPECT_EQ(out[written], -1.0f) << "wrote past its count";
  }
}

TEST(VecOpsDownsample, RandomChunksGiveTheSameStreamAsOneCall) {
  std::mt19937 rng(29);
  constexpr std::size_t kN = 5000;
  std::vector<cf32> in(kN);
  for (std::size_t i = 0; i < kN; ++i) in[i] = {float(i), -float(i)};
  for (std::size_t factor : {1u, 2u, 3u, 7u, 16u}) {
    for (std::size_t startPhase : {std::size_t{0}, factor - 1}) {
      SCOPED_TRACE(testing::Message() << "factor " << factor << ", phase " << startPhase);
      std::vector<cf32> whole(kN);
      std::size_t wholePhase = startPhase;
      const std::size_t wholeCount = Downsample(in.data(), factor, whole.data(), kN, wholePhase);
      whole.resize(wholeCount);

      std::vector<cf32> pieces(kN);
      std::size_t count = 0;
      std::size_t phase = startPhase;
      std::uniform_int_distribution<std::size_t> chunk(0, 3 * factor + 5);
      for (std::size_t at = 0; at < kN;) {
        const std::size_t len = std::min(chunk(rng), kN - at);
        count += Downsample(in.data() + at, factor, pieces.data() + count, len, phase);
        at += len;
      }
      pieces.resize(count);
      EXPECT_EQ(pieces, whole);
      EXPECT_EQ(phase, wholePhase);
    }
  }

  // In place, as a decimator that reuses its block buffer does.
  std::vector<float> io(kN);
  std::iota(io.begin(), io.end(), 0.0f);
  std::size_t phase = 2;
  const std::size_t written = Downsample(io.data(), 3, io.data(), kN, phase);
  ASSERT_EQ(written, (kN - 2 + 3 - 1) / 3);  // ⌈(n - phase) / factor⌉
  for (std::size_t k = 0; k < written; ++k) ASSERT_EQ(io[k], float(2 + 3 * k));
}

TEST(VecOps, EmptyCallsTouchNothing) {
  // Null pointers with n = 0, as an empty AlignedVector hands out; the sanitizer build
  // catches a memmove or any dereference that requires valid pointers.
  Copy(static_cast<const float*>(nullptr), nullptr, 0);
  Copy(static_cast<const cf32*>(nullptr), nullptr, 0);
  Copy(static_cast<const std::int16_t*>(nullptr), nullptr, 0);
  Copy(static_cast<const std::int32_t*>(nullptr), nullptr, 0);
  Copy(static_cast<const std::uint8_t*>(nullptr), nullptr, 0);
  Int32ToReal(nullptr, nullptr, 0);
  RealToInt32(nullptr, 0, nullptr, 0);
  ComplexToRealImag(nullptr, nullptr, nullptr, 0);
  RealImagToComplex(nullptr, nullptr, nullptr, 0);
  ComplexToMagPhase(nullptr, nullptr, nullptr, 0);
  MagPhaseToComplex(nullptr, nullptr, nullptr, 0);
  MulInPlace(static_cast<const cf32*>(nullptr), nullptr, 0);
  MulInPlace(static_cast<const cf64*>(nullptr), nullptr, 0);
  Conjugate(nullptr, nullptr, 0);
  SinCos(nullptr, nullptr, nullptr, 0);
  Atan2(nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(Sum(nullptr, 0), 0.0f);
  EXPECT_EQ(Max(nullptr, 0), -kInf);
  Magnitude(static_cast<const float*>(nullptr), nullptr, nullptr, 0);
  SortAscendingWithPositions(nullptr, nullptr, 0);
  std::size_t phase = 1;
  EXPECT_EQ(Downsample(static_cast<const float*>(nullptr), 3, nullptr, 0, phase), 0u);
  EXPECT_EQ(phase, 1u);
}

}  // namespace
}  // namespace zv
