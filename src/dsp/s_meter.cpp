#include "dsp/s_meter.h"

#include <algorithm>
#include <cmath>

namespace zv {
namespace {

// 10^(-1/20): the meter reads 1 dB below the amplitude.
constexpr double kScale = 0.8912505;
// Floor that keeps log10 finite for a silent input.
constexpr double kSilence = 1e-15;

}  // namespace

SMeter::SMeter(double fvSps) { Reset(fvSps); }

void SMeter::Reset(double fvSps) noexcept {
  held_ = 0.0;
  blockPower_ = 0.0;
  holdCount_ = 0;
  average_ = 0.0;
  holdBlocks_ = static_cast<int>(fvSps * 0.001 + 0.5);
  // 8.688 blocks at 12000, scaled so that the time constant stays 0.37 s at any rate; at
  // least one block, so the average is a convex combination at any rate.
  averageBlocks_ = std::max(1.0, fvSps * 0.000083333 * 8.688);
}

void SMeter::Measure(const cf32* block, float peakDecay, bool holdInPkMode) noexcept {
  double power = 0.0;
  float peakSquared = 0.0f;
  for (std::size_t i = 0; i < kBlock; ++i) {
    const float p = std::norm(block[i]);
    power += p;
    peakSquared = std::max(peakSquared, p);
  }
  const double peak = std::sqrt(static_cast<double>(peakSquared));

  if (peak > held_) {
    // Rises a quarter of the way per block: a single click does not pin the meter.
    held_ = (peak + 3.0 * held_) * 0.25;
    holdCount_ = holdBlocks_;
  } else if (held_ > peak) {
    if (holdCount_ > 0 && holdInPkMode) {
      --holdCount_;
    } else {
      held_ *= peakDecay;
    }
  }

  blockPower_ = power;
  const double meanPower = power / static_cast<double>(kBlock);
  average_ = ((averageBlocks_ - 1.0) * average_ + meanPower) / averageBlocks_;
}

double SMeter::Level(bool pkMode, double calibrationDb) const noexcept {
  double v = (pkMode ? held_ : std::sqrt(average_)) * kScale;
  if (v == 0.0) v = kSilence;
  return std::log10(v) + calibrationDb * 0.05;
}

}  // namespace zv
