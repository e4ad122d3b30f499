#pragma once

// From one pass's N magnitudes to the levels of the W display points: averaging, the mapping
// of bins to points (one bin per point, or in fit mode the N bins resampled by area onto the
// width), and the level of each point in dB.
//
// Averaging with count A: V = (V (A − 1) + new) / A per element (A = 1: no averaging).
// Level of a value v: m = 20 log10(max(v, 1e-16) / N), level = −min(|m|, 160) dB, so levels
// lie in [−160, 0] (a value above full scale shows as its mirror below 0 dB); the level lines
// hold 160 + level (0 … 160), the form the trace and the waterfall take.
//
// Qt-free, owned by a spectrum window (or the command-line spectrogram) and called on its
// spectrum thread; every buffer is allocated once at its largest size.

#include <atomic>
#include <cstddef>

#include "dsp/aligned_vector.h"
#include "spectrum/spectrum_engine.h"

namespace zv {

class SpectrumDisplay {
 public:
  SpectrumDisplay();

  // The averaging count A, >= 1 ("FFT Avg": 1 … 4096; default 3).
  void SetAveraging(float count) noexcept;
  float Averaging() const noexcept { return averaging_.load(std::memory_order_relaxed); }
  // Forgets the averages (the next pass starts them from its own values).
  void Reset() noexcept;

  // One pass.
  //   magnitudes : [N] in FFT order (bin 0 = DC), a full-scale bin-centred tone reading N
  //   g          : the engine's geometry (N, points, fit, width, left edge, Hz per point)
  void Present(const float* magnitudes, const SpectrumGeometry& g) noexcept;

  // Levels of the W points, 0 … 160: from the averaged values (the trace, and the waterfall
  // with "WF Avg"), or from this pass's values alone (the waterfall without it).
  const float* AveragedLevels() const noexcept { return averagedLevels_.data(); }
  const float* NewLevels() const noexcept { return newLevels_.data(); }
  int Width() const noexcept { return width_; }

 private:
  // Bin (o + i) wrapped into 0 … N − 1.
  static int Wrap(long long bin, int n) noexcept;
  // Area-weighted resampling of c bins starting at bin `first` onto the points, ratio r.
  void Resample(const float* bins, int n, int first, int count, double ratio, int points) noexcept;
  static float Level(float value, int n) noexcept;

  std::atomic<float> averaging_{3.0f};  // set by the window, read by the passes
  int lastFft_ = 0;       // N of the averages in hand
  int lastPoints_ = 0;    // points of the fit average in hand
  bool lastFit_ = false;
  int width_ = 0;
  AlignedVector<float> average_{kSpectrumMaxFft};          // averaged magnitudes, by bin
  AlignedVector<float> resampled_{kSpectrumMaxWidth + 1};  // this pass in fit mode, by point
  AlignedVector<float> fitAverage_{kSpectrumMaxWidth + 1};
  AlignedVector<float> averagedLevels_{kSpectrumMaxWidth};
  AlignedVector<float> newLevels_{kSpectrumMaxWidth};
};

}  // namespace zv
