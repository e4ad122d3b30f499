/*
 * Maps slider positions to AGC timings and exponents. Each position is clamped and scaled to u in
 * [0, 1], then put into a linear formula.
 */
#include "dsp/agc_settings.h"

#include <algorithm>

namespace zv {
namespace {

// Clamping first keeps u within [0, 1]. For example, position 300 with range 150 gives u = 1.
double Fraction(int position, int range) { return std::clamp(position, 0, range) / static_cast<double>(range); }

}  // namespace

AgcTiming AgcTimingFromSliders(int agcMode, int attackPos, int holdPos, int releasePos) noexcept {
  // Attack position 75 gives u = 0.5, so attack is 20.5 ms and hold is 400 ms; in MED mode,
  // release is 2000 ms.
  const double ua = Fraction(attackPos, 150);
  const double uh = Fraction(holdPos, 150);
  const double ur = Fraction(releasePos, 150);
  AgcTiming t;
  t.attackMs = 1.0 + 39.0 * ua;
  t.holdMs = 800.0 * uh;
  switch (agcMode) {
    case kAgcFast: t.releaseMs = 400.0 + 1600.0 * ur; break;
    case kAgcMed: t.releaseMs = 1000.0 + 2000.0 * ur; break;
    // Used for kAgcSlow and also for any other mode value, including kAgcOff.
    default: t.releaseMs = 2000.0 + 3000.0 * ur; break;
  }
  return t;
}

double PllAgcReleaseMs(int position) noexcept { return 300.0 + 1200.0 * Fraction(position, 150); }

// Position 100 gives u = 0.5, so x = 3.5.
double AgcSliderExponent(int position) noexcept { return 1.0 + 5.0 * Fraction(position, 200); }

}  // namespace zv
