/*
 * Mixes each 512-sample block down by the receiver offset: Process turns the offset into cycles
 * per sample and passes them, with the phase carried from the last block, to Rotate. It keeps the
 * phase Rotate returns for the next block.
 */
#include "dsp/mixer.h"

#include <cmath>
#include <numbers>

#include "dsp/vec_kernels.h"
#include "dsp/vec_ops.h"

namespace zv {

double Mixer::ToneCyclesPerSample(double offsetHz, double loPpm, double inputRateSps) noexcept {
  const double corrected = offsetHz + offsetHz * loPpm * 1e-6;
  double d = std::abs(corrected) / inputRateSps;
  if (std::isnan(d)) return 0.0;
  if (d > 0.5) d = 0.5;
  // For example, f' = 12000 Hz at 48000 samples/s gives d = 0.25 and returns 0.75, a tone of -0.25
  // cycles per sample.
  return corrected > 0.0 ? 1.0 - d : d;
}

void Mixer::Process(const cf32* in, cf32* out, double offsetHz, double loPpm, double inputRateSps,
                    bool txMuted) noexcept {
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  // A phase that was never valid, or has run past a turn, restarts the tone from 0.
  if (!(phaseRad_ >= 0.0 && phaseRad_ < kTwoPi)) phaseRad_ = 0.0;
  const double cycles = ToneCyclesPerSample(offsetHz, loPpm, inputRateSps);
  phaseRad_ = Rotate(in, cycles, phaseRad_, out, kBlock);
  if (txMuted) {
    float* f = reinterpret_cast<float*>(out);
    MulConst(f, 0.001f, f, 2 * kBlock);
  }
}

}  // namespace zv
