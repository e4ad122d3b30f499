/*
 * Turns each 512-sample input block into 512-sample blocks, first at R1 after the decimate-by-2
 * stages and band limiting, then at the chain rate after the fractional decimator. Setup must run
 * first and clears all state. Each Process call returns true only once its ring has gathered a
 * full block.
 */
#include "dsp/downconverter.h"

#include <algorithm>

namespace zv {

Downconverter::Downconverter() = default;

void Downconverter::Setup(double inputRateSps, double chainRateSps, bool wfm, bool mfm) {
  // Planned before anything else, so rates PlanDecimation refuses throw before any state is
  // touched.
  const DecimationPlan plan = PlanDecimation(inputRateSps, chainRateSps);
  dnSample_.Setup(plan.ratio, wfm, mfm);
  plan_ = plan;
  inputRateSps_ = inputRateSps;
  mixer_.Reset();
  for (HalfRateStage& stage : stages_) stage.Reset();
  bandLimiter_.Reset();
  stageRing_.Discard();
  chainRing_.Discard();
  configured_ = true;
}

bool Downconverter::ProcessToR1(const cf32* in, const DownconverterParams& params,
                                ChannelResponseDesigner& designer, cf32* r1Block) noexcept {
  if (!configured_) return false;
  cf32* w = work_.data();
  mixer_.Process(in, w, params.offsetHz, params.loPpm, inputRateSps_, params.txMuted);
  std::size_t n = kBlock;
  for (int s = 0; s < kDecimationStages; ++s) {
    // Only the plan's enabled stages run; each works in place on w and returns its new sample
    // count.
    if (plan_.stageOn[s]) n = stages_[static_cast<std::size_t>(s)].Process(w, n);
  }
  // The ring holds fewer than 512 between calls and gets at most 512: the write always fits.
  stageRing_.Write(w, static_cast<int>(n));
  // With fewer than 512 queued there is no block yet, and r1Block is left unwritten.
  if (stageRing_.Count() < static_cast<int>(kBlock)) return false;
  stageRing_.Read(r1Block, static_cast<int>(kBlock));
  bandLimiter_.Process(r1Block, params.bandLoHz, params.bandHiHz, plan_.r1Sps, designer);
  return true;
}

bool Downconverter::ProcessToChain(const cf32* r1Block, cf32* chainBlock) noexcept {
  if (!configured_) return false;
  // At most 513 outputs (r >= 1) onto fewer than 512 queued: the write always fits.
  const std::size_t n = dnSample_.Run(r1Block, kBlock, work_.data());
  // The fractional decimator's output count varies per call, so the ring evens it out into
  // 512-sample blocks.
  chainRing_.Write(work_.data(), static_cast<int>(n));
  if (chainRing_.Count() < static_cast<int>(kBlock)) return false;
  chainRing_.Read(chainBlock, static_cast<int>(kBlock));
  return true;
}

}  // namespace zv
