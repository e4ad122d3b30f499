#pragma once

#include <cstddef>

#include "dsp/aligned_vector.h"
#include "dsp/delay_line.h"
#include "dsp/fir_filter.h"

namespace zv {

// Phase-locked loop on the 19 kHz stereo pilot of a broadcast FM multiplex at 192000
// samples/s. It delivers the references the stereo decoder and the RDS extraction need,
// all phase-locked to the pilot: sin 2θ and cos 2θ at 38 kHz, and cos 3θ or sin 3θ at 57 kHz.
//
// The band-passed pilot p (×10, so a pilot at 9 % of the peak deviation comes in near 0.9)
// is turned into an analytic pair: q = a 21-tap antisymmetric phase shifter with unity gain
// at 19 kHz (a cosine comes out as minus the sine: +90° against its 10-sample delay), and
// p_d = p delayed by those 10 samples. The pair is normalised to unit amplitude (gain at
// most 3, so noise without a pilot is not blown up), and the phase detector e = (p_d cos θ −
// q sin θ) · n is cos(φ − θ) for a pilot cos φ: the loop settles where sin θ is in phase
// with the pilot, θ = φ − π/2 for a cosine pilot, θ = φ for the broadcast standard's sine
// pilot, so sin 2θ then has the phase of the 38 kHz subcarrier and the decoded difference
// signal keeps left on the left.
//
// Loop filter (ω in rad/s, per sample): ω += e − 0.99996744845 e_prev, a proportional-plus-
// integral step with gain 16.000260417 ahead of it; θ += ω / 192000, wrapped into [−π, π).
// The pilot level L = (50000 L + sin θ · p_d) / 50001 averages over about 0.26 s; it is
// about half the normalised pilot amplitude when locked (0.45 for a 9 % pilot), near 0 with
// no pilot. Stereo is trusted above 0.2.
//
// The loop runs in double: θ accumulates 192000 increments a second, and float would let
// the 38 kHz and 57 kHz references drift by whole degrees within a block.
class PilotPll {
 public:
  static constexpr std::size_t kBlock = 512;
  static constexpr double kRateSps = 192000.0;
  static constexpr double kCentreRadPerSec = 119380.52083641214;  // 2π · 19000
  // Delay of q and p_d behind the pilot band-pass output, samples.
  static constexpr std::size_t kPhaseShiftDelay = 10;

  PilotPll();

  // θ = 0, ω = 2π · 19000, e_prev = 0, level 0, filter and delay states cleared.
  void Reset() noexcept;

  //   pilot    : [512] band-passed pilot at 192000 (the multiplex's pilot component)
  //   sin2     : [512] written: sin 2θ, the 38 kHz reference in phase with the subcarrier
  //   cos2     : [512] written: cos 2θ, the quadrature reference
  //   rds57    : null, or [512] band-passed RDS subcarrier multiplied in place by the
  //              57 kHz reference: cos 3θ, or sin 3θ when rdsSine
  void Process(const float* pilot, float* sin2, float* cos2, float* rds57, bool rdsSine) noexcept;

  // The averaged pilot level L (see above).
  float Level() const noexcept { return static_cast<float>(level_); }
  // Loop frequency, rad/s (2π · 19000 when locked to a standard pilot).
  double FrequencyRadPerSec() const noexcept { return omega_; }
  // Loop phase θ after the last sample, radians in [−π, π).
  double PhaseRad() const noexcept { return theta_; }

 private:
  FirReal phaseShift_;
  DelayLine<float> delay_;
  AlignedVector<float> p_{kBlock};   // pilot × 10, then delayed: p_d
  AlignedVector<float> q_{kBlock};   // phase-shifted pilot
  double theta_ = 0.0;
  double omega_ = kCentreRadPerSec;
  double errorPrev_ = 0.0;
  double level_ = 0.0;
};

}  // namespace zv
