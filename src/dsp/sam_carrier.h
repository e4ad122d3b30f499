#pragma once

#include "dsp/aligned_vector.h"
#include "dsp/cx_agc.h"
#include "dsp/delay_line.h"
#include "dsp/overlap_save_filter.h"
#include "dsp/sample_types.h"

namespace zv {

// Carrier recovery of synchronous AM: a narrow complex band-pass around the tuned frequency
// isolates the carrier, its own AGC fixes the carrier level, and a second-order (PI) phase-
// locked loop follows its phase. The channel block, delayed by the carrier filter's group
// delay so that both line up, is multiplied by j·e^{-jθ}: the carrier lands on the imaginary
// axis, and the imaginary part of the product (after the channel filter) is the audio, free
// of the distortion an envelope detector suffers in selective fading.
//
// Loop, per sample with the carrier sample p:
//   θ += ω / Fv                          θ in radians, wrapped into [-π, π)
//   e  = Im(p · e^{-jθ})                 phase error (|p| near the PLL AGC target)
//   ω += K1 e - K2 K1 e_prev             ω in rad/s: proportional gain K1,
//                                        integral gain K1 (1 - K2) per sample
// giving a loop of damping about 0.7 and natural frequency about 100 Hz (FAST) or 10 Hz
// (SLOW) at Fv = 12000.
class SamCarrierRecovery {
 public:
  static constexpr std::size_t kBlock = OverlapSaveFilter::kBlock;
  static constexpr int kCarrierTaps = 1537;
  // Group delay of the 1537-tap carrier filter, samples.
  static constexpr std::size_t kDelay = (kCarrierTaps - 1) / 2;

  // Loop constants {K1, K2} of the "PLL T.C." setting.
  static constexpr double kFastK1 = 904.89362297;
  static constexpr double kFastK2 = 0.96363943759;
  static constexpr double kSlowK1 = 89.008733838;
  static constexpr double kSlowK2 = 0.99630387744;

  // Starts reset at 12000 samples/s with the FAST loop and a muting carrier filter.
  SamCarrierRecovery();

  // Designs the carrier filter, pass band ±pllFilterHz about the tuned frequency; call
  // between blocks (allocates nothing). Also takes fvSps as the loop's rate.
  //   pllFilterHz : half width, Hz, 50 … 5900 (limited to 0.49999 Fv by the design)
  //   fvSps       : sample rate, > 0
  void Redesign(double pllFilterHz, double fvSps, ChannelResponseDesigner& designer) noexcept;

  // Chain re-initialisation: θ = 0, ω = ω_avg = 2π rad/s, the loop filter, the carrier
  // filter's history and the delay line cleared; fvSps becomes the loop's rate.
  void Reset(double fvSps) noexcept;

  // FAST (true) or SLOW (false) loop constants; takes effect with the next sample.
  void SetFast(bool fast) noexcept;

  // notched : 512 channel samples at Fv (after the notches)
  // pllAgc  : the carrier's AGC, running at Fv
  // out     : 512 samples, the input delayed by kDelay samples times the reference
  //           j·e^{-jθ}; may be the same buffer as `notched`
  void Process(const cf32* notched, CxAGC& pllAgc, cf32* out) noexcept;

  // Carrier offset from the tuned frequency, Hz, positive for a carrier above it: the loop
  // frequency smoothed over about 2000 samples.
  double OffsetHz() const noexcept;

 private:
  OverlapSaveFilter carrierFilter_;
  TCDelay delay_{kBlock + kDelay};
  AlignedVector<cf32> carrier_{kBlock};
  AlignedVector<cf32> reference_{kBlock};
  double periodSec_ = 1.0 / 12000.0;
  double k1_ = kFastK1;
  double k2_ = kFastK2;
  double thetaRad_ = 0.0;
  double omegaRadPerSec_ = 0.0;
  double omegaAvgRadPerSec_ = 0.0;
  double v_ = 0.0;
};

}  // namespace zv
