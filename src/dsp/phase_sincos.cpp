/*
 * Fills the table that PhaseSinCos reads, once during static initialisation, and defines the
 * std::sin/std::cos reference.
 */
#include "dsp/phase_sincos.h"

#include <cmath>
#include <numbers>

namespace zv {
namespace {

std::array<PhaseTable::Point, PhaseTable::kPoints + 1> MakePoints() {
  std::array<PhaseTable::Point, PhaseTable::kPoints + 1> points{};
  for (int k = 0; k <= PhaseTable::kPoints; ++k) {
    // k = 0 gives −π and k = kPoints gives +π; k = 256 gives θ = 0, the point (1, 0).
    const double theta = -std::numbers::pi + 2.0 * std::numbers::pi * k / PhaseTable::kPoints;
    points[static_cast<std::size_t>(k)] = {std::cos(theta), std::sin(theta)};
  }
  return points;
}

}  // namespace

const std::array<PhaseTable::Point, PhaseTable::kPoints + 1> PhaseTable::points_ = MakePoints();

SinCos PhaseSinCosReference(double theta) noexcept { return {std::sin(theta), std::cos(theta)}; }

}  // namespace zv
