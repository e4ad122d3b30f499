/*
 * Holds the FM AFC state: Start() records the window and arms it, Update() returns each block's
 * correction as a weighted running mean clamped to that window, and Reset() disarms it, so
 * Update() returns 0 until Start() runs again.
 */
#include "dsp/fm_afc.h"

#include <algorithm>
#include <cmath>

#include "dsp/modes.h"

namespace zv {

void FmAfc::Reset() noexcept {
  started_ = false;
  correctionHz_ = 0.0;
}

void FmAfc::Start(double vrxFrequencyHz, double filterLowHz, double filterHighHz) noexcept {
  constexpr double kWindowShare = 0.9;
  // Taking min and max keeps the window ordered whichever way round the filter edges are given.
  windowLowHz_ = vrxFrequencyHz + kWindowShare * std::min(filterLowHz, filterHighHz);
  windowHighHz_ = vrxFrequencyHz + kWindowShare * std::max(filterLowHz, filterHighHz);
  correctionHz_ = 0.0;
  started_ = true;
}

double FmAfc::Update(double afcAverage, int fmSubMode, double fvSps,
                     double vrxFrequencyHz) noexcept {
  if (!started_) return 0.0;
  const bool broadcast = fmSubMode == kWfm || fmSubMode == kSwfm;
  const double stepScale = broadcast ? 400.0 : (fmSubMode == kMfm ? 150.0 : 75.0);
  const double n = afcAverage * stepScale;
  double weight = 1.0;
  if (std::abs(n) < kPullInThreshold) weight = broadcast ? 10.0 : fvSps * 0.000208333;
  // Example: previous correction 10 Hz, weight 5, n = 0.2 gives c = (50 + 0.2) / 6 ≈ 8.37 Hz.
  double c = (correctionHz_ * weight + n) / (weight + 1.0);
  // Limit the step to the room left inside the window; outside, only moves back are free.
  if (c > 0.0) c = std::min(c, std::max(0.0, windowHighHz_ - vrxFrequencyHz));
  if (c < 0.0) c = std::max(c, std::min(0.0, windowLowHz_ - vrxFrequencyHz));
  correctionHz_ = c;
  return c;
}

}  // namespace zv
