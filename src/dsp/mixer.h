#pragma once

#include <cstddef>

#include "dsp/sample_types.h"

namespace zv {

// The receiver's local oscillator: shifts one 512-sample input block so that the receiver's
// frequency lands on 0 Hz, multiplying it by a complex tone at minus that frequency. The
// tone's phase runs on from block to block, so a steady carrier stays continuous across
// block boundaries.
class Mixer {
 public:
  static constexpr std::size_t kBlock = 512;

  // Cycles per sample of the tone that moves a component at offsetHz to 0 Hz, in [0, 1):
  // with f' = offsetHz · (1 + loPpm · 1e-6) and d = |f'| / inputRateSps limited to 0.5, it is
  // 1 - d (a tone at -f') when f' > 0 and d otherwise. An offset beyond ±Fin / 2 therefore
  // mixes at exactly Fin / 2; a NaN offset mixes at 0 Hz.
  static double ToneCyclesPerSample(double offsetHz, double loPpm, double inputRateSps) noexcept;

  // Starts the tone at phase 0 (at the chain's re-initialisation).
  void Reset() noexcept { phaseRad_ = 0.0; }

  // in           : [512] samples at the input rate
  // out          : [512] mixed samples (may be in)
  // offsetHz     : receiver frequency relative to the centre of the input band, Hz (in CW
  //                already less the CW pitch)
  // loPpm        : LO calibration, parts per million, -999.999 … 999.999
  // inputRateSps : Fin, samples/s, > 0
  // txMuted      : the tone's magnitude drops from 1 to 0.001 (-60 dB) while transmitting
  void Process(const cf32* in, cf32* out, double offsetHz, double loPpm, double inputRateSps,
               bool txMuted) noexcept;

  // Phase of the tone's next sample, radians, [0, 2π).
  double PhaseRad() const noexcept { return phaseRad_; }

 private:
  double phaseRad_ = 0.0;
};

}  // namespace zv
