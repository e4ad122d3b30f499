#include "dsp/windows.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstddef>
#include <random>
#include <span>
#include <vector>

#include "dsp/sample_types.h"
#include "support/expect_near.h"

namespace zv {
namespace {

using test::AllNear;

constexpr double kU = 0x1p-24;  // unit roundoff of float

template <typename T>
std::span<const T> Span(const std::vector<T>& v) {
  return {v.data(), v.size()};
}

struct ClosedForm {
  WindowKind kind;
  std::vector<double> w;  // the whole window; its length is n
};

// Hand-evaluated: at n = 5 the angles are 0, π/2, π; at n = 4 they are 0, 2π/3.
const ClosedForm kClosedForms[] = {
    {WindowKind::kHann, {0, 0.5, 1, 0.5, 0}},
    {WindowKind::kHann, {0, 0.75, 0.75, 0}},
    {WindowKind::kHann, {0, 0}},
    {WindowKind::kHann, {1}},
    {WindowKind::kHamming, {0.08, 0.54, 1, 0.54, 0.08}},
    {WindowKind::kHamming, {0.08, 0.77, 0.77, 0.08}},
    {WindowKind::kHamming, {1}},
    {WindowKind::kBlackman, {0, 0.34, 1, 0.34, 0}},
    {WindowKind::kBlackman, {0, 0.63, 0.63, 0}},
    {WindowKind::kBlackman, {1}},
};

TEST(Windows, ValuesMatchClosedForms) {
  for (const ClosedForm& c : kClosedForms) {
    const std::size_t n = c.w.size();
    SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << ", n = " << n);
    std::vector<double> values(n);
    for (std::size_t i = 0; i < n; ++i) values[i] = WindowValue(c.kind, i, n);
    // Double evaluation of a three-term cosine sum: a few 2^-53 of the exact value.
    EXPECT_TRUE(AllNear(Span(values), Span(c.w), 1e-15));
  }
}

TEST(Windows, ComplexWindowScalesBothPartsBySymmetricWeights) {
  std::mt19937 rng(41);
  std::uniform_real_distribution<float> dist(-2.0f, 2.0f);
  for (WindowKind kind : {WindowKind::kHann, WindowKind::kBlackman, WindowKind::kHamming}) {
    for (std::size_t n : {1u, 2u, 3u, 8u, 9u, 1001u, 1024u}) {
      SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << ", n = " << n);
      std::vector<cf32> x(n);
      for (cf32& z : x) z = {dist(rng), dist(rng)};
      std::vector<cf32> y = x;
      ApplyWindow(kind, y.data(), n);

      // Each part is the input times the weight rounded to float: two roundings, ≤ 2 u.
      std::vector<std::complex<double>> expected(n);
      for (std::size_t i = 0; i < n; ++i) {
        expected[i] = std::complex<double>(x[i]) * WindowValue(kind, i, n);
      }
      EXPECT_TRUE(AllNear(Span(y), Span(expected), 0.0, 2 * kU));

      // The weights themselves, through ones: exactly mirror-symmetric, peak 1 at the
      // centre of odd lengths.
      std::vector<cf32> ones(n, cf32(1.0f, 1.0f));
      ApplyWindow(kind, ones.data(), n);
      for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(ones[i], ones[n - 1 - i]) << "i = " << i;
        ASSERT_EQ(ones[i].real(), ones[i].imag());
      }
      if (n % 2 == 1) {
        EXPECT_EQ(ones[n / 2], cf32(1.0f, 1.0f));
      }
    }
  }
}

TEST(Windows, BlackmanFamilyOnRealVectors) {
  // (alpha, n, closed form): alpha = -0.16 is the classic Blackman window, 0 is Hann, and
  // -0.25 at n = 5 gives 0.375 - 0.5 cos θ + 0.125 cos 2θ at θ = 0, π/2, π.
  struct Case {
    float alpha;
    std::vector<double> w;
  };
  const Case cases[] = {
      {-0.16f, {0, 0.34, 1, 0.34, 0}},
      {-0.16f, {0, 0.63, 0.63, 0}},
      {0.0f, {0, 0.5, 1, 0.5, 0}},
      {-0.25f, {0, 0.25, 1, 0.25, 0}},
      {-0.25f, {1}},
  };
  for (const Case& c : cases) {
    const std::size_t n = c.w.size();
    SCOPED_TRACE(testing::Message() << "alpha " << c.alpha << ", n = " << n);
    // Multiplying onto 3s checks that the window scales the data rather than replacing it.
    // -0.16f is off -0.16 by under half an ulp (2^-27); a0 and a2 each take half of that, so
    // the weights move by < 2^-27 and the products by < 3 · 2^-27 ≈ 2.2e-8: inside the 1e-7
    // absolute allowance, on top of the product's own rounding (≤ 2 u relative).
    std::vector<float> v(n, 3.0f);
    std::vector<double> expected(n);
    for (std::size_t i = 0; i < n; ++i) expected[i] = 3.0 * c.w[i];
    ApplyBlackmanFamilyWindow(c.alpha, v.data(), n);
    EXPECT_TRUE(AllNear(Span(v), Span(expected), 1e-7, 2 * kU));
  }

  // Against the named Blackman window over a long odd length.
  constexpr std::size_t kN = 1001;
  std::vector<float> real(kN, 1.0f);
  std::vector<cf32> complex(kN, cf32(1.0f, 0.0f));
  ApplyBlackmanFamilyWindow(-0.16f, real.data(), kN);
  ApplyWindow(WindowKind::kBlackman, complex.data(), kN);
  std::vector<float> named(kN);
  for (std::size_t i = 0; i < kN; ++i) named[i] = complex[i].real();
  EXPECT_TRUE(AllNear(Span(real), Span(named), 1e-7, 2 * kU));
}

TEST(Windows, EmptyCallsTouchNothing) {
  ApplyWindow(WindowKind::kHann, nullptr, 0);
  ApplyBlackmanFamilyWindow(-0.16f, nullptr, 0);
}

}  // namespace
}  // namespace zv
