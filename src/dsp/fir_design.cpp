#include "dsp/fir_design.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace zv {
namespace {

constexpr double kPi = std::numbers::pi;

double BlackmanTap(std::size_t k, std::size_t tapCount) {
  const double x = 2.0 * kPi * static_cast<double>(k + 1) / static_cast<double>(tapCount + 1);
  return 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x);
}

// sin(pi x) / (pi x), with its limit 1 at x = 0.
double Sinc(double x) {
  if (x == 0.0) return 1.0;
  return std::sin(kPi * x) / (kPi * x);
}

// Windowed ideal low-pass, unnormalised: 2 fc sinc(2 fc (k - centre)) w(k).
void WindowedSinc(double cutoff, double* taps, std::size_t tapCount) {
  const double centre = 0.5 * static_cast<double>(tapCount - 1);
  for (std::size_t k = 0; k < tapCount; ++k) {
    const double t = static_cast<double>(k) - centre;
    taps[k] = 2.0 * cutoff * Sinc(2.0 * cutoff * t) * BlackmanTap(k, tapCount);
  }
}

}  // namespace

void DesignFirLowPass(double cutoff, double* taps, std::size_t tapCount) {
  if (!(cutoff > 0.0 && cutoff < 0.5) || tapCount == 0) {
    throw std::invalid_argument("low-pass design needs 0 < cutoff < 0.5 and at least one tap");
  }
  WindowedSinc(cutoff, taps, tapCount);
  // The window and truncation move the DC gain away from 1 by up to a few per cent for
  // short filters; normalising the sum restores it exactly.
  double sum = 0.0;
  for (std::size_t k = 0; k < tapCount; ++k) sum += taps[k];
  for (std::size_t k = 0; k < tapCount; ++k) taps[k] /= sum;
}

void DesignFirBandPass(double lowEdge, double highEdge, double* taps, std::size_t tapCount) {
  if (!(lowEdge >= 0.0 && lowEdge < highEdge && highEdge <= 0.5) || tapCount == 0) {
    throw std::invalid_argument(
        "band-pass design needs 0 <= low < high <= 0.5 and at least one tap");
  }
  const double halfWidth = 0.5 * (highEdge - lowEdge);
  const double centreFreq = 0.5 * (highEdge + lowEdge);
  WindowedSinc(halfWidth, taps, tapCount);
  // 2 cos() moves the low-pass to +-centreFreq; the image at -centreFreq leaks into the
  // centre gain when the band is near DC or Nyquist, so the gain is measured (DTFT at the
  // centre) rather than assumed.
  const double centre = 0.5 * static_cast<double>(tapCount - 1);
  double re = 0.0;
  double im = 0.0;
  for (std::size_t k = 0; k < tapCount; ++k) {
    const double t = static_cast<double>(k) - centre;
    taps[k] *= 2.0 * std::cos(2.0 * kPi * centreFreq * t);
    re += taps[k] * std::cos(2.0 * kPi * centreFreq * t);
    im -= taps[k] * std::sin(2.0 * kPi * centreFreq * t);
  }
  const double gain = std::hypot(re, im);
  for (std::size_t k = 0; k < tapCount; ++k) taps[k] /= gain;
}

}  // namespace zv

namespace zv {

AlignedVector<float> MirrorAntisymmetric(std::span<const double> firstHalf) {
  const std::size_t half = firstHalf.size();
  AlignedVector<float> taps(2 * half + 1);
  for (std::size_t k = 0; k < half; ++k) {
    taps[k] = static_cast<float>(firstHalf[k]);
    taps[2 * half - k] = static_cast<float>(-firstHalf[k]);
  }
  taps[half] = 0.0f;
  return taps;
}

}  // namespace zv
