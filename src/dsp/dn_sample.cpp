#include "dsp/dn_sample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

#include "dsp/approx_math.h"
#include "dsp/interpolation_table.h"
#include "dsp/vec_kernels.h"
#include "dsp/vec_ops.h"

namespace zv {
namespace {

// kKernelLoop taps of the windowed sinc for one output, as element-wise float loops (the
// restrict-qualified arrays let the compiler vectorise without alias checks):
//   x_k = v + (k - H - shift),  sin(π x_k) = sign_k · sin(π v) (sv = ±sin(π v) / π),
//   cos φ_k = cos φ_0 cos(kΔ) - sin φ_0 sin(kΔ),  window = (1 - cos φ_k)² / 4.
// At x_k = 0 (v = 0) the tap is 0/0 (IEEE NaN, no trap); the caller sets that tap.
void WindowedSinc(const float* __restrict offset, const float* __restrict sign,
                  const float* __restrict cosStep, const float* __restrict sinStep, float v,
                  float shift, float sv, float c0, float s0, float* __restrict kernel) {
  for (std::size_t k = 0; k < FractionalDecimator::kKernelLoop; ++k) {
    const float x = v + (offset[k] - shift);
    const float c = c0 * cosStep[k] - s0 * sinStep[k];
    const float w = 0.25f * (1.0f - c) * (1.0f - c);
    kernel[k] = sign[k] * sv * w / x;
  }
}

}  // namespace

FractionalDecimator::FractionalDecimator() {
  InterpolationKernel(kInterpTableCentre);  // built here, off the signal thread
  Setup(1.0, false, false);
}

void FractionalDecimator::Setup(double ratio, bool wfm, bool mfm) {
  if (!(ratio >= 1.0 && ratio < 2147483648.0)) {
    throw std::invalid_argument("fractional decimator: ratio must be in [1, 2^31)");
  }
  ratio_ = ratio;
  integer_ = ratio == std::floor(ratio);
  factor_ = static_cast<std::size_t>(ratio);
  taps_ = wfm ? 13 : (mfm ? 35 : 41);
  half_ = (taps_ - 1) / 2;
  tableMode_ = wfm;
  const double step = 2.0 * std::numbers::pi / (taps_ - 1);
  for (std::size_t k = 0; k < kWork; ++k) {
    const int m = static_cast<int>(k) - half_;
    offset_[k] = static_cast<float>(m);
    sign_[k] = (m % 2 == 0) ? 1.0f : -1.0f;
    cosStep_[k] = static_cast<float>(std::cos(step * static_cast<double>(k)));
    sinStep_[k] = static_cast<float>(std::sin(step * static_cast<double>(k)));
  }
  Reset();
}

void FractionalDecimator::Reset() noexcept {
  history_.Zero();
  position_ = half_;
  skip_ = 0;
}

std::size_t FractionalDecimator::Run(const cf32* in, std::size_t n, cf32* out) noexcept {
  if (integer_) {
    if (factor_ == 1) {
      Copy(in, out, n);
      return n;
    }
    return Downsample(in, factor_, out, n, skip_);
  }
  std::size_t produced = 0;
  for (std::size_t done = 0; done < n;) {
    const std::size_t count = std::min(kMaxChunk, n - done);
    produced += RunFractional(in + done, count, out + produced);
    done += count;
  }
  return produced;
}

std::size_t FractionalDecimator::RunFractional(const cf32* in, std::size_t n, cf32* out) noexcept {
  const std::size_t taps = static_cast<std::size_t>(taps_);
  cf32* h = history_.data();
  std::memcpy(h + taps, in, n * sizeof(cf32));
  // history_[taps + i] is input i of this call; output positions are history indices.
  const double end = static_cast<double>(n) + half_;
  std::size_t produced = 0;
  for (double a = std::floor(position_); a < end; a = std::floor(position_)) {
    MakeKernel(a);
    const std::size_t first = static_cast<std::size_t>(a) - static_cast<std::size_t>(half_);
    out[produced++] = DotProduct(h + first, kernel_.data(), taps);
    position_ += ratio_;
  }
  // Keep the last N samples; every position moves down with them.
  std::memmove(h, h + n, taps * sizeof(cf32));
  position_ -= static_cast<double>(n);
  return produced;
}

void FractionalDecimator::MakeKernel(double a) noexcept {
  if (tableMode_) {
    // Nearest table point to t = i - (position - a), i = k - H.
    const double frac = position_ - a;
    const std::size_t c = static_cast<std::size_t>(
        std::floor(static_cast<double>(kInterpTableCentre) -
                   frac * static_cast<double>(kInterpTablePointsPerSample) + 0.5));
    const float* t = InterpolationKernel(c);
    std::copy(t, t + taps_, kernel_.data());
    return;
  }
  // u = a - position in (-1, 0]; tap k sits at x = u + k - H from the output. The sines
  // come from the sample nearest the output, b = a + shift (shift = 1 when u < -1/2), at
  // distance v = u + shift (exact in double): every x is v + an integer, so
  // sin(π x) = ±sin(π v), and v carries full relative precision when the output falls
  // almost on a sample (u near 0 or near -1), where x of that tap is almost 0.
  const double u = a - position_;
  const int shift = u < -0.5 ? 1 : 0;
  const double v = u + shift;
  // |π v| ≤ π/2 and |phase0| < 2π / 40: both in the series' range.
  const float sv = static_cast<float>((shift ? -1.0 : 1.0) * SineSeries(std::numbers::pi * v) /
                                      std::numbers::pi);
  const double phase0 = 2.0 * std::numbers::pi * u / (taps_ - 1);
  const float c0 = static_cast<float>(CosineSeries(phase0));
  const float s0 = static_cast<float>(SineSeries(phase0));
  const float vf = static_cast<float>(v);
  WindowedSinc(offset_.data(), sign_.data(), cosStep_.data(), sinStep_.data(), vf,
               static_cast<float>(shift), sv, c0, s0, kernel_.data());
  // On a sample (v = 0 in float) that tap is sinc(0) · window(centre) = 1, the others 0.
  if (vf == 0.0f) kernel_[static_cast<std::size_t>(half_ + shift)] = 1.0f;
}

}  // namespace zv
