#pragma once

#include <atomic>
#include <cstddef>

#include "dsp/aligned_vector.h"
#include "dsp/delay_line.h"
#include "dsp/sample_types.h"

namespace zv {

// Peak limiter for the complex channel signal after the AGC. The AGC follows the level
// over milliseconds, so a sudden loud carrier overshoots for a few samples; this stage
// catches those peaks: it looks 40 samples ahead, raises its gain divisor to the
// overshoot (magnitude / 1.41) with a 10-sample smoothing, holds it 7.25 ms after the
// last loud sample and lets it decay back to 1 with a half-life of 10 ms. The signal comes
// out 40 samples late; while no sample exceeds 1.41 the divisor is exactly 1 and the
// block passes unchanged.
//
// SetRate is called by the control thread when the receiver rate changes; the signal
// thread reads the derived constants once per block (atomics: a block sees old or new
// values, never a torn one).
class CxLimit {
 public:
  static constexpr std::size_t kBlock = 512;
  static constexpr std::size_t kLookAhead = 40;  // samples of delay
  static constexpr float kThreshold = 1.41f;     // magnitude above which it limits

  // rateSps : sample rate of the channel signal, > 0 (the receiver rate Fv)
  explicit CxLimit(double rateSps = 12000.0);

  // rateSps : > 0. Decay 0.5^(1 / (rate · 0.01)) per sample, hold round(rate · 0.00725).
  void SetRate(double rateSps);

  // Clears the look-ahead line and returns to unity gain (no allocation).
  void Reset() noexcept;

  // block : 512 complex samples, in place; out = input delayed 40 samples / gain divisor.
  void Process(cf32* block) noexcept;

  // Current gain divisor (>= 1): 1 when not limiting.
  double Divisor() const noexcept { return smoothed_; }

 private:
  std::atomic<double> decay_{0.0};
  std::atomic<int> holdSamples_{0};

  TCDelay delay_;
  AlignedVector<cf32> work_;
  AlignedVector<float> magnitude_;
  // Kept in double: the smoothed divisor then settles to within 2^-52 of 1, and a float
  // sample divided by it rounds back to itself, so quiet blocks pass bit for bit.
  double peak_ = 1.0;
  double smoothed_ = 1.0;
  int holdCount_ = 0;
};

}  // namespace zv
