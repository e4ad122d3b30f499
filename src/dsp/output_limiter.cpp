/*
 * Limits one 512-sample block in place per Process call: the delay line hands back the audio 40
 * samples late in work_, while the envelope, peak and smoothed divisor are updated from the
 * undelayed samples in the same loop, so the divisor has 40 samples to rise before the peak is
 * output.
 */
#include "dsp/output_limiter.h"

#include <cmath>

namespace zv {
namespace {

// Equals kBlock + kLookAhead (512 + 40).
constexpr std::size_t kDelayCapacity = 552;
constexpr double kInverseLimit = 1.3379271508e-07;  // 1 / 7474248.5
constexpr double kDecay = 0.9994;

}  // namespace

OutputLimiter::OutputLimiter(double fvSps) : delay_(kDelayCapacity), work_(kBlock) {
  Reset(fvSps);
}

void OutputLimiter::Reset(double fvSps) noexcept {
  delay_.Reset();
  peak_ = 1.0;
  smoothed_ = 1.0;
  holdCount_ = 0;
  previousMagnitude_ = 0.0f;
  // 0.0000904977 · 80 s: the hold of 87 samples at 12000 scaled to the rate.
  holdSamples_ = static_cast<int>(fvSps * 0.0000904977 * 80.0 + 0.5);
}

bool OutputLimiter::Process(float* audio) noexcept {
  delay_.Delay(audio, work_.data(), kLookAhead);
  bool limited = false;
  for (std::size_t i = 0; i < kBlock; ++i) {
    // audio[i] still holds the undelayed input here; it is overwritten below.
    const float m = std::fabs(audio[i]);
    const double p = std::sqrt(static_cast<double>(previousMagnitude_) * previousMagnitude_ +
                               static_cast<double>(m) * m);
    previousMagnitude_ = m;
    if (p > kLimit) {
      const double over = p * kInverseLimit;
      if (over > peak_) peak_ = over;
      holdCount_ = holdSamples_;
      limited = true;
    }
    // The divisor never falls below 1, so the limiter only attenuates and an idle limiter divides
    // by exactly 1.
    if (peak_ < 1.0) peak_ = 1.0;
    smoothed_ = (9.0 * smoothed_ + peak_) * 0.1;
    audio[i] = static_cast<float>(work_[i] / smoothed_);
    // Each over-limit sample restarts the hold, so the decay begins only holdSamples_ samples
    // after the last one.
    if (holdCount_ < 1) {
      peak_ *= kDecay;
    } else {
      --holdCount_;
    }
  }
  return limited;
}

}  // namespace zv
