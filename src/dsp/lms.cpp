/*
 * Implements the leaky LMS predictor over a mirrored circular delay line. Each Process call first
 * adapts the taps with the previous output's error, then pushes the new input and forms the next
 * prediction. Reset restores the copy of the initial taps made at construction.
 */
#include "dsp/lms.h"

#include <algorithm>
#include <stdexcept>

namespace zv {

LmsFilter::LmsFilter(std::span<const float> initialTaps, std::size_t length, float step,
                     float leakage, std::size_t delaySamples)
    : length_(length),
      delay_(delaySamples),
      step_(step),
      leakage_(leakage),
      initialTaps_(length),
      taps_(length),
      line_(2 * (length + delaySamples)),
      lineSize_(length + delaySamples) {
  // Written as negated comparisons, these tests also reject NaN.
  if (length == 0 || !(step >= 0.0f) || !(leakage >= 0.0f && leakage <= 1.0f)) {
    throw std::invalid_argument("LMS filter needs length >= 1, step >= 0, 0 <= leakage <= 1");
  }
  std::copy_n(initialTaps.begin(), std::min(length, initialTaps.size()), initialTaps_.begin());
  Reset();
}

float LmsFilter::Process(float input, float previousError) noexcept {
  float* taps = taps_.data();
  // Before the push, the window at age D is exactly the reference of the previous output.
  const float* reference = line_.data() + pos_ + delay_;
  const float gain = step_ * previousError;
  for (std::size_t k = 0; k < length_; ++k) taps[k] = leakage_ * taps[k] + gain * reference[k];

  // pos_ moves backward and wraps from 0 to lineSize_ - 1. The mirrored write lets reference[k]
  // reach index pos_ + D + L - 1, at most 2(L + D) - 1, with no wrap.
  pos_ = (pos_ == 0 ? lineSize_ : pos_) - 1;
  line_[pos_] = input;
  line_[pos_ + lineSize_] = input;

  reference = line_.data() + pos_ + delay_;
  float y = 0.0f;
  for (std::size_t k = 0; k < length_; ++k) y += taps[k] * reference[k];
  return y;
}

void LmsFilter::Reset() noexcept {
  std::copy(initialTaps_.begin(), initialTaps_.end(), taps_.begin());
  line_.Zero();
  pos_ = 0;
}

}  // namespace zv
