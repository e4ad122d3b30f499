/*
 * Turns each pass of FFT magnitudes into two lines of display levels, one averaged and one from
 * this pass alone. Present keeps a running average per bin and, in fit mode, a second one per
 * resampled point. It maps bins to points either one to one from the left-edge bin or through
 * Resample, then converts both value sets with Level. The FFT size and point count last seen
 * decide when an average restarts, so Reset only has to clear them.
 */
#include "spectrum/spectrum_display.h"

#include <algorithm>
#include <cmath>

#include "dsp/vec_ops.h"

namespace zv {
namespace {

constexpr float kFloorDb = 160.0f;
constexpr float kSmallest = 1e-16f;

}  // namespace

SpectrumDisplay::SpectrumDisplay() = default;

// The clamp keeps Present's divisor at 1 or more; a count of 1 makes each average equal the newest
// values.
void SpectrumDisplay::SetAveraging(float count) noexcept { averaging_.store(std::max(count, 1.0f), std::memory_order_relaxed); }

void SpectrumDisplay::Reset() noexcept {
  lastFft_ = 0;
  // A lastPoints_ of 0 never matches a real point count, so the fit average restarts as well.
  lastPoints_ = 0;
}

int SpectrumDisplay::Wrap(long long bin, int n) noexcept {
  const long long m = bin % n;
  // % keeps the sign of bin. With bin −3 and n 1024, m is −3, which is corrected to 1021, the
  // highest bin in FFT order.
  return static_cast<int>(m < 0 ? m + n : m);
}

float SpectrumDisplay::Level(float value, int n) noexcept {
  const float m = 20.0f * std::log10(std::max(value, kSmallest) / static_cast<float>(n));
  // A value of N gives m 0 and level 160. A value of N/10 gives m −20 and level 140. Anything at
  // or below 1e-16·N bottoms out at 0.
  return kFloorDb - std::min(std::abs(m), kFloorDb);
}

void SpectrumDisplay::Resample(const float* bins, int n, int first, int count, double ratio, int points) noexcept {
  // Each point takes the bins under it, the bins straddling its edges in proportion, and the
  // sum divided by the ratio: the mean of the spectrum over the point's width.
  std::fill(resampled_.begin(), resampled_.begin() + points, 0.0f);
  double boundary = ratio;
  float carry = 0.0f;
  int g = 0;
  for (int i = 1; i <= count && g < points; ++i) {
    const float v = bins[Wrap(static_cast<long long>(first) + i - 1, n)];
    // Take ratio 2.5. Bins 1 and 2 are summed, and bin 3 crosses the boundary with f = 0.5. Point
    // 0 becomes (v1 + v2 + 0.5·v3)/2.5, and 0.5·v3 carries into point 1, whose boundary moves to
    // 5.
    if (i >= boundary) {
      const float f = static_cast<float>(i - boundary);
      resampled_[g] = (resampled_[g] + v * (1.0f - f) + carry) / static_cast<float>(ratio);
      carry = v * f;
      ++g;
      boundary += ratio;
    } else {
      resampled_[g] += v;
    }
  }
}

void SpectrumDisplay::Present(const float* magnitudes, const SpectrumGeometry& g) noexcept {
  const int n = g.zoom.fftSize;
  const int points = g.zoom.points;
  width_ = std::min(g.widthPx, kSpectrumMaxWidth);
  const float a = averaging_.load(std::memory_order_relaxed);

  // Averages of another size (or of a rate that changed the bins' meaning) start afresh.
  if (n != lastFft_) {
    Copy(magnitudes, average_.data(), static_cast<std::size_t>(n));
    lastFft_ = n;
  } else {
    for (int k = 0; k < n; ++k) average_[k] = (average_[k] * (a - 1.0f) + magnitudes[k]) / a;
  }

  if (!g.zoom.fit) {
    // Outside fit mode each point is one bin, so dividing by Hz per point gives the left edge in
    // bins. Wrap sends a negative edge (IQ input) to the upper half of the FFT order.
    const long long offset = std::llround(g.leftEdgeHz / g.hzPerPoint);
    for (int i = 0; i < width_; ++i) {
      const int bin = Wrap(offset + i, n);
      averagedLevels_[i] = Level(average_[bin], n);
      newLevels_[i] = Level(magnitudes[bin], n);
    }
    lastFit_ = false;
    return;
  }

  const double ratio = static_cast<double>(n) / points;
  // hzPerPoint / ratio is Hz per bin, so here too the offset counts bins.
  const long long offset = std::llround(g.leftEdgeHz / (g.hzPerPoint / ratio));
  // With real input only bins 0..N/2 carry distinct frequencies, so the rest are not resampled.
  const int count = g.realInput ? n / 2 + 1 : n;
  const int produced = std::min(points, kSpectrumMaxWidth + 1);
  Resample(magnitudes, n, static_cast<int>(Wrap(offset, n)), count, ratio, produced);
  // Entering fit mode, or a change in the point count, starts the fit average from this pass. The
  // non-fit path clears lastFit_ so that switching back restarts it too.
  if (!lastFit_ || points != lastPoints_) {
    Copy(resampled_.data(), fitAverage_.data(), static_cast<std::size_t>(produced));
    lastPoints_ = points;
    lastFit_ = true;
  } else {
    for (int k = 0; k < produced; ++k) fitAverage_[k] = (fitAverage_[k] * (a - 1.0f) + resampled_[k]) / a;
  }
  for (int i = 0; i < width_; ++i) {
    averagedLevels_[i] = Level(fitAverage_[i], n);
    newLevels_[i] = Level(resampled_[i], n);
  }
}

}  // namespace zv
