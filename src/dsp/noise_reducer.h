#pragma once

// Noise reduction of the demodulated audio by an adaptive line enhancer.
//
// A 32-tap leaky LMS predictor estimates each audio sample from the samples D earlier.
// Tones and voiced speech stay correlated across D and are predicted; white noise is not,
// so the prediction is the audio with the broadband noise reduced. CW, whose wanted signal
// is one narrow tone, uses a longer delay and a smaller step (slower, deeper adaptation).
//
// Level and step: the audio arrives scaled by 0.2 (nominal peaks ±0.2). The step is
// stepBase × nrLevel, nrLevel from the "NR" slider (1.86 … 1001, default 100).
//
// Leakage: per block the leakage amount k = (block maximum) × factor is chosen, so loud
// blocks bleed the taps faster; LmsFilter takes the complementary tap factor 1 − k
// (1 = no leakage). k outside [0, 1] or NaN falls back to 0.5.
//
// Guards: a sample that is NaN or has |x| > 10 is cleared before the filter sees it (it
// would wreck the taps); an output |y| > 100 or NaN means the filter diverged: that sample
// is cleared, the rest of the block is left as it came in and the filter is rebuilt (taps
// zeroed, constants re-read) at the next block.
//
// Memory: both filters (CW and the other modes) are made by the constructor; a rebuild
// picks one, resets it and sets its step and leakage, so no call after construction
// allocates.

#include <cstddef>

#include "dsp/lms.h"

namespace zv {

class NoiseReducer {
 public:
  static constexpr std::size_t kBlock = 512;
  static constexpr std::size_t kTaps = 32;

  NoiseReducer();

  // NrLevel from the "NR" slider: 1001 − 333 · log10(5 · position + 1).
  //   position : 0 … 200 → 1001 … 1.86
  static float NrLevelFromSlider(int position) noexcept;

  // Rebuild the filter at the next block: after a mode change and at every
  // re-initialisation of the chain.
  void RequestRebuild() noexcept { built_ = false; }

  // The "NR" slider moved: the next block takes the step from its nrLevel.
  void LevelChanged() noexcept { levelChanged_ = true; }

  // One block of mono audio, in place. Runs the filter on every block so it stays adapted
  // when switched on; the samples become the prediction only when nrOn. Guarded samples
  // (NaN, |x| > 10) are cleared in either case.
  //   audio512 : [kBlock] samples, nominal ±0.2
  //   nrOn     : write the noise-reduced audio
  //   nrLevel  : step multiplier, > 0 (NrLevelFromSlider; default 100)
  //   mode     : VrxMode of the receiver (kModeCw selects the CW constants)
  void Reduce(float* audio512, bool nrOn, float nrLevel, int mode) noexcept;

  // Whether a filter is built (false before the first block, after RequestRebuild and
  // after a divergence).
  bool Built() const noexcept { return built_; }

 private:
  struct Constants {
    std::size_t delaySamples;
    float stepBase;
    float leakageFactor;  // leakage amount per unit of block maximum
  };
  static const Constants& ConstantsFor(int mode) noexcept;

  LmsFilter cwFilter_;
  LmsFilter otherFilter_;
  LmsFilter* filter_ = nullptr;  // the one in use while built_
  const Constants* constants_ = nullptr;
  float previousError_ = 0.0f;
  bool built_ = false;
  bool levelChanged_ = false;
};

}  // namespace zv
