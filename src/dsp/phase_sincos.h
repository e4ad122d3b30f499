#pragma once

// Sine and cosine of a loop's phase, once per sample, without a libm call: the PLLs and
// clock loops of the chain (pilot, RDS carrier, SAM carrier, RDS bit clock) need both at
// 192000 samples/s, where std::sin/std::cos cost more than the rest of the loop together.
//
// The phase is split into the nearest of kPoints points on the circle, kept in a table, and
// a step δ of at most π/kPoints from it; e^{jθ} = e^{jθk}·e^{jδ}, with e^{jδ} from its
// Taylor series to δ⁵ (the first term left out, δ⁶/720 < 1e-16 for kPoints = 512). The
// result equals std::sin/std::cos to within a few units in the last place of a double
// (PhaseSinCosReference is that plain twin; the tests hold the two together).

#include <array>
#include <cstddef>

namespace zv {

struct SinCos {
  double s;
  double c;
};

class PhaseTable {
 public:
  static constexpr int kPoints = 512;
  // cos and sin of −π + 2π k / kPoints, k = 0 … kPoints (both ends, so a phase that rounds
  // up to +π needs no wrap).
  struct Point {
    double c;
    double s;
  };
  static const std::array<Point, kPoints + 1>& Points() noexcept { return points_; }

 private:
  static const std::array<Point, kPoints + 1> points_;
};

// sin θ and cos θ for −π ≤ θ ≤ π. A phase outside that range (which the loops never hand
// over: they wrap before asking) gives a bounded wrong answer, never a read outside the
// table; NaN gives NaN.
inline SinCos PhaseSinCos(double theta) noexcept {
  constexpr double kPointsPerRad = PhaseTable::kPoints / (2.0 * 3.14159265358979323846);
  constexpr double kRadPerPoint = 1.0 / kPointsPerRad;
  // Position on the table from −π, rounded to the nearest point by truncating +0.5 (the
  // value is positive for every phase in range, so truncation is rounding down).
  const double position = (theta + 3.14159265358979323846) * kPointsPerRad + 0.5;
  // Clamped before the conversion (a double beyond int's range converts to garbage);
  // NaN fails the first test and lands on 0.
  const double clamped = position > 0.0 ? (position < PhaseTable::kPoints ? position : PhaseTable::kPoints) : 0.0;
  const int k = static_cast<int>(clamped);
  const PhaseTable::Point& p = PhaseTable::Points()[static_cast<std::size_t>(k)];
  const double d = theta - (-3.14159265358979323846 + k * kRadPerPoint);
  const double d2 = d * d;
  // cos δ − 1 and sin δ, Horner form.
  const double cm1 = d2 * (-0.5 + d2 * (1.0 / 24.0));
  const double sd = d * (1.0 + d2 * (-1.0 / 6.0 + d2 * (1.0 / 120.0)));
  // (c + j s)(1 + cm1 + j sd), with the 1 kept apart so the table's value survives whole.
  return {p.s + (p.s * cm1 + p.c * sd), p.c + (p.c * cm1 - p.s * sd)};
}

// The plain twin: std::sin and std::cos.
SinCos PhaseSinCosReference(double theta) noexcept;

}  // namespace zv
