#pragma once

// Leaky LMS adaptive FIR predictor, the core of the adaptive line enhancer (noise reducer).
//
// The filter predicts the input from a delayed copy of it:
//
//   y[n]  = sum_k w[k] x[n - D - k],            k = 0 ... L - 1
//   e[n]  = d[n] - y[n]                          (the caller's desired signal, usually x[n])
//   w[k] <- leakage * w[k] + step * e[n] x[n - D - k]
//
// A narrow-band component (a tone, a voice harmonic) stays correlated across the delay D
// and is predicted; broadband noise is not, so y is the input with the noise reduced. The
// update uses e[n], which the caller only knows after seeing y[n]: Process therefore takes
// the previous output's error together with the next input sample.
//
// Leakage: each update first multiplies every tap by `leakage`. 1 gives plain LMS; values
// slightly below 1 bound the taps (they decay towards 0 when nothing is predictable),
// which keeps the filter from drifting on signals with a singular correlation.

#include <cstddef>
#include <span>

#include "dsp/aligned_vector.h"

namespace zv {

class LmsFilter {
 public:
  // initialTaps  : starting w[0], w[1], ...; only the first `length` are used, missing
  //                ones are 0 (pass an empty span for all zeros)
  // length       : L, number of taps, >= 1
  // step         : mu, update step per unit error and unit input, >= 0; converges for
  //                mu well below 2 / (L x power), power being the input's mean square
  // leakage      : tap factor per update, 0 <= leakage <= 1 (1 = no leakage)
  // delaySamples : D, delay of the reference line in samples, >= 0 (1 or more for a
  //                predictor; 0 lets the filter see the sample it predicts)
  // Throws std::invalid_argument for parameters out of range.
  LmsFilter(std::span<const float> initialTaps, std::size_t length, float step, float leakage,
            std::size_t delaySamples);

  void SetStep(float step) noexcept { step_ = step; }
  void SetLeakage(float leakage) noexcept { leakage_ = leakage; }

  // One sample. First adapts the taps with previousError (d - y of the previous call)
  // against the reference samples that produced that output, then takes `input` into the
  // delay line and returns the new prediction y. Pass 0 as the error on the first call.
  float Process(float input, float previousError) noexcept;

  // Current taps w[0 ... L-1]; w[0] weighs the newest reference sample x[n - D].
  std::span<const float> Taps() const noexcept { return taps_.span(); }

  // Clears the delay line and restores the initial taps (no allocation).
  void Reset() noexcept;

 private:
  std::size_t length_;
  std::size_t delay_;
  float step_;
  float leakage_;
  AlignedVector<float> initialTaps_;
  AlignedVector<float> taps_;
  // The last L + D inputs, newest first from pos_, each stored at p and p + L + D so that
  // the reference window x[n - D ...] is contiguous.
  AlignedVector<float> line_;
  std::size_t lineSize_;
  std::size_t pos_ = 0;
};

}  // namespace zv
