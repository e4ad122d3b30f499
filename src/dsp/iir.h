#pragma once

// Second-order IIR sections (biquads): design and cascaded filter states.
//
// Tap order and sign convention. One section is five taps {b0, b1, b2, a1, a2} with a0 = 1:
//
//   H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2)
//   y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2]
//
// so a1 and a2 are the denominator coefficients as written in H(z), subtracted in the
// recursion. A cascade of S sections takes 5 S taps, section 0 first (it sees the input).
//
// The states run direct form I in double precision. Form I keeps the past inputs and
// outputs themselves as the delay line, so replacing the taps mid-stream (a notch retuned
// while audio runs) continues from the true signal history: a small retune disturbs the
// output in proportion to the change instead of restarting from silence;
// double precision keeps the recursion clean for cutoffs down to 1e-4 of the rate, where
// the poles sit within about 1e-3 of z = 1 and rounding noise fed back through them grows
// by the order of 1 / (1 - |pole|): a thousandfold, too much for float's 2^-24.

#include <cstddef>
#include <span>
#include <type_traits>

#include "dsp/aligned_vector.h"
#include "dsp/sample_types.h"

namespace zv {

struct BiquadCoeffs {
  double b0 = 1.0;
  double b1 = 0.0;
  double b2 = 0.0;
  double a1 = 0.0;
  double a2 = 0.0;
};

// Second-order high-pass by the bilinear transform of s^2 / (s^2 + s / q + 1) with the
// cutoff pre-warped, so the gain at the cutoff is exactly q and the gain at DC is 0.
// cutoff : frequency as a fraction of the sample rate, 0 < cutoff < 0.5
// q      : quality factor, > 0 (1/sqrt(2) gives Butterworth)
// Throws std::invalid_argument for parameters out of range.
BiquadCoeffs DesignHighPassBiquad(double cutoff, double q);

// Order-2 Butterworth high-pass: -3.01 dB at the cutoff, maximally flat towards Nyquist
// (unity there).
// cutoff : -3 dB frequency as a fraction of the sample rate, 0 < cutoff < 0.5
BiquadCoeffs DesignButterworthHighPass(double cutoff);

// Writes one section as its five taps {b0, b1, b2, a1, a2} at taps[0 .. 4].
template <typename T>
void StoreSectionTaps(const BiquadCoeffs& c, T* taps) noexcept {
  taps[0] = static_cast<T>(c.b0);
  taps[1] = static_cast<T>(c.b1);
  taps[2] = static_cast<T>(c.b2);
  taps[3] = static_cast<T>(c.a1);
  taps[4] = static_cast<T>(c.a2);
}

// Cascade of biquad sections; Sample is float (taps given as float) or cf64 (taps given
// as double: the same real coefficients act on both parts of a complex sample).
template <typename Sample, typename Tap>
class BiquadCascade {
 public:
  // taps : 5 S values, S >= 1 sections, order above; throws std::invalid_argument when
  //        the count is 0 or not a multiple of 5.
  explicit BiquadCascade(std::span<const Tap> taps);

  std::size_t SectionCount() const noexcept { return sections_; }

  // Replaces the taps. With the same section count the delay line is kept and the call
  // allocates nothing (safe on the signal thread between blocks); with another count the
  // state is rebuilt (allocates) and starts from zero.
  void SetTaps(std::span<const Tap> taps);

  // src : n samples; dst : n samples (may equal src: in place)
  void Filter(const Sample* src, Sample* dst, std::size_t n) noexcept;
  void Filter(Sample* srcDst, std::size_t n) noexcept { Filter(srcDst, srcDst, n); }

  // Clears the delay line (no allocation).
  void Reset() noexcept;

 private:
  using Acc = std::conditional_t<std::is_same_v<Sample, float>, double, cf64>;

  std::size_t sections_ = 0;
  AlignedVector<double> coeffs_;  // 5 per section
  // history_[2 k], history_[2 k + 1]: the last two inputs of section k (for k = S: the last
  // two outputs of the cascade); section k's outputs are section k + 1's inputs.
  AlignedVector<Acc> history_;
};

using BiquadCascadeReal = BiquadCascade<float, float>;
using BiquadCascadeCf64 = BiquadCascade<cf64, double>;

extern template class BiquadCascade<float, float>;
extern template class BiquadCascade<cf64, double>;

}  // namespace zv
