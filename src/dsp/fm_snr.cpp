#include "dsp/fm_snr.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/windows.h"

namespace zv {

FmSnrReducer::FmSnrReducer() {
  // The first kFftSize points of a (kFftSize + 1)-point symmetric Hann window are the
  // periodic window, whose half-overlapped copies sum to exactly 1.
  for (std::size_t i = 0; i < kFftSize; ++i) {
    window_[i] = static_cast<float>(WindowValue(WindowKind::kHann, i, kFftSize + 1));
  }
}

void FmSnrReducer::Reset() noexcept {
  sHistory_.Zero();
  nHistory_.Zero();
  noiseEstimate_.Zero();
  overlap_.Zero();
}

void FmSnrReducer::Process(float* s, const float* n, float level) noexcept {
  std::memcpy(sHistory_.data() + kHop, s, kBlock * sizeof(float));
  std::memcpy(nHistory_.data() + kHop, n, kBlock * sizeof(float));
  for (std::size_t pass = 0; pass < kBlock / kHop; ++pass) {
    Pass(pass * kHop, level, s + pass * kHop);
  }
  std::memmove(sHistory_.data(), sHistory_.data() + kBlock, kHop * sizeof(float));
  std::memmove(nHistory_.data(), nHistory_.data() + kBlock, kHop * sizeof(float));
}

void FmSnrReducer::Pass(std::size_t offset, float level, float* out) noexcept {
  const float* sFrame = sHistory_.data() + offset;
  const float* nFrame = nHistory_.data() + offset;
  cf32* sBins = sSpectrum_.data();
  cf32* nBins = nSpectrum_.data();
  for (std::size_t i = 0; i < kFftSize; ++i) {
    const float sw = sFrame[i] * window_[i];
    const float nw = nFrame[i] * window_[i];
    sBins[i] = cf32(sw, sw);
    nBins[i] = cf32(nw, nw);
  }
  fft_.Forward(sBins);
  fft_.Forward(nBins);

  for (std::size_t k = 0; k < kFftSize; ++k) {
    float& estimate = noiseEstimate_[k];
    estimate = (9.0f * estimate + std::abs(nBins[k])) * 0.1f;
    // Magnitudes in double: the squared magnitude of a small float bin would underflow and
    // the gain newMagnitude / |S| of a tiny bin would overflow in float.
    const double re = sBins[k].real();
    const double im = sBins[k].imag();
    const double magnitude = std::sqrt(re * re + im * im);
    const double newMagnitude =
        std::max(magnitude - static_cast<double>(level) * estimate, 0.08 * estimate);
    if (magnitude > 0.0) {
      const double gain = newMagnitude / magnitude;
      sBins[k] = cf32(static_cast<float>(re * gain), static_cast<float>(im * gain));
    } else {
      // An empty bin has phase 0 (atan2(0, 0)).
      sBins[k] = cf32(static_cast<float>(newMagnitude), 0.0f);
    }
  }
  fft_.Inverse(sBins);

  // The signal went in as x·(1 + j) and every bin was scaled by a real gain that is the
  // same for bins k and N − k (both magnitudes are even in k for real input), so the
  // result is y·(1 + j) with y real: its real part is the reduced signal at unity gain.
  float* acc = overlap_.data();
  for (std::size_t i = 0; i < kFftSize; ++i) acc[i] += sBins[i].real();
  std::memcpy(out, acc, kHop * sizeof(float));
  std::memmove(acc, acc + kHop, kHop * sizeof(float));
  std::fill(acc + kHop, acc + kFftSize, 0.0f);
}

}  // namespace zv
