#pragma once

#include "dsp/overlap_save_filter.h"
#include "dsp/sample_types.h"

namespace zv {

// Selectivity filter of a VRX: complex FIR with an arbitrary, possibly one-sided pass band
// (an SSB or CW filter passes only positive or only negative frequencies), run by
// overlap-save on 512-sample blocks at the VRX rate Fv.
class ChannelFilter {
 public:
  static constexpr std::size_t kBlock = OverlapSaveFilter::kBlock;

  // Designs the response; call between blocks (it allocates nothing, so the signal thread may
  // call it when the filter-changed flag is seen). The history is kept: audio runs on
  // through an edge change without a gap.
  //   loHz, hiHz : pass-band edges relative to the carrier, Hz (-6 dB points),
  //                -Fv / 2 < loHz < hiHz < Fv / 2 (edges beyond ±0.49999 Fv are limited)
  //   fvSps      : sample rate of the blocks, > 0
  //   taps       : filter length as typed; NormaliseMfTaps() makes it odd and 31 … 1537
  //   designer   : the VRX's response designer (its work buffers are used)
  void Redesign(double loHz, double hiHz, double fvSps, int taps,
                ChannelResponseDesigner& designer) noexcept;

  // block : 512 samples at Fv, filtered in place. Until the first Redesign() the filter
  // mutes.
  void Process(cf32* block) noexcept { filter_.Process(block); }

  // Clears the history (no allocation); the response is kept.
  void Reset() noexcept { filter_.Reset(); }

 private:
  OverlapSaveFilter filter_;
};

}  // namespace zv
