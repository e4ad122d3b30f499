#include "dsp/windows.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

namespace zv {
namespace {

struct CosineSum {
  double a0;
  double a1;
  double a2;
};

// Indexed by WindowKind, in its declaration order.
constexpr CosineSum kCoefficients[] = {
    {0.5, 0.5, 0.0},     // Hann
    {0.42, 0.5, 0.08},   // Blackman
    {0.54, 0.46, 0.0},   // Hamming
};

const CosineSum& CoefficientsOf(WindowKind kind) {
  return kCoefficients[static_cast<std::size_t>(kind)];
}

double Evaluate(const CosineSum& c, std::size_t i, std::size_t n) {
  if (n == 1) return 1.0;
  // Fold onto the first half so that w(i) and w(n-1-i) come from identical arithmetic.
  const std::size_t k = std::min(i, n - 1 - i);
  const double x = 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n - 1);
  return c.a0 - c.a1 * std::cos(x) + c.a2 * std::cos(2.0 * x);
}

}  // namespace

double WindowValue(WindowKind kind, std::size_t i, std::size_t n) {
  assert(i < n);
  return Evaluate(CoefficientsOf(kind), i, n);
}

void ApplyWindow(WindowKind kind, cf32* srcDst, std::size_t n) {
  const CosineSum& c = CoefficientsOf(kind);
  for (std::size_t i = 0; i < n; ++i) srcDst[i] *= static_cast<float>(Evaluate(c, i, n));
}

void ApplyBlackmanFamilyWindow(float alpha, float* srcDst, std::size_t n) {
  const double a = alpha;
  const CosineSum c{(a + 1.0) / 2.0, 0.5, -a / 2.0};
  for (std::size_t i = 0; i < n; ++i) srcDst[i] *= static_cast<float>(Evaluate(c, i, n));
}

}  // namespace zv
