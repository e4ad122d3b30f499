#pragma once

#include <array>
#include <cstddef>

#include "dsp/aligned_vector.h"
#include "dsp/band_limiter.h"
#include "dsp/decimation_plan.h"
#include "dsp/dn_sample.h"
#include "dsp/half_rate_stage.h"
#include "dsp/mixer.h"
#include "dsp/overlap_save_filter.h"
#include "dsp/ring.h"
#include "dsp/sample_types.h"

namespace zv {

// Per-block parameters of a receiver's downconversion.
struct DownconverterParams {
  double offsetHz;   // receiver frequency from the input band's centre, Hz, less the CW pitch
  double loPpm;      // LO calibration, ppm, -999.999 … 999.999
  bool txMuted;      // muted for transmit: the mixer's tone drops to 0.001
  double bandLoHz;   // band-limiting edges, Hz (BandLimitEdges)
  double bandHiHz;
};

// One receiver's path from the input stream to its chain rate Fc, in two halves so that a
// narrow-band noise blanker can run at R1 between them:
//
//   ProcessToR1:    mixer (receiver frequency to 0 Hz) → the decimate-by-2 stages of the
//                   plan, in place → ring → 512-sample block at R1 → band-limiting filter
//   ProcessToChain: fractional decimator R1 → Fc → ring → 512-sample block at Fc
//
// Both calls work on 512-sample blocks and report whether they completed one; each ring
// collects the uneven outputs in between (1536 samples: never more than 1023 are queued).
// Nothing here allocates after construction, locks or does I/O.
class Downconverter {
 public:
  static constexpr std::size_t kBlock = 512;
  static constexpr int kRingSize = 1536;

  // Delivers nothing until Setup() has given it its rates.
  Downconverter();

  // At the chain's (re-)initialisation: plans the stages for Fin → Fc, sets up the fractional
  // decimator, restarts the mixer's phase and clears the stages, the band-limiting filter and
  // both rings, so no sample from before (possibly at another rate) reaches the output: the
  // first block at R1, and the first at Fc, come once the rings have filled again.
  //   inputRateSps : Fin, samples/s;  chainRateSps : Fc, samples/s, 0 < Fc <= Fin
  //   wfm : FM WFM or SWFM (13-tap table kernel);  mfm : FM MFM (35 taps)
  // Throws std::invalid_argument for rates PlanDecimation refuses (nothing is changed then).
  void Setup(double inputRateSps, double chainRateSps, bool wfm, bool mfm);

  // in       : [512] input samples at Fin
  // params   : this block's tuning, calibration, transmit mute and band edges
  // designer : the receiver's response designer, used when the band edges change
  // r1Block  : [512] written when the call returns true: the next band-limited block at R1
  bool ProcessToR1(const cf32* in, const DownconverterParams& params,
                   ChannelResponseDesigner& designer, cf32* r1Block) noexcept;

  // r1Block    : [512] samples at R1 (from ProcessToR1, optionally noise-blanked)
  // chainBlock : [512] written when the call returns true: the next block at Fc
  bool ProcessToChain(const cf32* r1Block, cf32* chainBlock) noexcept;

  DecimationPlan Plan() const noexcept { return plan_; }

 private:
  bool configured_ = false;
  double inputRateSps_ = 0.0;
  DecimationPlan plan_{};
  Mixer mixer_;
  std::array<HalfRateStage, kDecimationStages> stages_{
      HalfRateStage(HalfRateFilter::kTaps34), HalfRateStage(HalfRateFilter::kTaps34),
      HalfRateStage(HalfRateFilter::kTaps34), HalfRateStage(HalfRateFilter::kTaps34),
      HalfRateStage(HalfRateFilter::kTaps62)};
  TCRing stageRing_{kRingSize};
  BandLimiter bandLimiter_;
  FractionalDecimator dnSample_;
  TCRing chainRing_{kRingSize};
  // The stages' block, then the fractional decimator's output: at most 512 + 1 (r >= 1).
  AlignedVector<cf32> work_{kBlock + 1};
};

}  // namespace zv
