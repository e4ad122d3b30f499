#pragma once

#include <cstddef>

#include "dsp/aligned_vector.h"
#include "dsp/delay_line.h"

namespace zv {

// Look-ahead peak limiter on the finished mono audio of a receiver, at the receiver rate
// Fv, on samples already scaled to the 24-bit output scale (full scale 8388607). It keeps
// the audio below about -1 dBFS so that the output conversion never clips: the level
// measure is P = sqrt(m[i-1]² + m[i]²) of two consecutive magnitudes (a cheap envelope that
// catches a peak falling between samples), the limit 7474248.5 (0.891 of full scale); a
// louder P raises the gain divisor to P / 7474248.5, held for H = round(Fv · 0.00724)
// samples (87 at 12000, 7.2 ms), then decaying by 0.9994 a sample (6 dB in 1155 samples,
// 96 ms at 12000). The divisor is smoothed over about 10 samples and the audio delayed by 40, so
// the divisor is in place when the peak comes out.
//
// Output bound: a sample that raised the peak to a = P / 7474248.5 leaves divided by at
// least 1 + (1 - 0.9^40)(a - 1), so |out| <= 7474248.5 / 0.985 = 7.59e6 < 8388607.
class OutputLimiter {
 public:
  static constexpr std::size_t kBlock = 512;
  static constexpr std::size_t kLookAhead = 40;
  static constexpr double kLimit = 7474248.5;  // on P, 24-bit scale

  // fvSps : receiver rate, > 0 (sets the hold time)
  explicit OutputLimiter(double fvSps = 12000.0);

  // Back to unity gain with an empty look-ahead line; hold time from fvSps (> 0). No
  // allocation.
  void Reset(double fvSps) noexcept;

  // audio : 512 samples at the 24-bit scale, in place; comes out 40 samples late.
  // Returns true when some P in this block exceeded the limit (the receiver's limiter
  // indicator).
  bool Process(float* audio) noexcept;

  int HoldSamples() const noexcept { return holdSamples_; }

 private:
  TFDelay delay_;
  AlignedVector<float> work_;
  // Double for the same reason as in CxLimit: an idle limiter divides by exactly 1.
  double peak_ = 1.0;
  double smoothed_ = 1.0;
  int holdCount_ = 0;
  int holdSamples_ = 0;
  float previousMagnitude_ = 0.0f;
};

}  // namespace zv
