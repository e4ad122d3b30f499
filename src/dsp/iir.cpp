/*
 * Designs second-order high-pass sections with the bilinear transform and runs cascades of biquads
 * in direct form I, passing each sample through the sections in order. SetTaps resizes the buffers
 * only when the section count changes. Filter walks one shared history array in which each
 * section's past outputs are also the next section's past inputs.
 */
#include "dsp/iir.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace zv {

BiquadCoeffs DesignHighPassBiquad(double cutoff, double q) {
  if (!(cutoff > 0.0 && cutoff < 0.5) || !(q > 0.0)) {
    throw std::invalid_argument("high-pass biquad needs 0 < cutoff < 0.5 and q > 0");
  }
  // Pre-warping: the analog prototype's cutoff 1 rad/s maps to exactly `cutoff`.
  const double k = std::tan(std::numbers::pi * cutoff);
  // Dividing by the bilinear a0 makes a0 = 1. For cutoff 0.25, k = tan(π/4) = 1, and with q = 1/√2
  // this gives norm ≈ 0.293, a1 = 0 and a2 ≈ 0.172.
  const double norm = 1.0 / (1.0 + k / q + k * k);
  BiquadCoeffs c;
  c.b0 = norm;
  c.b1 = -2.0 * norm;
  c.b2 = norm;
  c.a1 = 2.0 * (k * k - 1.0) * norm;
  c.a2 = (1.0 - k / q + k * k) * norm;
  return c;
}

BiquadCoeffs DesignButterworthHighPass(double cutoff) {
  return DesignHighPassBiquad(cutoff, std::numbers::sqrt2 / 2.0);
}

// ---------------------------------------------------------------------------------------

template <typename Sample, typename Tap>
BiquadCascade<Sample, Tap>::BiquadCascade(std::span<const Tap> taps) {
  SetTaps(taps);
}

template <typename Sample, typename Tap>
void BiquadCascade<Sample, Tap>::SetTaps(std::span<const Tap> taps) {
  if (taps.empty() || taps.size() % 5 != 0) {
    throw std::invalid_argument("biquad cascade needs 5 taps per section, at least one section");
  }
  const std::size_t sections = taps.size() / 5;
  // When the section count is unchanged, the buffers and their history are kept, so only the
  // coefficients change.
  if (sections != sections_) {
    coeffs_ = AlignedVector<double>(taps.size());
    history_ = AlignedVector<Acc>(2 * (sections + 1));
    sections_ = sections;
  }
  std::copy(taps.begin(), taps.end(), coeffs_.begin());
}

template <typename Sample, typename Tap>
void BiquadCascade<Sample, Tap>::Filter(const Sample* src, Sample* dst, std::size_t n) noexcept {
  const double* c = coeffs_.data();
  Acc* h = history_.data();
  for (std::size_t i = 0; i < n; ++i) {
    Acc x = static_cast<Acc>(src[i]);
    for (std::size_t k = 0; k < sections_; ++k) {
      const double* s = c + 5 * k;
      Acc* in = h + 2 * k;
      const Acc* out = in + 2;
      // Here `in` holds x[n-1] and x[n-2]. The pointer `out` lands on the next section's input
      // pair, which holds this section's own past outputs.
      const Acc y = s[0] * x + s[1] * in[0] + s[2] * in[1] - s[3] * out[0] - s[4] * out[1];
      in[1] = in[0];
      in[0] = x;
      x = y;
    }
    // The extra final pair stores the cascade's last two outputs, which the last section reads as
    // its `out`.
    Acc* last = h + 2 * sections_;
    last[1] = last[0];
    last[0] = x;
    dst[i] = static_cast<Sample>(x);
  }
}

template <typename Sample, typename Tap>
void BiquadCascade<Sample, Tap>::Reset() noexcept {
  history_.Zero();
}

template class BiquadCascade<float, float>;
template class BiquadCascade<cf64, double>;

}  // namespace zv
